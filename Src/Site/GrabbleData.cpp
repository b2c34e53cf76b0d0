/*
 * Turns each page request into an engine job and passes the engine's answer on under the reply
 * name a screen waits for. A request by address and a parse of bytes already at hand take the same
 * path: look up the table, register relay() for the engine's reply name, queue the job. The
 * table's keys travel in the job's record, and relay() compares them to ignore answers meant for
 * another table. The caller's context travels the same way and supplies the variable part of the
 * reply name.
 */
#include "Src/Site/GrabbleData.h"

#include <algorithm>

#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/UserDefaults.h"

using foundation::Value;

namespace {

std::string setting(const char* key) { return foundation::UserDefaults::standard().stringForKey(key); }

std::string siteRoot() { return setting("siteRoot"); }

Value keysValue(const GrabbleData::Table& table) { return Value::strings(table.keys); }

}  // namespace

std::shared_ptr<GrabbleData> GrabbleData::sharedGrabbleData() { return foundation::sharedInstance<GrabbleData>(); }

GrabbleData::GrabbleData(std::shared_ptr<GrabbleEngine> engine) : engine_(std::move(engine)) {}

// The registered lambdas hold a bare this, so their registrations must be gone before the object
// is.
GrabbleData::~GrabbleData() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  for (std::size_t k = 0; k < kKindCount; ++k) center.removeObserver(&tokens_[k]);
}

void GrabbleData::request(Kind kind, const std::string& address, const Value& context,
                          const GrabbleEngine::Requester& requester) {
  Table table = tableFor(kind, setting("blogKeywordAreaId"));
  const char* mode = table.innerHtml ? "1" : "0";
  auto& center = foundation::NotificationCenter::defaultCenter();
  // Held until the job is queued. Released in between, relay() answering an earlier job could find
  // nothing waiting and remove the registration this job counts on. The engine takes its own lock
  // inside this one but posts with it released, so the two are not taken in reverse order.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string name = GrabbleEngine::replyNameForUrl(address);
  if (registered_.emplace(kind, name).second) {
    center.addObserver(token(kind), name, [this, kind](const foundation::Notification& n) { relay(kind, n); });
  }
  engine_->getDataFromeUrl(address, table.expressions, table.keys, 0, context, mode, requester);
}

void GrabbleData::parseSerchData(const foundation::Bytes& data) {
  Table table = tableFor(Kind::Search, "");
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::lock_guard<std::mutex> lock(mutex_);
  // Parse replies share one fixed name, so a single registration serves them however many pages
  // are parsed.
  if (registered_.emplace(Kind::Search, GrabbleEngine::kParseReplyName).second) {
    center.addObserver(token(Kind::Search), GrabbleEngine::kParseReplyName,
                       [this](const foundation::Notification& n) { relay(Kind::Search, n); });
  }
  // The "1" repeats the innerHtml of the Search table, which is not consulted here: change both
  // together.
  engine_->parseDataWithData(data, table.expressions, table.keys, 0, Value(), "1");
}

