// The scraping engine against the demo site: the request record, the brief,
// keys, the queue (supersede, carry out, answer), the failure count and its
// one alert, and parse jobs.

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Site/GrabbleEngine.h"
#include "Src/Site/HtmlQuery.h"
#include "Tests/Site/SiteTestSupport.h"

namespace {

using foundation::Value;
using sitetest::ReplyRecorder;

// The framework builds a new fixture object, and so a new engine, for each test: the failure count
// starts at 0 and the one alert is still to come. The demo site and the visible alerts are shared
// between tests, which is why both are reset before and after.
class GrabbleEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site().clearFaults();
    site().clearLog();
    ui::AlertView::dismissAllForTesting();
  }
  void TearDown() override {
    site().clearFaults();
    ui::AlertView::dismissAllForTesting();
  }
  static demosite::Server& site() { return sitetest::demoSite(); }
  static std::string url(const std::string& path) { return site().root() + path; }
  static const demosite::Comic& comic(std::size_t i = 0) { return site().catalog().comics.at(i); }
  // Counts the requests for exactly this path since SetUp cleared the log. The site records paths
  // with a leading slash, so "top/" is compared as "/top/". A result of 0 proves that a queued
  // request was dropped before it was fetched.
  std::size_t requestsFor(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : site().requests()) n += r.path == "/" + path;
    return n;
  }

  // The detail page of c served with the fault, fetched through the engine's
  // queue with the detail table: the reply's object (nil when none came).
  Value fetchDetail(const demosite::Comic& c, const demosite::Fault& fault) {
    // The fault stays set after the return, until it is replaced or cleared. The charset test
    // relies on this when it fetches the same address again to look at the raw answer.
    site().setFault(c.detailPath, fault);
    std::string address = url(c.detailPath);
    ReplyRecorder replies;
    replies.observe(GrabbleEngine::replyNameForUrl(address));
    GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
    engine_->getDataFromeUrl(address, table.expressions, table.keys, 0, Value(), "0");
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(replies.waitFor(1)) << "no reply for " << address;
    return replies.at(0).object;
  }

  // One engine serves the whole test, so failures add up over several calls of fetchDetail.
  std::shared_ptr<GrabbleEngine> engine_ = std::make_shared<GrabbleEngine>();
};

// Matches the links of a comic list. The ranking page and the site's error page have no such list,
// so the failure tests use it as an expression that finds nothing there.
const std::vector<std::string> kListExpressions = {"//div[@class='cComicList']/li/a/@href"};
const std::vector<std::string> kListKeys = {"ComicDetailHtml"};

TEST_F(GrabbleEngineTest, FetchReplyCarriesTheRecordAndHonoursTheModeWithoutContext) {
  const demosite::Chapter& chapter = comic().chapters.at(0);
  std::string address = url(chapter.path);
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(address));
  engine_->getDataFromeUrl(address, {"//head//script[1]"}, std::vector<std::string>{"ComicUrls"}, 0, Value(), "1");
  ASSERT_TRUE(replies.waitFor(1));

  foundation::Notification reply = replies.at(0);
  EXPECT_EQ(reply.name, "getDataFromeUrl:" + address);
  std::string script = reply.object.get("ComicUrls").at(0).string();
  // rfind with position 0 tries the start alone, so this is a test for the prefix. The script's
  // text comes back between "<>" and "</>", and whoever reads the image addresses from it has to
  // allow for both.
  EXPECT_EQ(script.rfind("<>", 0), 0u) << script;
  EXPECT_NE(script.find(chapter.imagePrefix), std::string::npos) << script;
  EXPECT_EQ(script.substr(script.size() - 3), "</>");

  const Value& record = reply.userInfo;
  EXPECT_EQ(record.get("GrabbleEngineUrl").string(), address);
  EXPECT_EQ(record.get("GrabbleEngineSearchSite").stringList(), std::vector<std::string>{"//head//script[1]"});
  EXPECT_EQ(record.get("GrabbleEngineSearchKey").stringList(), std::vector<std::string>{"ComicUrls"});
  EXPECT_EQ(record.get("GrabbleEngineParseFlag").string(), "1");
  // A nil context and the default line-break form leave no entry at all, not a nil one, so a
  // reader of the record has to ask with has().
  EXPECT_FALSE(record.has("GrabbleEngineInfo"));
  EXPECT_FALSE(record.has("ReplaceEnter"));
}

