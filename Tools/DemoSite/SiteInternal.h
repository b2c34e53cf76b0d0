#pragma once
// Pieces of the demo site shared between its files; not for tests.

#include <string>
#include <vector>

#include "Tools/DemoSite/DemoSite.h"

namespace demosite {

Catalog makeCatalog(unsigned seed);
const std::vector<std::string>& categoryTitles();

// Pages, each a complete UTF-8 HTML document (or the RSS document).
std::string rankingPage(const Catalog& cat);
std::string updatePage(const Catalog& cat, int day);
std::string categoryPage(const Catalog& cat, int category, int page);  // page from 1
std::string detailPage(const Comic& comic);
std::string chapterPage(const Comic& comic, const Chapter& chapter);
std::string searchPage(const Catalog& cat, const std::vector<int>& found);
std::string blogPage(const std::string& title, const std::string& keywordAreaId, const std::string& text);
std::string feedDocument(const std::vector<Server::FeedItem>& items);
std::string errorPage(int status);
std::string escapeHtml(const std::string& text);

// Pictures. Empty on failure.
std::string coverImage(const Comic& comic, int index);
std::string chapterImage(const Comic& comic, int chapterNumber, int pageNumber, int pageCount);
std::string animatedGif(int width, int height, int frames, unsigned seed);

// Text conversion for the GBK fault; empty when the text cannot be converted.
std::string utf8ToGbk(const std::string& text);
// The text in an iconv encoding; "" when it does not convert.
std::string utf8To(const std::string& text, const char* encoding);
std::string gzipCompress(const std::string& data);

}  // namespace demosite
