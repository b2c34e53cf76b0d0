// The site's pages. Their markup is what the reader's XPath tables expect of
// the real site: class names, element nesting and where the text nodes sit
// (a list link's title is its last direct text, after the image and the span).

#include <cstdio>
#include <string>

#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {

// Works byte by byte in a single pass, so an ampersand it has just written is never escaped again.
// UTF-8 text passes untouched because none of its multi-byte sequences contain ASCII bytes. The
// apostrophe is not escaped, so a result may go into text or a double-quoted attribute, not a
// single-quoted one.
std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Escapes the title itself, so callers pass it raw. The extra part is inserted as it stands and
// must be finished markup. The body element opened here is closed by kFoot.
std::string head(const std::string& title, const std::string& extra = "") {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
         "<title>" + escapeHtml(title) + "</title>\n" + extra + "</head>\n<body>\n";
}

// Closes what head() opened, so a page built with head() has to end with it.
const char* kFoot = "<div class=\"cFoot\">漫画演示站 · 仅供测试</div>\n</body>\n</html>\n";

std::string attr(const std::string& v) { return escapeHtml(v); }

}  // namespace

// The ranking holds indexes into cat.comics, not comic ids, and its order is the order on the
// page.
std::string rankingPage(const Catalog& cat) {
  std::string s = head("漫画排行榜");
  s += "<div class=\"cTopComicList\">\n";
  int rank = 1;
  for (int i : cat.ranking) {
    const Comic& c = cat.comics[i];
    s += "<div class=\"cComicItem\"><a href=\"" + attr(c.detailPath) + "\"><img src=\"" + attr(c.coverPath) +
         "\" alt=\"" + attr(c.title) + "\" /></a>";
    // The rank is read before it is raised, so the first entry shows 1.
    s += "<span class=\"cComicTitle\"><span>" + escapeHtml(c.moreName) + "</span><em>" + std::to_string(rank++) +
         "</em></span>";
    s += "<a href=\"" + attr(c.detailPath) + "\" class=\"cName\">" + escapeHtml(c.title) + "</a></div>\n";
  }
  s += "</div>\n";
  return s + kFoot;
}

// Here day is a zero-based index into updateDays and is used unchecked; the caller must keep it in
// range.
std::string updatePage(const Catalog& cat, int day) {
  std::string s = head(day == 0 ? "今日更新" : "往日更新");
  s += "<div class=\"cComicType\">";
  // A higher index is an earlier day, and the last one gets no link. With three days, pages 0 and
  // 1 link onward and page 2 ends the chain.
  if (day + 1 < static_cast<int>(cat.updateDays.size()))
    s += "<a href=\"" + Catalog::updateDayPath(day + 1) + "\">前一天</a>";
  // The label counts from one, so day 0 is shown as 1.
  s += "<span>第" + std::to_string(day + 1) + "天</span></div>\n";
  s += "<div class=\"cComicNew2\">\n";
  for (int i : cat.updateDays[day]) {
    const Comic& c = cat.comics[i];
    s += "<div class=\"cNCI\"><a href=\"" + attr(c.detailPath) + "\"><img src=\"" + attr(c.coverPath) +
         "\" alt=\"" + attr(c.title) + "\" /></a><a href=\"" + attr(c.detailPath) + "\"><span>" +
         escapeHtml(c.moreName) + "</span></a></div>\n";
  }
  s += "</div>\n";
  return s + kFoot;
}

// The category index counts from zero but the page from one: page 1 reads pages[0], and page 0
// would read before the start. renderUncached() checks both before calling.
std::string categoryPage(const Catalog& cat, int category, int page) {
  const auto& pages = cat.categoryPages[category];
  std::string s = head(categoryTitles()[category] + "漫画");
  s += "<div class=\"cComicList\">\n";
  for (int i : pages[page - 1].comics) {
    const Comic& c = cat.comics[i];
    s += "<li><a href=\"" + attr(c.detailPath) + "\" title=\"" + attr(c.title) + "\"><img src=\"" +
         attr(c.coverPath) + "\" alt=\"" + attr(c.title) + "\" /><span>" + escapeHtml(c.moreName) + "</span>" +
         escapeHtml(c.title) + "</a></li>\n";
  }
  // The two hidden fields carry the paging state. Page 2 of 5 gives a hdPageIndex of 2 and a
  // hdPageCount of 5.
  s += "</div>\n<form><input type=\"hidden\" name=\"hdPageIndex\" value=\"" + std::to_string(page) +
       "\" /><input type=\"hidden\" name=\"hdPageCount\" value=\"" + std::to_string(pages.size()) + "\" /></form>\n";
  return s + kFoot;
}