TEST_F(GrabbleEngineTest, KeysDecideWhereValuesGo) {
  const demosite::Comic& c = comic();
  std::string address = url(c.detailPath);
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(address));
  // The brief is cut from the page, never evaluated: its expression here
  // would match the title.
  engine_->getDataFromeUrl(address, {"//title", "//title", "//div[@class='cInfoArea']//ul[@id='subBookList']/li/a"},
                           std::vector<std::string>{"A", "DetailBrief", "B"}, 0, Value("ctx"), "0");
  // The same key twice: a later non-empty array replaces the earlier, an
  // empty one does not.
  engine_->getDataFromeUrl(address, {"//title", "//div[@class='cInfoArea']//li/a", "//nothing"},
                           std::vector<std::string>{"K", "K", "K"}, 0, Value(), "0");
  // Without keys, the index names the array.
  engine_->getDataFromeUrl(address, {"//nothing", "//title"}, std::nullopt, 0, Value(), "0");
  // The three requests share one address and therefore one reply name. They differ in their
  // expressions, so none is dropped as a repeat of another, and the replies are told apart by
  // their order.
  ASSERT_TRUE(replies.waitFor(3));

  Value brief = replies.at(0).object;
  // Expressions and keys are paired by position. "DetailBrief" is paired with "//title" here and
  // still gives the brief, so the key decides and not the expression.
  EXPECT_EQ(brief.get("DetailBrief").stringList(), std::vector<std::string>{c.briefText});
  EXPECT_EQ(brief.get("A").count(), 1u);
  EXPECT_EQ(brief.get("B").count(), c.chapters.size());
  EXPECT_EQ(replies.at(0).userInfo.get("GrabbleEngineInfo").string(), "ctx");

  // Traced for "K": the first expression stores one title, the second replaces it with a text for
  // each chapter, and the third finds nothing and leaves that in place.
  EXPECT_EQ(replies.at(1).object.get("K").count(), c.chapters.size());
  EXPECT_EQ(replies.at(1).object.get("K").at(0).string(), c.chapters.at(0).title);

  // "//nothing" at index 0 gets no entry, not an empty array, so "1" is the sole key. The numbers
  // follow the expressions and are not closed up over the gaps.
  EXPECT_EQ(replies.at(2).object.keys(), std::vector<std::string>{"1"});
  EXPECT_FALSE(replies.at(2).userInfo.has("GrabbleEngineSearchKey"));
}

TEST_F(GrabbleEngineTest, GbkPageKeepsItsBrief) {
  const demosite::Comic& c = comic(1);
  demosite::Fault gbk;
  gbk.gbk = true;
  site().setFault(c.detailPath, gbk);
  std::string address = url(c.detailPath);
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(address));
  std::vector<std::string> keys = {"DetailName", "DetailBrief"};
  // The empty expression fills the brief's place, so that both lists stay the same length and pair
  // up by position.
  std::vector<std::string> expressions = {"//div[@class='cShuoMing']/table/tr[1]/td[2]/b", ""};
  engine_->getDataFromeUrl(address, expressions, keys, 0, Value(), "0");
  // The line-break form reads the page as GB 18030 and gives the same.
  engine_->getDataFromeUrl(address, expressions, keys, 0, Value(1), "0", true);
  ASSERT_TRUE(replies.waitFor(2));
  // Both replies carry the same name, so the index tells which form of the request a failure
  // belongs to.
  for (std::size_t i = 0; i < 2; ++i) {
    Value result = replies.at(i).object;
    EXPECT_EQ(result.get("DetailName").stringList(), std::vector<std::string>{c.title}) << i;
    EXPECT_EQ(result.get("DetailBrief").stringList(), std::vector<std::string>{c.briefText}) << i;
  }
  EXPECT_EQ(replies.at(1).userInfo.get("ReplaceEnter").intValue(), 1);
}

