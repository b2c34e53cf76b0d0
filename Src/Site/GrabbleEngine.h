#pragma once
// The scraping engine: turns one page of the comic site into a PageResult
// (result key -> array of texts) and posts it as a notification.
//
// Requests come from any thread. Jobs run one at a time on one serial queue;
// each reply is posted synchronously on that queue's worker thread:
// "getDataFromeUrl:<address>" for a fetch job, "parseDataWithData" for a parse
// job, with the PageResult (nil when no key got a value) as the object and
// the ScrapeRequest record as the user info.
//
// Every request is carried out or answered. A new request supersedes only a
// waiting request that would give the same reply: same notification name,
// same expressions, keys, value mode and context (a screen asking again); its
// one reply answers both. A request that names its requester and kind (a
// screen paging through a list) also supersedes that requester's older
// waiting requests of the same kind: each of them is answered at its turn
// with nil and "GrabbleEngineCancelled" in the record, without a fetch and
// without counting a failure, so paging five pages quickly costs two fetches,
// not five. Requests of other requesters stay queued, so no screen waits
// behind its busy box for a reply that never comes.
// cancelAllLoadData() answers each waiting request with nil instead of
// dropping it.
//
// An empty fetch result counts as a network failure. The count and the alert
// flags live on the main thread: the worker hands netErrorNoti() over and
// waits for it. The waiting list is guarded by mutex_.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/AlertView.h"

// Who asks, for supersession: an identity the requester keeps while it waits
// (a screen's address) and the kind of page. No identity: the request
// supersedes nothing, and only a request for the same reply supersedes it.
struct ScrapeRequester {
  const void* who = nullptr;
  std::string kind;
  bool operator==(const ScrapeRequester&) const = default;
};

class GrabbleEngine : public std::enable_shared_from_this<GrabbleEngine>, public ui::AlertViewDelegate {
 public:
  static std::shared_ptr<GrabbleEngine> sharedGrabbleEngine();

  // Tests make engines of their own; the system uses the shared one.
  GrabbleEngine();
  ~GrabbleEngine() override;

  using Keys = std::optional<std::vector<std::string>>;

  using Requester = ScrapeRequester;
  // The record key of a cancelled request's answer (its value is 1).
  static constexpr const char* kCancelledKey = "GrabbleEngineCancelled";

  // Fetches url through ABC, evaluates searchSite (expression i gives key i;
  // without keys, the decimal index) and posts "getDataFromeUrl:" + url.
  // usrInfo nil: no context. parseFlag "1": inner-HTML values, else text.
  void getDataFromeUrl(const std::string& url, const std::vector<std::string>& searchSite,
                       const Keys& setKey, int priority, const foundation::Value& usrInfo,
                       const std::string& parseFlag, const Requester& requester = {});
  // As above; replaceEnter turns line-break tags of a GB 18030 page into line
  // breaks before parsing.
  void getDataFromeUrl(const std::string& url, const std::vector<std::string>& searchSite,
                       const Keys& setKey, int priority, const foundation::Value& usrInfo,
                       const std::string& parseFlag, bool replaceEnter);
  // Parses bytes the caller holds; posts "parseDataWithData". No failure
  // count and no alert for an empty result.
  void parseDataWithData(const foundation::Bytes& data, const std::vector<std::string>& searchSite,
                         const Keys& setKey, int priority, const foundation::Value& usrInfo,
                         const std::string& parseFlag);
  // Synchronous on the caller's thread, straight through the HTTP client:
  // each matched node's text value, or "" when it has none.
  std::vector<std::string> getDataFromeUrl(const std::string& url, const std::string& singleSite);

  // Answers every waiting job with nil (no fetch, no failure counted); the
  // running one finishes normally.
  void cancelAllLoadData();

  // Main thread: counts a failure and raises the alert at the second one,
  // once per run.
  void netErrorNoti();
  // The alert's button (any index): the alert is off the screen. It does not
  // come back in this run, as allowNetAlert stays false.
  void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override { alertView(alert, buttonIndex); }

  // Main thread.
  std::int32_t needAlertCount() const { return needAlertCount_; }
  bool allowNetAlert() const { return allowNetAlert_; }
  bool alreadyAlertNetError() const { return alreadyAlertNetError_; }

  // Whether a job with this notification name and key list waits (the one
  // that is posting does not count). Any thread.
  bool hasWaitingJob(const std::string& notificationName, const foundation::Value& keys) const;

  // Whether a job waits or runs. Any thread.
  bool isBusy() const { return getDataQueue.operationCount() > 0; }

  // The notification name of the fetch entry's reply for an address.
  static std::string replyNameForUrl(const std::string& url) { return "getDataFromeUrl:" + url; }
  static constexpr const char* kParseReplyName = "parseDataWithData";

  // The page evaluation itself: what a job computes from bytes (tests, fuzzer
  // and benchmark run it without a queue). withBrief: the "DetailBrief" key
  // is built with the HTML cutter instead of being evaluated. charset: what
  // the page's answer named in its content type.
  static foundation::Value evaluatePage(const std::uint8_t* data, std::size_t size,
                                        const std::vector<std::string>& searchSite, const Keys& setKey,
                                        const std::string& parseFlag, bool withBrief,
                                        std::string_view charset = {});

 private:
  struct Job;
  void enqueue(std::shared_ptr<Job> job, int priority);
  void run(const std::shared_ptr<Job>& job);
  void presentNetAlert();

  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Job>> waiting_;

  // Main thread only.
  std::int32_t needAlertCount_ = 0;
  bool allowNetAlert_ = true;
  bool alreadyAlertNetError_ = false;
  std::shared_ptr<ui::AlertView> alert_;

  // Last, so that it is destroyed first: its worker ends before the fields
  // its jobs use go away.
  foundation::OperationQueue getDataQueue{"GrabbleEngine.getData"};
};
