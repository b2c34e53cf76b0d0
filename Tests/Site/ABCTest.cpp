// The utility object's fetch, request queues and small helpers, against the
// demo site on loopback.

#include <gtest/gtest.h>

#include <mutex>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tests/Site/SiteTestSupport.h"

namespace {

using foundation::Value;

// Guards g_log, so a line logged on another thread cannot race with the test that is taking the
// lines.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void captureLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(line);
}
// Empties the log as it hands it over, so a second call returns just what was logged since the
// first. A test that checks one line per step depends on this.
std::vector<std::string> takeLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return std::exchange(g_log, {});
}
// Compares whole lines, so a line that merely contains the text does not count.
bool logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ABCTest : public ::testing::Test {
 protected:
  // The demo site and g_log are shared by the tests in this process, so faults, recorded requests
  // and lines left by an earlier test are dropped first.
  void SetUp() override {
    site().clearFaults();
    site().clearLog();
    takeLog();
    foundation::setLogSink(captureLog);
  }
  // The standard user defaults outlive the test object: without the removal, the "none" that the
  // wifi test sets last would still be in force for later tests.
  void TearDown() override {
    foundation::setLogSink(nullptr);
    site().clearFaults();
    foundation::UserDefaults::standard().removeObject("reachabilityOverride");
  }
  static demosite::Server& site() { return sitetest::demoSite(); }
  static std::string url(const std::string& path) { return site().root() + path; }
  // Without userInfo the request has no name, and its reply goes out under the address instead.
  static std::shared_ptr<ABC::LoadRequest> prepared(const std::string& address, Value userInfo = Value()) {
    auto r = std::make_shared<ABC::LoadRequest>();
    r->request.url = address;
    r->request.userInfo = std::move(userInfo);
    return r;
  }
};

TEST_F(ABCTest, GetDataWithUrl) {
  auto abc = ABC::sharedABC();
  EXPECT_EQ(abc->getDataWithUrl(std::nullopt), std::nullopt);
  // Holds because SetUp cleared the request log and nothing has been fetched yet, so it must stay
  // ahead of the first real fetch.
  EXPECT_TRUE(site().requests().empty());

  std::string page = site().contentFor("top/");
  std::optional<foundation::Bytes> top = abc->getDataWithUrl(url("top/"));
  ASSERT_TRUE(top);
  EXPECT_EQ(std::string(top->begin(), top->end()), page);

  // An error page is a failed fetch, even one that holds the page itself.
  EXPECT_EQ(abc->getDataWithUrl(url("no/such/page.html")), std::nullopt);
  // The body is the genuine page, so nothing but the status can turn the result into nullopt.
  for (int status : {403, 500, 503}) {
    demosite::Fault fault;
    fault.status = status;
    fault.body = page;
    site().setFault("top/", fault);
    EXPECT_EQ(abc->getDataWithUrl(url("top/")), std::nullopt) << status;
  }
  site().clearFaults();

  EXPECT_EQ(abc->getDataWithUrl(sitetest::unreachableAddress()), std::nullopt);
  EXPECT_EQ(abc->getDataWithUrl("not a url"), std::nullopt);
  // On a Unix system this file is there to be read, so nullopt shows that file addresses are not
  // served.
  EXPECT_EQ(abc->getDataWithUrl("file:///etc/passwd"), std::nullopt);
}

TEST_F(ABCTest, QueuedRequestsReportUnderTheirNameOrAddress) {
  auto abc = ABC::sharedABC();
  std::string named = url("blog/info.html");
  std::string unnamed = url("top/");
  sitetest::ReplyRecorder replies;
  // Observing comes before queueing, or a quick reply could be posted with nobody listening.
  replies.observe("myRequest");
  replies.observe(unnamed);
  replies.observe(sitetest::unreachableAddress());
  // The checks below read replies by position: the request of priority 8 first, then the two of
  // priority 0 in the order they were queued.
  abc->willLoadDataWithRequest(prepared(named, Value::dict({{"name", "myRequest"}})), 8);
  abc->willLoadDataWithRequest(prepared(unnamed), 0);
  auto failing = prepared(sitetest::unreachableAddress());
  abc->willLoadDataWithRequest(failing, 0);
  ASSERT_TRUE(replies.waitFor(3));

  for (std::size_t i = 0; i < 3; ++i) {
    foundation::Notification n = replies.at(i);
    EXPECT_TRUE(n.object.isNil());
    EXPECT_TRUE(n.userInfo.isNil());
    ASSERT_NE(n.sender, nullptr);
  }
  // The notification's object and userInfo are nil, so the result is read from the sender, which
  // is the request itself. The cast is unchecked and relies on that.
  auto first = std::static_pointer_cast<ABC::LoadRequest>(replies.at(0).sender);
  EXPECT_EQ(replies.at(0).name, "myRequest");
  EXPECT_EQ(first->responseString(), site().contentFor("blog/info.html"));
  EXPECT_FALSE(first->failed());
  EXPECT_EQ(replies.at(1).name, unnamed);

  // A failed request is reported like any other and kept, with the alert
  // prepared for it.
  auto third = std::static_pointer_cast<ABC::LoadRequest>(replies.at(2).sender);
  EXPECT_TRUE(third->failed());
  // Compares pointers: the very request that was queued is kept, not an equal copy.
  EXPECT_EQ(abc->tempRequest(), failing);
  ABC::AlertDescription alert = abc->tempAlert();
  EXPECT_EQ(alert.title, "网络提示");
  EXPECT_EQ(alert.message, "网络连接失败,似乎已断开与互联网的连接");
  EXPECT_EQ(alert.cancelButtonTitle, "取消");
  EXPECT_EQ(alert.otherButtonTitles, std::vector<std::string>{"重试"});
  EXPECT_EQ(alert.tag, 1);
  EXPECT_EQ(ABC::alertDescriptionForError(net::ErrorKind::TimedOut).message, "网络连接超时,网速不给力哦");
  EXPECT_EQ(ABC::alertDescriptionForError(net::ErrorKind::Other).message, "网络连接异常");
}