TEST_F(GrabbleEngineTest, AnAttributeBombHoldsTheQueueOnlyBriefly) {
  // A megabyte page whose body element has 100,000 attributes, then an
  // ordinary page queued behind it: both are answered, the bomb with what
  // its page holds besides the attributes.
  const demosite::Comic& c = comic(2);
  std::string page = site().contentFor(c.detailPath);
  std::string bomb;
  // Each name is different, from a0 to a99999. An entry takes 6 characters plus the digits of its
  // number, 1,088,890 bytes in all, so the size check below holds however short the page is.
  for (int i = 0; i < 100000; ++i) bomb += " a" + std::to_string(i) + "=\"1\"";
  ASSERT_NE(page.find("<body"), std::string::npos);
  // 5 is the length of "<body", so the attributes go in right after the tag's name and ahead of
  // whatever the tag already has.
  page.insert(page.find("<body") + 5, bomb);
  ASSERT_GT(page.size(), 1000000u);
  demosite::Fault fault;
  fault.body = page;
  site().setFault(c.detailPath, fault);

  GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
  std::string bombAddress = url(c.detailPath);
  std::string behind = url(comic(3).detailPath);
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(bombAddress));
  replies.observe(GrabbleEngine::replyNameForUrl(behind));
  // Taken before the first request is queued, so the limit covers the fetch and the parse of both
  // pages. A steady clock is not moved by changes to the system time.
  auto start = std::chrono::steady_clock::now();
  engine_->getDataFromeUrl(bombAddress, table.expressions, table.keys, 0, Value(), "0");
  engine_->getDataFromeUrl(behind, table.expressions, table.keys, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(2));
  // Generous, for sanitizer builds on a busy machine; unbounded it took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Giving up on the page would also be quick, so the time alone proves little. The title, the
  // full chapter count and the brief show that the content behind the attributes was still read.
  EXPECT_EQ(replies.at(0).object.get("DetailName").stringList(), std::vector<std::string>{c.title});
  EXPECT_EQ(replies.at(0).object.get("DetailChapterName").count(), c.chapters.size());
  EXPECT_EQ(replies.at(0).object.get("DetailBrief").stringList(), std::vector<std::string>{c.briefText});
  EXPECT_EQ(replies.at(1).object.get("DetailName").stringList(), std::vector<std::string>{comic(3).title});
}

TEST_F(GrabbleEngineTest, EveryKeyOfADetailPageWhateverItsCharsetSays) {
  // A detail page of the demo site served under each declaration, with the
  // author's name changed to one that tests the declaration.
  struct Case {
    const char* what;
    const char* charset;
    const char* author;
    bool answerOnly = false;  // named by the answer's content type alone, no meta element
  } cases[] = {
      {"gb2312 with characters only GBK has", "gb2312", "王喆堃"},
      {"gbk with a character only GB 18030 has", "gbk", "吉𠮷"},
      {"gb18030", "GB18030", "王喆堃"},
      {"a name no converter knows, on UTF-8 text", "x-no-such-charset", "王喆堃"},
      {"utf-16 on UTF-8 text", "utf-16", "王喆堃"},
      {"utf-8", "UTF-8", "王喆堃"},
      {"gbk named by the answer alone", "gbk", "吉𠮷", true},
  };
  const demosite::Comic& c = comic(4);
  GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
  std::string address = url(c.detailPath);
  for (const Case& k : cases) {
    // Replaces every occurrence, not just the author's cell. The brief may name the author too, so
    // the expected brief goes through the same change before it is compared.
    auto swapAuthor = [&](std::string text) {
      for (auto at = text.find(c.author); at != std::string::npos; at = text.find(c.author, at + 1)) {
        text.replace(at, c.author.size(), k.author);
      }
      return text;
    };
    demosite::Fault fault;
    fault.body = swapAuthor(site().contentFor(c.detailPath));
    (k.answerOnly ? fault.headerCharset : fault.charset) = k.charset;
    // The queued fetch goes first and leaves the fault in place, so the direct fetches below are
    // served the very same page.
    Value result = fetchDetail(c, fault);
    if (k.answerOnly) {
      net::HttpResponse served = net::HttpClient::shared().get(address);
      // Checks the case itself: the answer's header must name the charset and the body must not
      // mention one. Otherwise the case could pass on a declaration inside the page and say
      // nothing about the header.
      ASSERT_EQ(served.charset(), k.charset) << k.what;
      ASSERT_EQ(served.bodyText().find("charset"), std::string::npos) << k.what;
      // The synchronous entry reads the answer's charset as well.
      EXPECT_EQ(engine_->getDataFromeUrl(address, "//div[@class='cShuoMing']/table/tr[1]/td[2]/b"),
                std::vector<std::string>{c.title})
          << k.what;
    }
    // An expression that finds nothing leaves no entry, so as many keys as the table has means
    // that each of them got a value.
    EXPECT_EQ(result.keys().size(), table.keys.size()) << k.what;
    EXPECT_EQ(result.get("DetailName").stringList(), std::vector<std::string>{c.title}) << k.what;
    EXPECT_EQ(result.get("DetailAuthor").stringList(), std::vector<std::string>{k.author}) << k.what;
    EXPECT_EQ(result.get("DetailState").stringList(), std::vector<std::string>{c.state}) << k.what;
    EXPECT_EQ(result.get("DetailChapterName").count(), c.chapters.size()) << k.what;
    EXPECT_EQ(result.get("DetailBrief").stringList(), std::vector<std::string>{swapAuthor(c.briefText)}) << k.what;
  }
}

