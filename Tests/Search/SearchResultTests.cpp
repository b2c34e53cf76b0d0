// The search results screen against the demo site: the form body, the list
// it shows, its failures, going back while the reply is under way, and a
// row opening the detail screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "Base/MyAlertView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/SearchResultController.h"
#include "Tests/Search/SearchTestSupport.h"
#include "Tests/Support/Notifications.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;

namespace {

// Drives one search through the real search tab and then reads the outcome from the screen it
// opened. The constructor leaves the request under way, so a test waits with pumpUntil() on
// settled() or busy() before it looks at rows or alerts. It holds strong references to the
// delegate and the screen, so neither can go away while a Results is in scope.
struct Results {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<SearchResultController> screen;

  // Opens a results screen for text the way the search tab does.
  explicit Results(const std::string& text, bool launch = true) {
    // Pass false when the test has already launched: launchFull() calls resetWorld(), which would
    // come after the state the test has just prepared.
    app = launch ? searchtest::launchFull() : AppDelegate::shared();
    auto search = app->bookStoreSearchController();
    searchtest::showTab(*app, search);
    search->searchBar()->setText(text);
    search->searchBarSearchButtonClicked(*search->searchBar());
    // The click registers the new screen with the delegate before it returns, so it can be picked
    // up here without running the loop.
    screen = std::dynamic_pointer_cast<SearchResultController>(app->searchResultController());
  }
  bool busy() const { return !screen->view()->subviewsOfKind<MyAlertView>().empty(); }
  // The busy box goes when the reply arrives, before the parse has filled the list. An alert or at
  // least one row is therefore needed as well to tell a finished search from one still being
  // parsed.
  bool settled() const { return !busy() && (ui::AlertView::visibleAlert() || rows() > 0); }
  int rows() const { return screen->numberOfRowsInSection(*screen->chapterTabView(), 0); }
  std::string label(int row, int tag) const {
    auto cell = screen->cellForRowAtIndexPath(*screen->chapterTabView(), ui::IndexPath::forRow(row, 0));
    auto l = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(tag));
    // A missing label gets a text of its own, so a test expecting "" passes only when the label
    // exists and is empty.
    return l ? l->text() : "<no label>";
  }
};

std::vector<demosite::LoggedRequest> searchRequests() {
  std::vector<demosite::LoggedRequest> found;
  for (auto& r : site().requests())
    if (r.path == "/comic/s.aspx") found.push_back(r);
  return found;
}

// A reply page of the site's search form with one hand-made item.
std::string onePage(const std::string& nameAttr, const std::string& moreName, bool withAuthor) {
  std::string s = "<html><head><meta charset=\"utf-8\"><title>r</title></head><body><div class=\"cContent\">";
  // Both items share one builder and differ in the alt text, the text of the title link and
  // whether the author span is present.
  auto item = [&](const std::string& alt, const std::string& more, bool author) {
    s += "<div class=\"cInfoItem\"><div class=\"cListSlt\"><img src=\"covers/x.jpg\" alt=\"" + alt + "\" /></div>";
    s += "<div class=\"cListTitle\"><a href=\"comic/1/\"><span>" + more + "</span></a></div>";
    s += "<div class=\"cListh1\"><span class=\"cl1_1\">热血</span>";
    // Leaving the span out gives the page fewer authors than items. Only the second item can lack
    // it, so the first author still belongs to row 0.
    if (author) s += "<span class=\"cl1_2\"><a href=\"comic/s.aspx\">某人</a></span>";
    s += "</div><div class=\"cListh2\"><span>2012-01-02</span></div></div>";
  };
  item(nameAttr, moreName, true);
  item("第二", "", withAuthor);
  return s + "</div></body></html>";
}

}  // namespace

TEST(SearchRequest, FormBodyKeepsReservedCharactersInTheOneValue) {
  struct Case {
    std::string text, body;
  };
  // Each case covers another kind of escape: separators become %26 and %3D, a typed plus becomes
  // %2B while a space becomes a bare plus, and the two Chinese characters become their six UTF-8
  // bytes.
  const Case cases[] = {
      {"a&b=c", "tbSTxt=a%26b%3Dc"},
      {"1+1 %", "tbSTxt=1%2B1+%25"},
      {"海贼", "tbSTxt=%E6%B5%B7%E8%B4%BC"},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchResultController::formBody(c.text), c.body) << c.text;
}

