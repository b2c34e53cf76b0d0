#pragma once
// The catalogue of every page the system reads: for each kind of page its
// address, XPath table, result keys and value mode. It hands them to the
// scraping engine and relays the engine's reply under the name the
// requesting screen waits for:
//   getDataOfComicListForCategory  "getComicData:%d,%d" (category, page from 0)
//   getDataOfComicTop              "getComicTopData:"
//   getDataOfComicUpdate           "getComicUpdateData:<address>"  user info {"theUrl", "isNew"}
//   getDataOfChapter               "getChapterData:<address>"
//   getDataOfComicUrls             "getComicUrlsData:<address>"    user info {"url", "chapterName", "pid"}
//   parseSerchData                 "parseSearchData"
//   getMoreApp / getMyInfo / getMyFlag  "getMoreApp" / "getMyInfo" / "getMyFlag"
// The object is the PageResult or nil. The site root, the three blog pages
// and the keyword-area id are read from the settings at each request.
//
// Requests come from any thread; replies are posted on the engine's worker
// thread, synchronously, inside the engine's own post. The relay keeps its
// registration for a page while another request for it still waits in the
// engine; mutex_ orders registering-and-queueing against that check. A page
// already registered is not registered again: a new registration would
// replace the one the engine may be posting to at that moment, and that
// reply would be lost.
//
// A screen that pages through a list passes itself as the requester: its
// newer request of a kind supersedes its older waiting ones of that kind,
// and each superseded request is answered under its own reply name with nil
// and "cancelled" = 1 in the user info (isCancelledReply()). Such an answer
// is no failure: the screen only stops waiting for it.
//
// A PageResult's arrays are parallel by index only while every matched node
// gave a value: pair them up to parallelCount(), never beyond.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Src/Site/GrabbleEngine.h"

class GrabbleData {
 public:
  static std::shared_ptr<GrabbleData> sharedGrabbleData();

  // Tests hand in an engine of their own.
  explicit GrabbleData(std::shared_ptr<GrabbleEngine> engine = GrabbleEngine::sharedGrabbleEngine());
  ~GrabbleData();
  GrabbleData(const GrabbleData&) = delete;
  GrabbleData& operator=(const GrabbleData&) = delete;

  // category 0..11 (anything else: no request, no reply), page from 0.
  void getDataOfComicListForCategory(int category, int page, const void* requester = nullptr);
  void getDataOfComicTop(const void* requester = nullptr);
  // url: the site root + "comicupdate/" for today ("1"), + a "lastUpdateUrl"
  // path for an earlier day ("0"). Today's page and an earlier day are kinds
  // of their own: a refresh never cancels the day being added, nor the other
  // way round.
  void getDataOfComicUpdate(const std::string& url, const std::string& isNew, const void* requester = nullptr);
  void getDataOfChapter(const std::string& url);
  void getDataOfComicUrls(const std::string& url, const std::string& withChapterName, const std::string& andPid);
  void parseSerchData(const foundation::Bytes& data);
  void getMoreApp();
  void getMyInfo();
  void getMyFlag();

  // The request kinds and their tables.
  enum class Kind { ComicList, ComicTop, ComicUpdate, Chapter, ComicUrls, Search, MoreApp, MyInfo, MyFlag };
  static constexpr std::size_t kKindCount = 9;
  struct Table {
    std::vector<std::string> expressions;
    std::vector<std::string> keys;
    bool innerHtml = false;
  };
  // keywordAreaId only matters to the three remote configuration pages.
  static Table tableFor(Kind kind, const std::string& keywordAreaId);
  static const std::array<const char*, 12>& categoryTable();
  // The list-page path of a category for a page counted from 0, or nullopt
  // outside the table.
  static std::optional<std::string> categoryPath(int category, int page);

  // The number of rows that every one of keys can give: the shortest array
  // (0 when one is missing).
  static std::size_t parallelCount(const foundation::Value& result, const std::vector<std::string>& keys);

  // Whether a reply answers a request superseded by a newer one of its
  // requester.
  static bool isCancelledReply(const foundation::Notification& n);
  static constexpr const char* kCancelledKey = "cancelled";

 private:
  void request(Kind kind, const std::string& address, const foundation::Value& context,
               const GrabbleEngine::Requester& requester = {});
  void relay(Kind kind, const foundation::Notification& n);
  const void* token(Kind kind) const { return &tokens_[static_cast<std::size_t>(kind)]; }

  std::shared_ptr<GrabbleEngine> engine_;
  std::mutex mutex_;
  // The (kind, notification name) pairs registered now; guarded by mutex_.
  std::set<std::pair<Kind, std::string>> registered_;
  // One registration identity per kind, so two kinds waiting on one address
  // each keep their own.
  std::array<char, kKindCount> tokens_{};
};