TEST_F(GrabbleEngineTest, AnErrorStatusIsAFailedFetchWhateverItsPageHolds) {
  // The detail page itself, answered with an error status: it would match
  // every expression, yet the reply is nil and a failure is counted, both
  // through the engine's queue and through its synchronous entry.
  const demosite::Comic& c = comic(5);
  GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
  std::string address = url(c.detailPath);
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(address));
  const int statuses[] = {404, 410, 500, 502};
  for (int status : statuses) {
    demosite::Fault fault;
    fault.status = status;
    fault.body = site().contentFor(c.detailPath);
    site().setFault(c.detailPath, fault);
    engine_->getDataFromeUrl(address, table.expressions, table.keys, 0, Value(status), "0");
    // Each request is answered before the next is sent, so the last reply recorded is the one for
    // this status.
    ASSERT_TRUE(replies.waitFor(replies.count() + 1)) << status;
    EXPECT_TRUE(replies.replies().back().object.isNil()) << status;
    EXPECT_TRUE(engine_->getDataFromeUrl(address, "//title").empty()) << status;
  }
  // Each of the four statuses was fetched twice, once through the queue and once directly, yet the
  // count is 4: the synchronous entry reports its failure by an empty result and leaves the count
  // alone.
  EXPECT_EQ(engine_->needAlertCount(), static_cast<int>(std::size(statuses)));
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);  // at the second failure

  site().clearFaults();
  // The same engine fetches the page again once the site recovers; earlier failures and a visible
  // alert do not stop it.
  engine_->getDataFromeUrl(address, table.expressions, table.keys, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(std::size(statuses) + 1));
  EXPECT_EQ(replies.replies().back().object.get("DetailName").stringList(), std::vector<std::string>{c.title});
}

TEST_F(GrabbleEngineTest, QuickRequestsWhileOneRunsAreAllAnswered) {
  const std::vector<std::string> kTitle = {"//title"};
  const std::vector<std::string> kTitleKey = {"T"};
  std::string pathA = "ManhuaWanjie-1/";
  std::string pathB = "ManhuaLianzai-1/";
  ReplyRecorder replies;
  for (const std::string& p : {std::string("top/"), pathA, pathB}) replies.observe(GrabbleEngine::replyNameForUrl(url(p)));
  sitetest::WorkerHold hold;
  // Holding the first request keeps the engine's one queue busy, so the four that follow are all
  // waiting together. Without the hold, the first request for pathA might already be running and
  // could not be superseded.
  hold.holdAt(GrabbleEngine::replyNameForUrl(url("top/")));

  engine_->getDataFromeUrl(url("top/"), kTitle, kTitleKey, 0, Value(), "0");
  ASSERT_TRUE(hold.waitUntilHeld());
  // Another screen's request, a third, then the first screen again, then a
  // download thread for the same page with a context of its own.
  engine_->getDataFromeUrl(url(pathA), kTitle, kTitleKey, 0, Value("screen"), "0");
  engine_->getDataFromeUrl(url(pathB), kTitle, kTitleKey, 0, Value(), "0");
  // Equal to the waiting request two lines up in address, expressions, keys and context, so it
  // takes that one's place. The next call differs in its context and is kept as a request of its
  // own.
  engine_->getDataFromeUrl(url(pathA), kTitle, kTitleKey, 0, Value("screen"), "0");
  engine_->getDataFromeUrl(url(pathA), kTitle, kTitleKey, 0, Value("thread"), "0");
  hold.release();
  ASSERT_TRUE(replies.waitFor(4));
  foundation::RunLoop::main().runUntil([] { return false; }, 0.2);  // nothing more may come

  std::vector<foundation::Notification> got = replies.replies();
  // Five requests give four replies: the superseded one gets none, since its repeat answers for
  // it. The short wait above gives a fifth reply time to show up, as waitFor returns once four are
  // there.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].name, GrabbleEngine::replyNameForUrl(url("top/")));
  // pathB comes ahead of pathA although pathA was asked for first: the repeat stands at its own
  // place in the queue and does not inherit the earlier one.
  EXPECT_EQ(got[1].name, GrabbleEngine::replyNameForUrl(url(pathB)));
  EXPECT_EQ(got[2].name, GrabbleEngine::replyNameForUrl(url(pathA)));
  EXPECT_EQ(got[2].userInfo.get("GrabbleEngineInfo").string(), "screen");
  EXPECT_EQ(got[3].userInfo.get("GrabbleEngineInfo").string(), "thread");
  for (const auto& n : got) EXPECT_FALSE(n.object.isNil()) << n.name;
  // The superseded request was never fetched.
  EXPECT_EQ(requestsFor(pathA), 2u);
}