TEST(SearchRequest, ThePostReachesTheSiteWholeAndTheFoundComicsAreListed) {
  auto app = searchtest::launchFull();
  const auto& catalog = site().catalog();
  const auto& comic = catalog.comics.at(10);
  const std::string text = comic.title + "&=+%";
  // No comic holds that text: the site answers with no result, but the log
  // shows what it was sent.
  Results odd(text, false);
  ASSERT_TRUE(pumpUntil([&] { return odd.settled(); }));
  auto sent = searchRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, "tbSTxt=" + net::formEncode(text));
  // "tbSTxt=" is seven characters long, so this leaves the encoded value alone.
  std::string value = sent[0].body.substr(7);
  // Pluses must turn into spaces before the percent decoding. "1%2B1+%25" becomes "1%2B1 %25" and
  // then "1+1 %"; in the other order the typed plus would be lost as well.
  std::replace(value.begin(), value.end(), '+', ' ');
  EXPECT_EQ(net::percentDecode(value), text) << "one field, read back whole";
  EXPECT_EQ(sent[0].body.find('&'), std::string::npos);
  EXPECT_EQ(searchtest::alertMessage(), "😰没有搜索结果哦!");
  EXPECT_EQ(odd.rows(), 0);
  // settled() accepts any visible alert, so one left from the first search could end the next wait
  // early.
  ui::AlertView::dismissAllForTesting();

  Results found(comic.title);
  ASSERT_TRUE(pumpUntil([&] { return found.settled(); }));
  // The search yields indices into catalog.comics. The title may match several comics, so row 0 is
  // compared with the first hit and not with comic itself.
  const auto expected = catalog.search(comic.title);
  ASSERT_EQ(found.rows(), static_cast<int>(expected.size()));
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  const auto& first = catalog.comics.at(expected.at(0));
  EXPECT_EQ(found.label(0, SearchResultController::kCategoryTag), first.category);
  EXPECT_EQ(found.label(0, SearchResultController::kAuthorTag), "作者:  " + first.author);
  EXPECT_EQ(found.label(0, SearchResultController::kUpdateTag), first.moreName);
}

TEST(SearchRequest, TitleLosesTheRedMarkersAndShortListsLeaveLabelsEmpty) {
  auto app = searchtest::launchFull();
  demosite::Fault page;
  // The markers are escaped in the attribute, so the parser hands them over as literal font tags
  // inside the name. The title expected below is that name without them, followed by the link text
  // "[续]".
  page.body = onePage("海&lt;font color=red&gt;贼&lt;/font&gt;王&lt;font color=red&gt;!&lt;/font&gt;", "[续]", false);
  site().setFault("comic/s.aspx", page);
  Results r("贼", false);
  ASSERT_TRUE(pumpUntil([&] { return r.settled(); }));
  ASSERT_EQ(r.rows(), 2);
  EXPECT_EQ(r.label(0, SearchResultController::kTitleTag), "海贼王![续]");
  EXPECT_EQ(r.label(0, SearchResultController::kAuthorTag), "作者:  某人");
  EXPECT_EQ(r.label(1, SearchResultController::kAuthorTag), "") << "the author list is one short";
  EXPECT_EQ(r.label(1, SearchResultController::kCategoryTag), "热血");
}

TEST(SearchRequest, AFailedConnectionShowsOneAlertAndRemovesTheBusyBox) {
  auto app = searchtest::launchFull();
  // Nothing listens on the discard port of loopback.
  foundation::UserDefaults::standard().setString("siteRoot", "http://127.0.0.1:9/");
  Results r("海贼", false);
  // The loop has not run since the search was sent, so the failure cannot have been handled yet
  // and the box must still be up.
  EXPECT_TRUE(r.busy());
  ASSERT_TRUE(pumpUntil([&] { return r.settled(); }));
  EXPECT_EQ(searchtest::alertMessage(), "搜索失败，请确认网络是否已连接!");
  EXPECT_EQ(ui::AlertView::queuedCount(), 0u) << "exactly one alert";
  EXPECT_EQ(r.rows(), 0);
  driver().advance(5);
  EXPECT_FALSE(r.busy());
}

