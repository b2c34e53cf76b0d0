// Every page kind of the site, fetched from the demo site through the shared
// engine, compared with what the site's catalogue says it serves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Site/GrabbleData.h"
#include "Tests/Site/SiteTestSupport.h"

namespace {

using foundation::Value;
using sitetest::ReplyRecorder;
using Strings = std::vector<std::string>;

// Compares replies of the shared data object with the demo site's catalogue, which is both the
// source of the served pages and the expected result. Server and alerts outlive a single test,
// hence the clearing around each.
class GrabbleDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site().clearFaults();
    // Tests read the log by position and by count, so it has to start empty.
    site().clearLog();
  }
  void TearDown() override {
    site().clearFaults();
    ui::AlertView::dismissAllForTesting();
  }
  static demosite::Server& site() { return sitetest::demoSite(); }
  static const demosite::Catalog& catalog() { return site().catalog(); }
  static std::string url(const std::string& path) { return site().root() + path; }

  // Sends one request and waits for its one reply.
  foundation::Notification ask(const std::string& replyName, const std::function<void()>& send) {
    // Registered before send() runs, so even a very quick reply is recorded.
    ReplyRecorder replies;
    replies.observe(replyName);
    send();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(replies.waitFor(1)) << replyName;
    return replies.at(0);
  }

  // Every key present, all arrays of one length.
  static std::size_t expectParallel(const Value& result, const Strings& keys) {
    for (const auto& k : keys) EXPECT_TRUE(result.get(k).isArray()) << k;
    // parallelCount gives the shortest length, so comparing each array with it exposes a longer
    // one: lengths 3 and 1 give 1 row, and the array of 3 fails.
    std::size_t rows = GrabbleData::parallelCount(result, keys);
    for (const auto& k : keys) EXPECT_EQ(result.get(k).count(), rows) << k;
    return rows;
  }

  GrabbleData& data() { return *GrabbleData::sharedGrabbleData(); }
};