TEST_F(GrabbleEngineTest, ARequesterSupersedesItsOwnWaitingRequestsOfTheSameKind) {
  const std::vector<std::string> kTitle = {"//title"};
  const std::vector<std::string> kTitleKey = {"T"};
  // The variables lend their addresses as identities for three screens. Together with the kind
  // they make up a requester, so a and aOther share a screen but do not supersede each other.
  int screenA = 0, screenB = 0, screenC = 0;
  const GrabbleEngine::Requester a{&screenA, "list"}, aOther{&screenA, "day"}, b{&screenB, "list"},
      c{&screenC, "list"};
  auto page = [](int n) { return "ManhuaLianzai-" + std::to_string(n) + "/"; };
  ReplyRecorder replies;
  for (int n = 1; n <= 7; ++n) replies.observe(GrabbleEngine::replyNameForUrl(url(page(n))));
  sitetest::WorkerHold hold;
  hold.holdAt(GrabbleEngine::replyNameForUrl(url(page(1))));

  engine_->getDataFromeUrl(url(page(1)), kTitle, kTitleKey, 0, Value(), "0", a);
  // Page 1 is already running when A asks for more, so it is out of reach of superseding and ends
  // with an ordinary reply.
  ASSERT_TRUE(hold.waitUntilHeld());
  engine_->getDataFromeUrl(url(page(2)), kTitle, kTitleKey, 0, Value(), "0", a);  // passed over by 4
  engine_->getDataFromeUrl(url(page(3)), kTitle, kTitleKey, 0, Value(), "0", b);  // another screen
  engine_->getDataFromeUrl(url(page(5)), kTitle, kTitleKey, 0, Value(), "0", aOther);  // another kind
  // Asked by two screens: owed to both, so A's next page cannot cancel it.
  engine_->getDataFromeUrl(url(page(6)), kTitle, kTitleKey, 0, Value(), "0", c);
  // The second request for page 6 joins the one C has waiting: there is a single fetch and a
  // single reply for both.
  engine_->getDataFromeUrl(url(page(6)), kTitle, kTitleKey, 0, Value(), "0", a);
  engine_->getDataFromeUrl(url(page(4)), kTitle, kTitleKey, 0, Value(), "0", a);
  engine_->getDataFromeUrl(url(page(7)), kTitle, kTitleKey, 0, Value(), "0");  // no requester
  hold.release();
  // Eight requests give seven replies, because the two for page 6 share one.
  ASSERT_TRUE(replies.waitFor(7));
  foundation::RunLoop::main().runUntil([] { return false; }, 0.2);  // nothing more may come

  std::vector<foundation::Notification> got = replies.replies();
  ASSERT_EQ(got.size(), 7u);
  // Page 2 is cancelled but still answered, in its own place in the queue. Page 4 was asked for
  // after page 6 and follows it.
  const std::vector<int> order = {1, 2, 3, 5, 6, 4, 7};
  for (std::size_t i = 0; i < got.size(); ++i) {
    const int n = order[i];
    EXPECT_EQ(got[i].name, GrabbleEngine::replyNameForUrl(url(page(n))));
    const bool cancelled = n == 2;
    // The mark in the record lets a receiver tell a cancelled request from a failed one, as both
    // come with a nil object.
    EXPECT_EQ(got[i].userInfo.has(GrabbleEngine::kCancelledKey), cancelled) << n;
    EXPECT_EQ(got[i].object.isNil(), cancelled) << n;
    // Holds for the cancelled request too: its reply still carries the record, so the receiver can
    // see which page it was for.
    EXPECT_EQ(got[i].userInfo.get("GrabbleEngineUrl").string(), url(page(n)));
    EXPECT_EQ(requestsFor(page(n)), cancelled ? 0u : 1u) << n;
  }
  EXPECT_EQ(engine_->needAlertCount(), 0);  // a cancelled request is no failure
}

