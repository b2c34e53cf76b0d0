#include "Src/Site/GrabbleEngine.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Net/HttpClient.h"
#include "Src/Site/HtmlQuery.h"
#include "Src/Site/PageText.h"

using foundation::Bytes;
using foundation::Value;

struct GrabbleEngine::Job {
  // Superseded: another job gives its reply and answers for it. Cancelled:
  // its requester asked for another page of the kind since.
  enum class State { Waiting, Running, Superseded, Cancelled, AnswerNil };
  Value record;        // the ScrapeRequest, also the reply's user info
  Value sameReplyKey;  // the record without the page bytes
  std::string replyName;
  Requester requester;
  bool parse = false;
  State state = State::Waiting;  // guarded by the engine's mutex_
};

namespace {

const char* const kBriefKey = "DetailBrief";
// The cutter's start and end patterns, which are plain text.
constexpr std::string_view kBriefStart = "<div class=\"cInfoArea\">";
constexpr std::string_view kBriefEnd = "</div>";

const std::string& briefTags() {
  static const std::string tags = std::string(kBriefStart) + ",," + std::string(kBriefEnd) + ",,";
  return tags;
}

// The page read as GB 18030 with its line-break tags turned into line breaks,
// written back as GB 18030; nullopt when the bytes are not GB 18030.
std::optional<Bytes> replaceLineBreakTags(const Bytes& page) {
  if (page.empty() || page.size() > HtmlQuery::kMaxPageBytes) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(page.data()), page.size());
  std::optional<std::string> text = PageText::convert(bytes, "GB18030", PageText::Errors::Refuse);
  if (!text) return std::nullopt;
  // The matcher reads the text where it lies: it must outlive the matcher.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(*text);
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8("<br(.?)>"), input, 0, status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString replaced = matcher.replaceAll(icu::UnicodeString::fromUTF8("\n"), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string utf8;
  replaced.toUTF8String(utf8);
  std::optional<std::string> written = PageText::encode(utf8, "GB18030");
  if (!written) return std::nullopt;
  return Bytes(written->begin(), written->end());
}

// The comic's introduction: the first information block of the page, cut
// and turned into plain text, from the text the tree was parsed from.
std::optional<std::string> briefOf(const HtmlQuery& query) {
  std::optional<std::string_view> page = query.text();
  if (!page) return std::nullopt;
  // Only the first block is used, and the cutter's patterns are plain text:
  // handed the stretch from the first start tag through the first end tag
  // after it, the cutter gives the same first fragment without reading the
  // whole page (a long chapter list) into its regular expressions.
  const std::string_view whole(*page);
  const std::size_t start = whole.find(kBriefStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = whole.find(kBriefEnd, start + kBriefStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  std::vector<std::string> fragments;
  ABC::subHtml(std::string(whole.substr(start, end + kBriefEnd.size() - start)), briefTags(), fragments);
  if (fragments.empty()) return std::nullopt;
  std::string text;
  ABC::parseHtml(fragments.front(), text, nullptr);
  return text;
}

}  // namespace

std::shared_ptr<GrabbleEngine> GrabbleEngine::sharedGrabbleEngine() {
  return foundation::sharedInstance<GrabbleEngine>();
}

GrabbleEngine::GrabbleEngine() = default;

GrabbleEngine::~GrabbleEngine() {
  if (alert_) alert_->setDelegate({});
}

Value GrabbleEngine::evaluatePage(const std::uint8_t* data, std::size_t size,
                                  const std::vector<std::string>& searchSite, const Keys& setKey,
                                  const std::string& parseFlag, bool withBrief, std::string_view charset) {
  HtmlQuery query(data, size, charset);
  query.plan(searchSite);
  HtmlQuery::ValueMode mode = HtmlQuery::modeFromFlag(parseFlag);
  Value result;
  for (std::size_t i = 0; i < searchSite.size(); ++i) {
    // A key list shorter than the expressions names the rest by index.
    std::string key = setKey && i < setKey->size() ? (*setKey)[i] : std::to_string(i);
    if (withBrief && key == kBriefKey) {
      if (!query.parsed()) continue;
      if (auto brief = briefOf(query)) result.set(key, Value::strings({*brief}));
      continue;
    }
    std::vector<std::string> values = query.values(searchSite[i], mode);
    if (!values.empty()) result.set(key, Value::strings(std::move(values)));
  }
  return result;
}

namespace {
Value makeRecord(const char* sourceKey, Value source, const std::vector<std::string>& searchSite,
                 const GrabbleEngine::Keys& setKey, const Value& usrInfo, const std::string& parseFlag) {
  Value record = foundation::Dictionary{};
  record.set(sourceKey, std::move(source));
  record.set("GrabbleEngineSearchSite", Value::strings(searchSite));
  if (setKey) record.set("GrabbleEngineSearchKey", Value::strings(*setKey));
  if (!usrInfo.isNil()) record.set("GrabbleEngineInfo", usrInfo);
  record.set("GrabbleEngineParseFlag", parseFlag);
  return record;
}
}  // namespace

void GrabbleEngine::getDataFromeUrl(const std::string& url, const std::vector<std::string>& searchSite,
                                    const Keys& setKey, int priority, const Value& usrInfo,
                                    const std::string& parseFlag, const Requester& requester) {
  auto job = std::make_shared<Job>();
  job->record = makeRecord("GrabbleEngineUrl", url, searchSite, setKey, usrInfo, parseFlag);
  job->replyName = replyNameForUrl(url);
  if (requester.who) job->requester = requester;
  enqueue(std::move(job), priority);
}

void GrabbleEngine::getDataFromeUrl(const std::string& url, const std::vector<std::string>& searchSite,
                                    const Keys& setKey, int priority, const Value& usrInfo,
                                    const std::string& parseFlag, bool replaceEnter) {
  auto job = std::make_shared<Job>();
  job->record = makeRecord("GrabbleEngineUrl", url, searchSite, setKey, usrInfo, parseFlag);
  job->record.set("ReplaceEnter", replaceEnter ? 1 : 0);
  job->replyName = replyNameForUrl(url);
  enqueue(std::move(job), priority);
}

void GrabbleEngine::parseDataWithData(const Bytes& data, const std::vector<std::string>& searchSite,
                                      const Keys& setKey, int priority, const Value& usrInfo,
                                      const std::string& parseFlag) {
  auto job = std::make_shared<Job>();
  job->record = makeRecord("GrabbleData", data, searchSite, setKey, usrInfo, parseFlag);
  job->replyName = kParseReplyName;
  job->parse = true;
  enqueue(std::move(job), priority);
}

void GrabbleEngine::enqueue(std::shared_ptr<Job> job, int priority) {
  job->sameReplyKey = job->record;
  job->sameReplyKey.remove("GrabbleData");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      Job& older = **it;
      if (older.state != Job::State::Waiting) {
        ++it;
      } else if (older.replyName == job->replyName && older.sameReplyKey == job->sameReplyKey) {
        // The same reply is asked again: the new job answers both, so the
        // older one need not run. Asked by two requesters, the reply is
        // owed to both, and neither may cancel it.
        if (older.requester != job->requester) job->requester = {};
        older.state = Job::State::Superseded;
        it = waiting_.erase(it);
      } else {
        if (job->requester.who && older.requester == job->requester) older.state = Job::State::Cancelled;
        ++it;
      }
    }
    waiting_.push_back(job);
  }
  getDataQueue.addOperation([this, job] { run(job); }, priority);
}