TEST_F(ABCTest, PageFetchesEndWithinThePageTimeAndCarryTheAnswersCharset) {
  auto abc = ABC::sharedABC();
  sitetest::ShortPageTime shortTime;
  demosite::Fault drip;
  drip.dripSeconds = 0.2;
  site().setFault("top/", drip);
  EXPECT_FALSE(abc->getPageWithUrl(url("top/")));
  // A queued page request that trickles ends as a time-out, and the alert
  // prepared for it says so.
  sitetest::ReplyRecorder replies;
  replies.observe(url("top/"));
  auto trickled = prepared(url("top/"));
  // prepared() leaves the kind of fetch at its default, so the page time has to be asked for here.
  trickled->request.fetch = net::Fetch::Page;
  abc->willLoadDataWithRequest(trickled, 0);
  ASSERT_TRUE(replies.waitFor(1));
  EXPECT_EQ(trickled->response.error, net::ErrorKind::TimedOut);
  EXPECT_EQ(abc->tempAlert().message, "网络连接超时,网速不给力哦");

  demosite::Fault gbk;
  gbk.headerCharset = "gbk";
  site().setFault("comicupdate/", gbk);
  std::optional<ABC::Page> page = abc->getPageWithUrl(url("comicupdate/"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->charset, "gbk");
  EXPECT_FALSE(page->bytes.empty());
}

TEST_F(ABCTest, BackQueueRefusesARequestWithoutAddressOrBody) {
  auto abc = ABC::sharedABC();
  abc->willLoadDataInBackWithRequest(prepared(""), 0);
  // The log is read straight after the call, so the refusal must happen within it and not later on
  // the queue.
  EXPECT_TRUE(logged(takeLog(), "url为空"));

  sitetest::ReplyRecorder replies;
  replies.observe(url("top/"));
  auto withBody = prepared(url("top/"));
  withBody->request.body = {'a', '=', '1'};
  abc->willLoadDataInBackWithRequest(withBody, 0);
  ASSERT_TRUE(replies.waitFor(1));
  // Exactly one request: the refused one never reached the site, and the one with a body was sent
  // once.
  EXPECT_EQ(site().requests().size(), 1u);
}

TEST_F(ABCTest, LoweringPrioritiesStopsAtTheLowest) {
  // An object of its own, not the shared one, so the priorities and counts below cover this test's
  // requests alone.
  auto abc = std::make_shared<ABC>();
  sitetest::WorkerHold hold;
  hold.holdAt("held");
  abc->willLoadDataWithRequest(prepared(url("top/"), Value::dict({{"name", "held"}})), 8);
  // The first request must be running before the others are queued, and stay so, or the lists
  // below would depend on timing.
  ASSERT_TRUE(hold.waitUntilHeld());
  abc->willLoadDataWithRequest(prepared(url("ManhuaWanjie-1/")), 0);
  abc->willLoadDataWithRequest(prepared(url("ManhuaWanjie-2/")), -8);
  EXPECT_EQ(abc->loadDataPriorities(), (std::vector<int>{8, 0, -8}));
  abc->downAllLoadData();
  // Each priority drops by 4 but not below -8: 8 becomes 4, 0 becomes -4, and -8 stays.
  EXPECT_EQ(abc->loadDataPriorities(), (std::vector<int>{4, -4, -8}));
  abc->cancelAllLoadData();
  // Checked before the release, while the held request still counts; the two waiting ones are
  // gone.
  EXPECT_EQ(abc->loadDataOperationCount(), 1u);  // the running one finishes
  hold.release();
}

TEST_F(ABCTest, WifiTestFollowsReachabilityAndLogs) {
  auto abc = ABC::sharedABC();
  const struct {
    const char* reachability;
    bool wifi;
    const char* line;
  } cases[] = {
      {"wifi", true, "使用wifi连接 (^_^)"},
      {"cellular", false, "未使用wifi (>_<)"},
      {"none", false, "未使用wifi (>_<)"},
  };
  for (const auto& c : cases) {
    foundation::UserDefaults::standard().setString("reachabilityOverride", c.reachability);
    EXPECT_EQ(abc->IsEnableWIFI(), c.wifi) << c.reachability;
    // "cellular" and "none" expect the same line, and taking the log each time keeps the second
    // from passing on the first one's line.
    EXPECT_TRUE(logged(takeLog(), c.line)) << c.reachability;
  }
}

}  // namespace