TEST_F(GrabbleEngineTest, CancelAnswersTheWaitingJobsWithNilWithoutCountingFailures) {
  ReplyRecorder replies;
  for (const char* p : {"top/", "ManhuaWanjie-1/", "ManhuaWanjie-2/"}) replies.observe(GrabbleEngine::replyNameForUrl(url(p)));
  sitetest::WorkerHold hold;
  hold.holdAt(GrabbleEngine::replyNameForUrl(url("top/")));
  engine_->getDataFromeUrl(url("top/"), kListExpressions, kListKeys, 0, Value(), "0");
  ASSERT_TRUE(hold.waitUntilHeld());
  engine_->getDataFromeUrl(url("ManhuaWanjie-1/"), kListExpressions, kListKeys, 0, Value(), "0");
  engine_->getDataFromeUrl(url("ManhuaWanjie-2/"), kListExpressions, kListKeys, 0, Value(), "0");
  // Called while "top/" is held in the worker, so just the two jobs behind it are waiting and can
  // be cancelled.
  engine_->cancelAllLoadData();
  hold.release();
  // Every job is answered, cancelled or not, so a screen that waits for its reply is not left
  // waiting.
  ASSERT_TRUE(replies.waitFor(3));
  EXPECT_TRUE(replies.at(0).object.isNil());  // the ranking page has no list of this kind
  EXPECT_TRUE(replies.at(1).object.isNil());
  EXPECT_TRUE(replies.at(2).object.isNil());
  EXPECT_EQ(replies.at(2).userInfo.get("GrabbleEngineUrl").string(), url("ManhuaWanjie-2/"));
  EXPECT_EQ(requestsFor("ManhuaWanjie-1/") + requestsFor("ManhuaWanjie-2/"), 0u);
  // The running job was fetched and matched nothing, which counts as a failure just as a failed
  // fetch does. The two cancelled jobs add nothing.
  EXPECT_EQ(engine_->needAlertCount(), 1);  // the running job's own empty page only
}

TEST_F(GrabbleEngineTest, AlertAtTheSecondFailureOnlyOncePerRun) {
  ReplyRecorder replies;
  std::string missing = url("no/such/page.html");  // a 404 page: a failed fetch
  std::string unreachable = sitetest::unreachableAddress();
  replies.observe(GrabbleEngine::replyNameForUrl(missing));
  replies.observe(GrabbleEngine::replyNameForUrl(unreachable));

  engine_->getDataFromeUrl(missing, kListExpressions, kListKeys, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(1));
  EXPECT_TRUE(replies.at(0).object.isNil());
  EXPECT_EQ(engine_->needAlertCount(), 1);
  // A single failure raises the count and shows nothing yet.
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);

  // A failure of another sort, no connection instead of an error page, adds to the same count and
  // brings it to 2, where the alert appears.
  engine_->getDataFromeUrl(unreachable, kListExpressions, kListKeys, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(2));
  EXPECT_TRUE(replies.at(1).object.isNil());
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "温馨提示");
  EXPECT_EQ(alert->message(), "网络连接失败，请检查网络状况，或者我们的服务器正在维护中!");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道啦!啰嗦");
  EXPECT_TRUE(engine_->alreadyAlertNetError());
  EXPECT_FALSE(engine_->allowNetAlert());

  // Pressing the button clears alreadyAlertNetError, so the failures that follow show that this
  // flag alone does not bring the alert back.
  alert->pressButtonAtIndex(0);
  EXPECT_FALSE(engine_->alreadyAlertNetError());
  // The contexts 0 and 1 keep the two requests apart; as equal ones the second could supersede the
  // first, and there would be one reply and one failure fewer.
  for (int i = 0; i < 2; ++i) engine_->getDataFromeUrl(missing, kListExpressions, {}, 0, Value(i), "0");
  ASSERT_TRUE(replies.waitFor(4));
  // Two failures before the press and two after it: the count runs on and does not start again
  // with the alert's dismissal.
  EXPECT_EQ(engine_->needAlertCount(), 4);
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
}

TEST_F(GrabbleEngineTest, EmptyParseJobIsPostedAsNilWithoutCounting) {
  ReplyRecorder replies;
  // A parse job has no address to be named by, so all of them reply under this one name, and their
  // order or context tells them apart.
  replies.observe(GrabbleEngine::kParseReplyName);
  std::string page = "<html><body><p>没有找到相关漫画</p></body></html>";
  foundation::Bytes bytes(page.begin(), page.end());
  engine_->parseDataWithData(bytes, kListExpressions, kListKeys, 0, Value(), "1");
  // No bytes at all are handled like a page without a match: a nil reply, and no error on the way.
  engine_->parseDataWithData(foundation::Bytes{}, kListExpressions, kListKeys, 0, Value("other"), "1");
  engine_->parseDataWithData(bytes, {"//p"}, std::vector<std::string>{"P"}, 0, Value("found"), "1");
  ASSERT_TRUE(replies.waitFor(3));
  EXPECT_TRUE(replies.at(0).object.isNil());
  EXPECT_TRUE(replies.at(1).object.isNil());
  EXPECT_EQ(replies.at(2).object.get("P").stringList(), std::vector<std::string>{"没有找到相关漫画"});
  // The record of a parse job carries the bytes it was given, so the receiver can still get at the
  // page when nothing was found.
  EXPECT_EQ(replies.at(0).userInfo.get("GrabbleData").bytes(), bytes);
  // Unlike a queued fetch whose page matches nothing, which raises the count, a parse job leaves
  // it alone.
  EXPECT_EQ(engine_->needAlertCount(), 0);
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
}