// All text fields are escaped except briefHtml, which is already markup and goes in unchanged.
std::string detailPage(const Comic& c) {
  std::string s = head(c.title);
  s += "<div class=\"cComicText\"><div class=\"cComicPic\"><img src=\"" + attr(c.coverPath) + "\" alt=\"" +
       attr(c.title) + "\" /></div>\n<div class=\"cShuoMing\"><table>\n";
  s += "<tr><td>漫画名称：</td><td><b>" + escapeHtml(c.title) + "</b></td></tr>\n";
  s += "<tr><td>状态：</td><td><span>" + escapeHtml(c.state) + "</span></td></tr>\n";
  s += "<tr><td>作者：</td><td><a href=\"comic/s.aspx\">" + escapeHtml(c.author) + "</a></td></tr>\n";
  s += "<tr><td>类别：</td><td>" + escapeHtml(c.category) + "</td></tr>\n";
  s += "<tr><td>人气：</td><td>" + std::to_string(c.hits) + "</td></tr>\n";
  s += "</table></div></div>\n";
  // The introduction ends at the first closing div after the area's start:
  // that is all of the block the reader cuts out.
  s += "<div class=\"cInfoArea\">" + c.briefHtml + "\n<div class=\"cVolList\"><ul id=\"subBookList\">\n";
  // The link is ch.path itself, the same string renderUncached() later compares with the requested
  // path, so the two have to stay identical.
  for (const auto& ch : c.chapters)
    s += "<li><a href=\"" + attr(ch.path) + "\" title=\"" + attr(ch.title) + "\">" + escapeHtml(ch.title) + "</a></li>\n";
  s += "</ul></div>\n</div>\n";
  return s + kFoot;
}

// The page has no image elements, only an empty container and a script with the file names. Names
// and prefix are not escaped, so a double quote in either, or a "|" in a name, would break the
// list.
std::string chapterPage(const Comic& c, const Chapter& ch) {
  std::string names;
  for (std::size_t i = 0; i < ch.imageNames.size(); ++i) {
    // The separator goes before each name but the first: a.jpg and b.jpg give "a.jpg|b.jpg", and
    // an empty list gives an empty string.
    if (i) names += "|";
    names += ch.imageNames[i];
  }
  // Exactly four double quotes: the names, then the path prefix.
  std::string script = "<script type='text/javascript'>var sFiles='x';var picTree = \"" + names +
                       "\";var sPath = \"" + ch.imagePrefix + "\";</script>\n";
  std::string s = head(c.title + " " + ch.title, script + "<script src=\"js/view.js\"></script>\n");
  s += "<div class=\"cH1\"><b>" + escapeHtml(c.title) + "</b> " + escapeHtml(ch.title) + "</div>\n";
  s += "<div id=\"viewimages\"></div>\n";
  return s + kFoot;
}

// The numbers in found are indexes into cat.comics, listed in the order given. An empty list
// yields the notice and no cInfoItem block.
std::string searchPage(const Catalog& cat, const std::vector<int>& found) {
  std::string s = head("搜索结果");
  s += "<div class=\"cContent\">\n";
  if (found.empty()) s += "<div class=\"cNoResult\">没有找到相关漫画</div>\n";
  for (int i : found) {
    const Comic& c = cat.comics[i];
    s += "<div class=\"cInfoItem\">\n<div class=\"cListSlt\"><img src=\"" + attr(c.coverPath) + "\" alt=\"" +
         attr(c.title) + "\" /></div>\n";
    // The link shows titleSuffix; the full title appears only in the image's alt text.
    s += "<div class=\"cListTitle\"><a href=\"" + attr(c.detailPath) + "\"><span>" + escapeHtml(c.titleSuffix) +
         "</span></a></div>\n";
    s += "<div class=\"cListh1\"><span class=\"cl1_1\">" + escapeHtml(c.category) +
         "</span><span class=\"cl1_2\"><a href=\"comic/s.aspx\">" + escapeHtml(c.author) + "</a></span></div>\n";
    s += "<div class=\"cListh2\"><span>" + escapeHtml(c.moreName) + "</span></div>\n</div>\n";
  }
  s += "</div>\n";
  return s + kFoot;
}

// The text is escaped, so a parser reads back exactly the stored string. The area id is inserted
// raw and must be a plain identifier.
std::string blogPage(const std::string& title, const std::string& keywordAreaId, const std::string& text) {
  std::string s = head(title);
  s += "<div id=\"articlebody\"><h2>" + escapeHtml(title) + "</h2>\n<div class=\"articleText\"><div id=\"" +
       keywordAreaId + "\">" + escapeHtml(text) + "</div></div>\n</div>\n";
  return s + kFoot;
}

// Reusing escapeHtml works for XML because the four entities it writes are predefined there. Text
// that already contains an entity is escaped once more, so one parse returns it as stored.
std::string feedDocument(const std::vector<Server::FeedItem>& items) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n<title>公告</title>\n"
      "<link>http://127.0.0.1/blog/</link>\n<description>漫画演示站公告</description>\n";
  for (const auto& it : items) {
    s += "<item>\n<title>" + escapeHtml(it.title) + "</title>\n";
    // An item without a description gets no element at all, rather than an empty one.
    if (!it.description.empty()) s += "<description>" + escapeHtml(it.description) + "</description>\n";
    s += "</item>\n";
  }
  s += "</channel>\n</rss>\n";
  return s;
}

// Only 404 has its own wording; another status, such as 503, is shown with its number and the
// server error text.
std::string errorPage(int status) {
  std::string title = std::to_string(status) + (status == 404 ? " 页面不存在" : " 服务器错误");
  return head(title) + "<h1>" + title + "</h1>\n" + kFoot;
}

}  // namespace demosite