TEST_F(GrabbleDataTest, CategoryPage) {
  const int category = 2, page = 0;
  // The reply name is built from both arguments, category 2 and page 0 giving "getComicData:2,0",
  // so replies for different pages cannot be confused.
  auto reply = ask("getComicData:2,0", [&] { data().getDataOfComicListForCategory(category, page); });
  // Pages are counted from 0 in the call but from 1 in the address: page 0 asks for "-1/", as page
  // 4 gives "-5/" in the next test.
  EXPECT_EQ(site().requests().at(0).path, "/ManhuaClass-LangmanAiqing-1/");
  Strings keys = {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"};
  // The page holds indices into catalog().comics, not comics, so each row needs a second lookup.
  const auto& served = catalog().categoryPages.at(category).at(page).comics;
  // Fatal on a mismatch, since the loop indexes the reply's arrays with the catalogue's row count.
  ASSERT_EQ(expectParallel(reply.object, keys), served.size());
  for (std::size_t i = 0; i < served.size(); ++i) {
    const demosite::Comic& c = catalog().comics.at(served[i]);
    EXPECT_EQ(reply.object.get("ComicName").at(i).string(), c.title);
    EXPECT_EQ(reply.object.get("ComicMoreName").at(i).string(), c.moreName);
    EXPECT_EQ(reply.object.get("ComicImg").at(i).string(), c.coverPath);
    EXPECT_EQ(reply.object.get("ComicDetailHtml").at(i).string(), c.detailPath);
  }
  // The page count is a list of one, the number as text. It is not one value per row and so stays
  // out of the parallel keys.
  EXPECT_EQ(reply.object.get("ComicPageCount").stringList(),
            Strings{std::to_string(catalog().categoryPages.at(category).size())});
  EXPECT_TRUE(reply.userInfo.isNil());
}

TEST_F(GrabbleDataTest, CategoryIndexOutsideTheTableSendsNothing) {
  ReplyRecorder replies;
  // Observes the names the three calls would answer under, so a reply sent by mistake would be
  // counted.
  for (const char* name : {"getComicData:-1,0", "getComicData:12,0", "getComicData:100,3"}) replies.observe(name);
  // Category 100 is paired with page 3 to match the observed name "getComicData:100,3"; the other
  // two use page 0.
  for (int category : {-1, 12, 100}) data().getDataOfComicListForCategory(category, category == 100 ? 3 : 0);
  EXPECT_EQ(GrabbleData::categoryPath(-1, 0), std::nullopt);
  // Index 11 is the last one accepted: 12 and -1 fall just outside the table on either side.
  EXPECT_EQ(GrabbleData::categoryPath(11, 4), "ManhuaClass-Qita-5/");
  // The condition never becomes true, so the main loop runs for the full 0.2 and a late reply gets
  // its chance to arrive.
  foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(replies.count(), 0u);
  EXPECT_TRUE(site().requests().empty());
}

TEST_F(GrabbleDataTest, RankingPage) {
  auto reply = ask("getComicTopData:", [&] { data().getDataOfComicTop(); });
  Strings keys = {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"};
  // The ranking, like a category page, is a list of indices into the comics. Checking the row
  // count first makes the at(0) lookups below meaningful.
  ASSERT_EQ(expectParallel(reply.object, keys), catalog().ranking.size());
  const demosite::Comic& first = catalog().comics.at(catalog().ranking.at(0));
  EXPECT_EQ(reply.object.get("ComicName").at(0).string(), first.title);
  EXPECT_EQ(reply.object.get("ComicMoreName").at(0).string(), first.moreName);
  EXPECT_EQ(reply.object.get("ComicDetailHtml").at(0).string(), first.detailPath);
}

TEST_F(GrabbleDataTest, UpdatePagesOfTodayAndAnEarlierDay) {
  std::string today = url("comicupdate/");
  // The full address is part of the reply name, which keeps the replies for different days apart.
  // The second argument is not interpreted here: it comes back as "isNew" beside "theUrl".
  auto reply = ask("getComicUpdateData:" + today, [&] { data().getDataOfComicUpdate(today, "1"); });
  Strings keys = {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"};
  ASSERT_EQ(expectParallel(reply.object, keys), catalog().updateDays.at(0).size());
  EXPECT_EQ(reply.userInfo, Value::dict({{"theUrl", today}, {"isNew", "1"}}));
  // The page links to the day before it with a path, not a full address, so the site's root has to
  // be put in front before it can be requested.
  std::string previous = reply.object.get("lastUpdateUrl").at(0).string();
  EXPECT_EQ(previous, demosite::Catalog::updateDayPath(1));

  std::string earlier = url(previous);
  auto older = ask("getComicUpdateData:" + earlier, [&] { data().getDataOfComicUpdate(earlier, "0"); });
  EXPECT_EQ(older.name, "getComicUpdateData:" + earlier);
  EXPECT_EQ(older.userInfo, Value::dict({{"theUrl", earlier}, {"isNew", "0"}}));
  // Index 0 of updateDays is today and 1 the day before, so following the link once must give the
  // rows of index 1.
  EXPECT_EQ(expectParallel(older.object, keys), catalog().updateDays.at(1).size());
}

TEST_F(GrabbleDataTest, DetailPages) {
  // An ordinary comic and the one with hundreds of chapters.
  for (int index : {0, catalog().bigComic}) {
    // The cast is needed because bigComic is an int while at() takes an unsigned index.
    const demosite::Comic& c = catalog().comics.at(static_cast<std::size_t>(index));
    std::string address = url(c.detailPath);
    auto reply = ask("getChapterData:" + address, [&] { data().getDataOfChapter(address); });
    // Refers into reply, which lives until the end of this round of the loop.
    const Value& r = reply.object;
    EXPECT_EQ(r.get("DetailName").stringList(), Strings{c.title});
    EXPECT_EQ(r.get("DetailAuthor").stringList(), Strings{c.author});
    EXPECT_EQ(r.get("DetailState").stringList(), Strings{c.state});
    EXPECT_EQ(r.get("DetailStar").stringList(), Strings{std::to_string(c.hits)});
    EXPECT_EQ(r.get("DetailBrief").stringList(), Strings{c.briefText});
    // Only these two keys run in parallel, one entry per chapter; the details above are lists of
    // one. The assertion protects the indexing below.
    ASSERT_EQ(expectParallel(r, {"DetailChapterName", "DetailComicImgHtml"}), c.chapters.size());
    for (std::size_t i = 0; i < c.chapters.size(); ++i) {
      EXPECT_EQ(r.get("DetailChapterName").at(i).string(), c.chapters[i].title);
      EXPECT_EQ(r.get("DetailComicImgHtml").at(i).string(), c.chapters[i].path);
    }
    EXPECT_TRUE(reply.userInfo.isNil());
  }
}

TEST_F(GrabbleDataTest, DetailPageWithoutChapterListLacksTheChapterKeys) {
  const demosite::Comic& c = catalog().comics.at(2);
  demosite::Fault elsewhere;
  // The server answers the detail address with a redirect to the ranking page, so the fetch itself
  // succeeds and only the expressions find nothing.
  elsewhere.redirectTo = "/top/";
  site().setFault(c.detailPath, elsewhere);
  std::string address = url(c.detailPath);
  // The reply is still named after the address asked for, not the one the redirect led to.
  auto reply = ask("getChapterData:" + address, [&] { data().getDataOfChapter(address); });
  // The ranking page has none of the detail's parts, so nothing at all.
  EXPECT_TRUE(reply.object.isNil());

  // A page holding the information table but no list: the detail table
  // over the served page with its list taken out.
  std::string page = site().contentFor(c.detailPath);
  std::size_t from = page.find("<ul id=\"subBookList\">");
  std::size_t to = page.find("</ul>", from);
  // One check covers both searches: if the opening tag is not found, from is npos, and a search
  // starting at npos finds nothing either.
  ASSERT_NE(to, std::string::npos);
  // The 5 is the length of "</ul>", so the closing tag is removed along with the list.
  page.erase(from, to + 5 - from);
  GrabbleData::Table table = GrabbleData::tableFor(GrabbleData::Kind::Chapter, "");
  // Evaluates the edited text directly, with no fetch, queue or reply involved.
  Value cut = GrabbleEngine::evaluatePage(reinterpret_cast<const std::uint8_t*>(page.data()), page.size(),
                                          table.expressions, table.keys, "0", true);
  EXPECT_EQ(cut.get("DetailName").stringList(), Strings{c.title});
  EXPECT_EQ(cut.get("DetailBrief").stringList(), Strings{c.briefText});
  // An expression without matches leaves its key out altogether instead of storing an empty array,
  // so has() tells the difference.
  EXPECT_FALSE(cut.has("DetailChapterName"));
  EXPECT_FALSE(cut.has("DetailComicImgHtml"));
}

TEST_F(GrabbleDataTest, ChapterPageGivesItsFirstHeadScript) {
  const demosite::Comic& c = catalog().comics.at(0);
  const demosite::Chapter& ch = c.chapters.at(1);
  std::string address = url(ch.path);
  auto reply = ask("getComicUrlsData:" + address, [&] { data().getDataOfComicUrls(address, ch.title, "7"); });
  Strings scripts = reply.object.get("ComicUrls").stringList();
  ASSERT_EQ(scripts.size(), 1u);
  // With 0 as the start position, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(scripts[0].rfind("<>", 0), 0u);
  EXPECT_NE(scripts[0].find(ch.imageNames.at(0)), std::string::npos);
  EXPECT_EQ(std::count(scripts[0].begin(), scripts[0].end(), '"'), 4);
  // All three arguments come back in userInfo, so a download can recognise its own reply by "pid".
  EXPECT_EQ(reply.userInfo, Value::dict({{"url", address}, {"chapterName", ch.title}, {"pid", "7"}}));
}

TEST_F(GrabbleDataTest, TwoDownloadThreadsAskingForOnePageAreBothAnswered) {
  const demosite::Chapter& ch = catalog().comics.at(0).chapters.at(0);
  std::string address = url(ch.path);
  ReplyRecorder replies;
  // Both requests are answered under this one name, so a single registration must record two
  // replies and only "pid" tells them apart.
  replies.observe("getComicUrlsData:" + address);
  data().getDataOfComicUrls(address, ch.title, "1");
  data().getDataOfComicUrls(address, ch.title, "2");
  ASSERT_TRUE(replies.waitFor(2));
  // Answers keep the order of the calls: the first pid comes back first.
  EXPECT_EQ(replies.at(0).userInfo.get("pid").string(), "1");
  EXPECT_EQ(replies.at(1).userInfo.get("pid").string(), "2");
  // Both relayed: the relay keeps no registration once nothing waits.
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(
                GrabbleEngine::replyNameForUrl(address)),
            0u);
}

TEST_F(GrabbleDataTest, ARequestMadeWhileItsPageIsBeingAnsweredIsAnsweredToo) {
  // The second thread asks while the engine is inside the post of the
  // first one's reply: the first reply must still reach its relay.
  const demosite::Chapter& ch = catalog().comics.at(1).chapters.at(0);
  std::string address = url(ch.path);
  ReplyRecorder replies;
  replies.observe("getComicUrlsData:" + address);
  sitetest::WorkerHold hold;
  // Holds at the engine's own reply name, not at the "getComicUrlsData:" name observed above,
  // because the relay between the two is what is being tested.
  hold.holdAt(GrabbleEngine::replyNameForUrl(address));
  data().getDataOfComicUrls(address, ch.title, "1");
  // Without this wait the second request might be made before the first is being answered, and the
  // case would not be exercised.
  ASSERT_TRUE(hold.waitUntilHeld());
  data().getDataOfComicUrls(address, ch.title, "2");
  hold.release();
  ASSERT_TRUE(replies.waitFor(2));
  EXPECT_EQ(replies.at(0).userInfo.get("pid").string(), "1");
  EXPECT_EQ(replies.at(1).userInfo.get("pid").string(), "2");
  // Neither reply may be an empty stand-by answer: both have to carry the page's data.
  for (const auto& n : replies.replies()) EXPECT_FALSE(n.object.isNil());
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(
                GrabbleEngine::replyNameForUrl(address)),
            1u)
      << "only the hold's own registration is left";
}

TEST_F(GrabbleDataTest, SearchReplies) {
  const demosite::Comic& c = catalog().comics.at(3);
  // parseSerchData works on a page already fetched, so the test submits the search form itself and
  // passes on the response body. The text must be form-encoded because the titles are not ASCII.
  auto post = [&](const std::string& text) {
    net::HttpRequest request;
    request.url = url("comic/s.aspx");
    request.method = "POST";
    std::string body = "tbSTxt=" + net::formEncode(text);
    request.body.assign(body.begin(), body.end());
    return net::HttpClient::shared().sendSynchronous(request).body;
  };
  auto reply = ask("parseSearchData", [&] { data().parseSerchData(post(c.title)); });
  Strings keys = {"SearchName", "SearchMoreName", "SearchImg", "SearchDetailHtml",
                  "SearchClass", "SearchAuthor", "SearchUpdate"};
  std::size_t rows = expectParallel(reply.object, keys);
  ASSERT_EQ(rows, catalog().search(c.title).size());
  Strings details = reply.object.get("SearchDetailHtml").stringList();
  // A search may match several comics, so the row is found by its detail path. If the path is
  // absent, find returns the end and at equals the list's size, which the next assertion rejects.
  std::size_t at = static_cast<std::size_t>(std::find(details.begin(), details.end(), c.detailPath) - details.begin());
  ASSERT_LT(at, rows);
  // Inner-HTML mode: attributes are trimmed values, elements their text
  // followed by their child elements.
  EXPECT_EQ(reply.object.get("SearchName").at(at).string(), c.title);
  EXPECT_EQ(reply.object.get("SearchMoreName").at(at).string(), c.titleSuffix);
  EXPECT_EQ(reply.object.get("SearchClass").at(at).string(), c.category);
  EXPECT_EQ(reply.object.get("SearchAuthor").at(at).string(), c.author);
  EXPECT_EQ(reply.object.get("SearchUpdate").at(at).string(), c.moreName);

  // A search without hits is answered with a nil object and raises no alert, so it is not treated
  // as a network failure.
  auto none = ask("parseSearchData", [&] { data().parseSerchData(post("不存在的漫画名字")); });
  EXPECT_TRUE(none.object.isNil());
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
}

TEST_F(GrabbleDataTest, RemoteConfigurationPages) {
  site().setFlagText("flag-text");
  site().setInfoText("123456");
  auto flag = ask("getMyFlag", [&] { data().getMyFlag(); });
  EXPECT_EQ(flag.object, Value::dict({{"MyFlag", Value::strings({"flag-text"})}}));
  auto info = ask("getMyInfo", [&] { data().getMyInfo(); });
  // The text of getMyInfo also sits under the key "MyFlag"; only the reply name separates it from
  // the answer to getMyFlag.
  EXPECT_EQ(info.object, Value::dict({{"MyFlag", Value::strings({"123456"})}}));
  auto more = ask("getMoreApp", [&] { data().getMoreApp(); });
  EXPECT_EQ(more.object.get("moreApp").stringList(), Strings{site().moreAppText()});
}

TEST_F(GrabbleDataTest, ParallelCountStopsAtTheShortestArray) {
  Value r = Value::dict({{"A", Value::strings({"1", "2", "3"})}, {"B", Value::strings({"x"})}});
  // The lengths are 3 and 1, so 1 row is complete. An absent key, or a nil result, counts as
  // length 0, which lets a caller loop up to the returned count and index each array it named.
  EXPECT_EQ(GrabbleData::parallelCount(r, {"A", "B"}), 1u);
  EXPECT_EQ(GrabbleData::parallelCount(r, {"A"}), 3u);
  EXPECT_EQ(GrabbleData::parallelCount(r, {"A", "Missing"}), 0u);
  EXPECT_EQ(GrabbleData::parallelCount(Value(), {"A"}), 0u);
}

}  // namespace