TEST_F(GrabbleEngineTest, PagesNeverMakeTheParserFetchAnything) {
  // A doctype, an external entity and an XML-style declaration all naming
  // the demo site: with network access off nothing is asked of it, and the
  // entity is not expanded.
  std::string dtd = url("evil.dtd");
  // The doctype names an outside DTD and declares an entity that lives at another address. The
  // first paragraph uses that entity, and the image gives a third address that could be asked for.
  std::string page = "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//X//DTD X//EN\" \"" + dtd +
                     "\" [<!ENTITY ext SYSTEM \"" + url("secret.txt") + "\">]>\n"
                     "<html><body><p>&ext;</p><p>ok</p><img src=\"" + url("pixel.png") + "\"></body></html>";
  foundation::Bytes bytes(page.begin(), page.end());
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::kParseReplyName);
  engine_->parseDataWithData(bytes, {"//p"}, std::vector<std::string>{"P"}, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(1));
  std::vector<std::string> texts = replies.at(0).object.get("P").stringList();
  ASSERT_FALSE(texts.empty());
  // Just the last paragraph is pinned down. What the first one gives for the entity left
  // unexpanded is not prescribed, beyond the check that follows.
  EXPECT_EQ(texts.back(), "ok");
  // An address the site does not know is answered with a 404 page, so that number in a text would
  // mean a fetched answer had been put in for the entity.
  for (const std::string& t : texts) EXPECT_EQ(t.find("404"), std::string::npos) << t;
  // SetUp cleared the log and a parse job fetches nothing itself, so any request here would come
  // from the parser.
  EXPECT_TRUE(site().requests().empty());
}

TEST_F(GrabbleEngineTest, ATricklingPageEndsAsAFailedFetchAndThePagesBehindItAreAnswered) {
  // One byte now and then keeps the connection's progress limit quiet; the
  // page's total time (short here) still ends it, and the page queued behind
  // it on the engine's one queue is answered.
  sitetest::ShortPageTime shortTime;
  const demosite::Comic& c = comic(6);
  demosite::Fault drip;
  // Bytes keep coming at this pace, so the transfer does not look stalled and the total time has
  // to end it.
  drip.dripSeconds = 0.2;
  site().setFault(c.detailPath, drip);
  GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
  std::string trickled = url(c.detailPath);
  std::string behind = url("top/");
  ReplyRecorder replies;
  replies.observe(GrabbleEngine::replyNameForUrl(trickled));
  replies.observe(GrabbleEngine::replyNameForUrl(behind));
  engine_->getDataFromeUrl(trickled, table.expressions, table.keys, 0, Value(), "0");
  // Queued while the slow page is in front of it, so its reply also shows that the failed page let
  // go of the queue.
  engine_->getDataFromeUrl(behind, {"//a[@class='cName']"}, std::vector<std::string>{"Names"}, 0, Value(), "0");
  ASSERT_TRUE(replies.waitFor(2));
  EXPECT_EQ(replies.at(0).name, GrabbleEngine::replyNameForUrl(trickled));
  EXPECT_TRUE(replies.at(0).object.isNil());
  EXPECT_EQ(replies.at(1).object.get("Names").count(), site().catalog().ranking.size());
  // Checked ahead of the synchronous fetch below, so the one failure is that of the queued page.
  EXPECT_EQ(engine_->needAlertCount(), 1);
  // The synchronous entry is bounded the same way.
  EXPECT_TRUE(engine_->getDataFromeUrl(trickled, "//title").empty());
}