void GrabbleEngine::cancelAllLoadData() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& job : waiting_) {
    if (job->state == Job::State::Waiting) job->state = Job::State::AnswerNil;
  }
}

bool GrabbleEngine::hasWaitingJob(const std::string& notificationName, const Value& keys) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const std::shared_ptr<Job>& job) {
    return job->replyName == notificationName && job->record.get("GrabbleEngineSearchKey") == keys;
  });
}

void GrabbleEngine::run(const std::shared_ptr<Job>& job) {
  Job::State state;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state = job->state;
    if (state == Job::State::Superseded) return;
    waiting_.remove(job);
    job->state = Job::State::Running;
  }
  auto& center = foundation::NotificationCenter::defaultCenter();
  if (state == Job::State::AnswerNil) {
    center.post(job->replyName, Value(), job->record);
    return;
  }
  if (state == Job::State::Cancelled) {
    Value record = job->record;
    record.set(kCancelledKey, 1);
    center.post(job->replyName, Value(), record);
    return;
  }

  const Value& record = job->record;
  std::vector<std::string> searchSite = record.get("GrabbleEngineSearchSite").stringList();
  Keys keys;
  if (record.has("GrabbleEngineSearchKey")) keys = record.get("GrabbleEngineSearchKey").stringList();
  const std::string& flag = record.get("GrabbleEngineParseFlag").string();

  Value result;
  if (job->parse) {
    const Bytes& page = record.get("GrabbleData").bytes();
    result = evaluatePage(page.data(), page.size(), searchSite, keys, flag, false);
  } else {
    std::optional<ABC::Page> page = ABC::sharedABC()->getPageWithUrl(record.get("GrabbleEngineUrl").string());
    if (page && record.get("ReplaceEnter").intValue() != 0) {
      if (auto replaced = replaceLineBreakTags(page->bytes)) page->bytes = std::move(*replaced);
    }
    if (page) result = evaluatePage(page->bytes.data(), page->bytes.size(), searchSite, keys, flag, true, page->charset);
    if (result.isNil()) {
      // The worker waits: the reply goes out only after the failure is
      // counted, and the engine outlives its worker.
      foundation::RunLoop::main().performOnMain([this] { netErrorNoti(); }, true);
    }
  }
  center.post(job->replyName, result, job->record);
}

void GrabbleEngine::netErrorNoti() {
  ++needAlertCount_;
  if (needAlertCount_ >= 2 && allowNetAlert_ && !alreadyAlertNetError_) {
    alreadyAlertNetError_ = true;
    allowNetAlert_ = false;
    presentNetAlert();
  }
}

void GrabbleEngine::presentNetAlert() {
  alert_ = ui::AlertView::create("温馨提示", "网络连接失败，请检查网络状况，或者我们的服务器正在维护中!",
                                 weak_from_this(), "", {"知道啦!啰嗦"});
  alert_->show();
}

void GrabbleEngine::alertView(ui::AlertView&, int) { alreadyAlertNetError_ = false; }

std::vector<std::string> GrabbleEngine::getDataFromeUrl(const std::string& url, const std::string& singleSite) {
  net::HttpResponse response = net::HttpClient::shared().get(url, net::Fetch::Page);
  if (!response.succeeded()) return {};
  HtmlQuery query(response.body, response.charset());
  return query.values(singleSite, HtmlQuery::ValueMode::Text, HtmlQuery::MissingText::Empty);
}