TEST(SearchRequest, GoingBackWhileTheReplyIsParsedLeavesTheResultToNobody) {
  auto app = searchtest::launchFull();
  // The engine does one job at a time: a page fetched first and held on its
  // worker holds the search reply's parse back until the screen is gone.
  testsupport::WorkerHold hold;
  // The hold has to be in place before the fetch that is meant to run into it.
  hold.holdAt(apptest::engineReplyFor("top/"));
  GrabbleData::sharedGrabbleData()->getDataOfComicTop();
  std::atomic<bool> parsed{false};
  int token = 0;
  // The test's own observer tells when the parse has ended, since by then no screen is left to
  // show it. It refers to the local flag and so must be removed before the test returns.
  foundation::NotificationCenter::defaultCenter().addObserver(
      &token, SearchResultController::kReplyName, [&parsed](const foundation::Notification&) { parsed = true; });

  // Results keeps the screen alive, so the inner block has to end before the weak pointer can show
  // whether anything else still holds it.
  std::weak_ptr<SearchResultController> weak;
  {
    Results r(site().catalog().comics.at(10).title, false);
    weak = r.screen;
    // settled() would not do here: with the parse held back there are neither rows nor an alert.
    ASSERT_TRUE(pumpUntil([&] { return !r.busy(); })) << "the reply is in and handed to the parse";
    EXPECT_FALSE(parsed.load());
    driver().tapView(r.screen->backButton());
    driver().advance(0.5);
  }
  EXPECT_FALSE(app->searchResultController());
  EXPECT_TRUE(weak.expired()) << "popped and let go of";
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return parsed.load(); }, 10));
  // The condition is never true, so this runs for its whole time and gives a late alert the chance
  // to appear.
  pumpUntil([] { return false; }, 0.5);
  // Removed before the count below, so that zero means the screen left no observer behind either.
  foundation::NotificationCenter::defaultCenter().removeObserver(&token);
  EXPECT_EQ(searchtest::alertMessage(), "");
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(SearchResultController::kReplyName), 0u);
}

TEST(SearchRequest, ARowOpensTheDetailScreenAndItsBackClearsTheRegistry) {
  auto app = searchtest::launchFull();
  const auto& comic = site().catalog().comics.at(11);
  Results r(comic.title, false);
  ASSERT_TRUE(pumpUntil([&] { return r.settled(); }));
  ASSERT_GT(r.rows(), 0);
  r.screen->didSelectRowAtIndexPath(*r.screen->chapterTabView(), ui::IndexPath::forRow(0, 0));
  auto detail = std::dynamic_pointer_cast<DetailViewController>(app->detailViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(r.screen->navigationController()->topViewController(), detail);
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  EXPECT_EQ(detail->theUrl(), site().catalog().comics.at(site().catalog().search(comic.title).at(0)).detailPath);
  // This clears the registry entry but leaves the detail screen on the stack, which is why it is
  // popped separately below.
  r.screen->detailViewControllerDidEnterBackButton();
  EXPECT_FALSE(app->detailViewController());

  // A row past the detail list opens nothing.
  r.screen->navigationController()->popViewController(ui::Animated::No);
  r.screen->didSelectRowAtIndexPath(*r.screen->chapterTabView(), ui::IndexPath::forRow(999, 0));
  // The entry was already empty before the tap, so a detail screen opened by the bad row would
  // show up here.
  EXPECT_FALSE(app->detailViewController());
}

TEST(SearchRequest, RotationLaysTheListOutAgainWithPortraitRows) {
  auto app = searchtest::launchFull();
  const auto& comic = site().catalog().comics.at(12);
  Results r(comic.title, false);
  ASSERT_TRUE(pumpUntil([&] { return r.settled(); }));
  driver().advance(0.5);  // the push has ended
  driver().turnDevice(ui::DeviceOrientation::LandscapeRight);
  driver().flush();
  EXPECT_EQ(r.screen->chapterTabView()->frame(), (ui::Rect{5, 44, 470, 206}));
  // Asked for after the turn, so the title width is the one laid out for the 470 point wide list.
  auto cell = r.screen->cellForRowAtIndexPath(*r.screen->chapterTabView(), ui::IndexPath::forRow(0, 0));
  EXPECT_NEAR(cell->viewWithTag(SearchResultController::kTitleTag)->frame().width(), 228.17, 0.01);
  EXPECT_EQ(r.screen->heightForRowAtIndexPath(*r.screen->chapterTabView(), {}), 60);
}