TEST_F(GrabbleEngineTest, ANulNeitherCutsAPageShortNorHidesItsText) {
  // The comic of many chapters, its detail page with a NUL in the title
  // element, amid the chapter list, or in a GBK page.
  const demosite::Comic& c = site().catalog().comics.at(static_cast<std::size_t>(site().catalog().bigComic));
  const std::string page = site().contentFor(c.detailPath);
  // Starting the search with the quote finds the place where the chapter's address opens as a
  // value. The NUL then goes in just before that quote, inside the markup of a link halfway down
  // the list.
  const std::string middleChapter = "\"" + c.chapters.at(c.chapters.size() / 2).path;
  struct Case {
    const char* what;
    std::size_t at;
    bool gbk;
  } cases[] = {
      {"in the title", page.find("</title>"), false},
      {"amid the chapters", page.find(middleChapter), false},
      {"in a GBK page", page.find(middleChapter), true},
  };
  for (const Case& k : cases) {
    // A place that was not found would make the insertion below throw, so this stops with the name
    // of the case instead.
    ASSERT_NE(k.at, std::string::npos) << k.what;
    demosite::Fault fault;
    fault.body = page;
    // The form with a count and a character is needed: given as the string "\0", the NUL would end
    // the string and nothing would be inserted.
    fault.body.insert(k.at, 1, '\0');
    fault.gbk = k.gbk;
    Value result = fetchDetail(c, fault);
    EXPECT_EQ(result.get("DetailName").stringList(), std::vector<std::string>{c.title}) << k.what;
    // Half of the chapters lie behind the NUL in two of the cases, so a page cut short there would
    // give about half the count.
    EXPECT_EQ(result.get("DetailChapterName").count(), c.chapters.size()) << k.what;
    EXPECT_EQ(result.get("DetailBrief").stringList(), std::vector<std::string>{c.briefText}) << k.what;
  }
  // The three fetches share one engine, so 0 here covers all of them.
  EXPECT_EQ(engine_->needAlertCount(), 0);
}

TEST_F(GrabbleEngineTest, APageOverThePageCapIsAFailedFetch) {
  // The detail page padded to the cap is read whole; a byte more, sent as it
  // is or gzip-compressed to a few kilobytes, is a failed fetch.
  const demosite::Comic& c = comic(7);
  const std::string page = site().contentFor(c.detailPath);
  // The padding goes in before the last closing body tag, as an HTML comment, so it adds bytes but
  // no element that an expression could match.
  const std::size_t end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  auto padded = [&](std::size_t size) {
    std::string out = page;
    // 7 is the length of "<!--" and "-->" together. A page of 1,000 bytes padded to 1,100 gets 93
    // spaces, and 1,000 + 4 + 93 + 3 gives 1,100. The size must be at least the page's own plus 7,
    // or the unsigned subtraction would wrap.
    out.insert(end, "<!--" + std::string(size - page.size() - 7, ' ') + "-->");
    return out;
  };
  // The size is that of the page before compression. The last case sends few bytes but unpacks to
  // one over the cap, so the cap has to hold for the unpacked page.
  struct Case {
    const char* what;
    std::size_t size;
    bool gzip;
    bool read;
  } cases[] = {
      {"at the cap", HtmlQuery::kMaxPageBytes, false, true},
      {"a byte over", HtmlQuery::kMaxPageBytes + 1, false, false},
      {"a byte over, compressed", HtmlQuery::kMaxPageBytes + 1, true, false},
  };
  // The engine is the same for all cases, so the expected count runs along: 0 after the first
  // case, 1 after the second and 2 after the third.
  int failures = 0;
  for (const Case& k : cases) {
    demosite::Fault fault;
    fault.body = padded(k.size);
    ASSERT_EQ(fault.body.size(), k.size) << k.what;
    fault.gzip = k.gzip;
    Value result = fetchDetail(c, fault);
    failures += k.read ? 0 : 1;
    EXPECT_EQ(result.isNil(), !k.read) << k.what;
    if (k.read) {
      // Being answered is not enough at the cap: the full chapter count shows that the page was
      // not cut.
      EXPECT_EQ(result.get("DetailChapterName").count(), c.chapters.size()) << k.what;
    }
    EXPECT_EQ(engine_->needAlertCount(), failures) << k.what;
  }
}

TEST_F(GrabbleEngineTest, SingleSiteGivesEveryMatchedNodeSynchronously) {
  const demosite::Comic& c = comic();
  std::vector<std::string> titles = engine_->getDataFromeUrl(url(c.detailPath), "//ul[@id='subBookList']/li/a");
  // Fatal, so that front() below is not called on an empty list.
  ASSERT_EQ(titles.size(), c.chapters.size());
  EXPECT_EQ(titles.front(), c.chapters.front().title);
  // Table cells without text of their own give "".
  std::vector<std::string> cells = engine_->getDataFromeUrl(url(c.detailPath), "//div[@class='cShuoMing']//tr[1]/td");
  // The second cell holds the title inside a b element and has no text directly in it. It still
  // takes a place in the result, so the texts stay in step with the matched nodes.
  EXPECT_EQ(cells, (std::vector<std::string>{"漫画名称：", ""}));
  // A failed fetch gives the same empty list as a page without a match, so a caller of this entry
  // cannot tell the two apart.
  EXPECT_TRUE(engine_->getDataFromeUrl(sitetest::unreachableAddress(), "//a").empty());
}

}  // namespace