void GrabbleData::relay(Kind kind, const foundation::Notification& n) {
  const Value& record = n.userInfo;
  // An empty area id will do, since it enters only the expressions and just the keys are compared.
  Value keys = keysValue(tableFor(kind, ""));
  // Another kind of request for the same address is not this relay's to answer.
  if (record.get("GrabbleEngineSearchKey") != keys) return;
  {
    // The lock ends with this block, before the post below: observers run inside that post, and
    // one that requests another page at once would lock mutex_ again on the same thread.
    std::lock_guard<std::mutex> lock(mutex_);
    // The engine takes a job off its waiting list before posting, so the one being answered does
    // not count. A cancelled job still waiting does count, as its nil answer has yet to pass
    // through here.
    if (!engine_->hasWaitingJob(n.name, keys)) {
      foundation::NotificationCenter::defaultCenter().removeObserver(token(kind), n.name);
      registered_.erase({kind, n.name});
    }
  }
  const Value& context = record.get("GrabbleEngineInfo");
  std::string reply;
  Value userInfo;
  switch (kind) {
    case Kind::ComicList:
      // Category 3, page 0 gives "getComicData:3,0".
      reply = "getComicData:" + std::to_string(context.get("category").intValue()) + "," +
              std::to_string(context.get("page").intValue());
      break;
    case Kind::ComicTop:
      reply = "getComicTopData:";
      break;
    case Kind::ComicUpdate:
      reply = "getComicUpdateData:" + context.get("theUrl").stringValue();
      userInfo = context;
      break;
    case Kind::Chapter:
      reply = "getChapterData:" + context.stringValue();
      break;
    case Kind::ComicUrls:
      reply = "getComicUrlsData:" + context.get("url").stringValue();
      userInfo = context;
      break;
    case Kind::Search:
      reply = "parseSearchData";
      break;
    case Kind::MoreApp:
      reply = "getMoreApp";
      break;
    case Kind::MyInfo:
      reply = "getMyInfo";
      break;
    case Kind::MyFlag:
      reply = "getMyFlag";
      break;
  }
  // Only a job superseded by its requester carries this mark; one dropped by cancelAllLoadData()
  // arrives as plain nil. Kinds that answer without user info get a dictionary just to hold the
  // mark, the others keep their context beside it.
  if (record.has(GrabbleEngine::kCancelledKey)) {
    if (!userInfo.isDictionary()) userInfo = foundation::Dictionary{};
    userInfo.set(kCancelledKey, 1);
  }
  foundation::NotificationCenter::defaultCenter().post(reply, n.object, userInfo);
}

bool GrabbleData::isCancelledReply(const foundation::Notification& n) {
  return n.userInfo.isDictionary() && n.userInfo.get(kCancelledKey).intValue() == 1;
}

void GrabbleData::getDataOfComicListForCategory(int category, int page, const void* requester) {
  std::optional<std::string> path = categoryPath(category, page);
  if (!path) return;
  // The tag leaves out the category, so a screen switching from category 2 to 5 also cancels its
  // waiting page of category 2.
  request(Kind::ComicList, siteRoot() + *path, Value::dict({{"category", category}, {"page", page}}),
          {requester, "ComicList"});
}

void GrabbleData::getDataOfComicTop(const void* requester) {
  request(Kind::ComicTop, siteRoot() + "top/", Value(), {requester, "ComicTop"});
}

void GrabbleData::getDataOfComicUpdate(const std::string& url, const std::string& isNew, const void* requester) {
  request(Kind::ComicUpdate, url, Value::dict({{"theUrl", url}, {"isNew", isNew}}),
          {requester, "ComicUpdate:" + isNew});
}

// Without a requester the engine cancels no older chapter request; it only merges identical ones.
void GrabbleData::getDataOfChapter(const std::string& url) { request(Kind::Chapter, url, Value(url)); }

void GrabbleData::getDataOfComicUrls(const std::string& url, const std::string& withChapterName,
                                     const std::string& andPid) {
  request(Kind::ComicUrls, url, Value::dict({{"url", url}, {"chapterName", withChapterName}, {"pid", andPid}}));
}

void GrabbleData::getMoreApp() { request(Kind::MoreApp, setting("blogMoreAppUrl"), Value()); }
void GrabbleData::getMyInfo() { request(Kind::MyInfo, setting("blogInfoUrl"), Value()); }
void GrabbleData::getMyFlag() { request(Kind::MyFlag, setting("blogFlagUrl"), Value()); }

// Arrays of 20, 20 and 18 values give 18 rows. The early return keeps an empty key list from
// answering the SIZE_MAX the minimum starts from.
std::size_t GrabbleData::parallelCount(const Value& result, const std::vector<std::string>& keys) {
  if (keys.empty()) return 0;
  std::size_t count = SIZE_MAX;
  for (const std::string& key : keys) {
    const Value& array = result.get(key);
    count = std::min(count, array.isArray() ? array.count() : 0);
  }
  return count;
}
