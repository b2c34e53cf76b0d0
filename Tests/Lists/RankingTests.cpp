// The ranking list and the tab that holds it with the daily-update list:
// the once-a-day cache of the ranking, failed fetches, the flips between the
// lists, layout of the shown list only, and the background picture.

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/TabBarController.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/SearchViewController.h"
#include "Tests/Lists/ListsTestSupport.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::Value;
using testsupport::WorkerHold;

namespace {

// Has to stay equal to the index openRankingTab selects, since the tests leave this tab and come
// back to it by this number.
constexpr int kRankingTab = 3;

std::shared_ptr<SearchViewController> openTab(AppDelegate& app) { return liststest::openRankingTab(app); }

std::string rowText(ui::TableView& table, int row, int tag) {
  auto cell = table.dataSource()->cellForRowAtIndexPath(table, {0, row});
  auto v = cell ? cell->contentView()->viewWithTag(tag) : nullptr;
  return v ? v->displayedText() : "<none>";
}

// Compares the whole text, so another toast in the same view does not count as busy.
bool hasBusyBox(const ui::View& view) {
  for (const auto& text : liststest::messageTexts(view))
    if (text == "正在更新...") return true;
  return false;
}

// The lists run in parallel, one element per row: element 0 of ComicName and ComicMoreName
// together give the row text "缓存漫画第9话". Call it from launchFull's prepare step, as the caches are
// emptied just before that.
void writeTopCache(const std::string& showDate) {
  ABC::writeToFile(Value::dict({{"ComicName", Value::strings({"缓存漫画"})},
                                {"ComicMoreName", Value::strings({"第9话"})},
                                {"ComicImg", Value::strings({"pic/none.jpg"})},
                                {"ComicDetailHtml", Value::strings({"manhua/none/"})},
                                {"showDate", showDate}}),
                   "comicTopData.plist");
}

}  // namespace

TEST(Ranking, FlipFetchesTheRankingOnceADay) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  auto top = screen->comicTopView();
  EXPECT_FALSE(top->superview()) << "the ranking list waits until it is shown";
  EXPECT_EQ(top->refreshLabel()->text(), "上次没有更新");
  // Drops the requests of the launch and the tab's first load, so the count of 1 further down
  // belongs to the flip alone.
  site().clearLog();
  WorkerHold hold;  // the list is on its way while the flip is looked at
  hold.holdAt(apptest::engineReplyFor("top/"));

  driver().tapView(screen->comicUpdateView()->updateBtn());
  EXPECT_FALSE(screen->isShowUpdateView());
  EXPECT_EQ(top->superview(), screen->view());
  EXPECT_EQ(screen->comicUpdateView()->superview(), screen->view()) << "the update list stays beneath";
  ASSERT_TRUE(screen->view()->presentationIfAny());
  EXPECT_EQ(screen->view()->presentationIfAny()->transitionType, ui::TransitionType::FlipFromRight);
  EXPECT_TRUE(hasBusyBox(*top));
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return !top->topDatas().isNil(); }));
  EXPECT_FALSE(hasBusyBox(*top));

  const auto& catalog = site().catalog();
  auto table = top->comicTopTab();
  ASSERT_EQ(table->numberOfRowsInSection(0), static_cast<int>(catalog.ranking.size()));
  const int last = static_cast<int>(catalog.ranking.size()) - 1;
  for (int row : {0, last}) {
    // The ranking holds indexes into comics, in rank order: row 0 shows comics[ranking[0]] with
    // rank 1. First and last row together catch a shifted or shortened list.
    const auto& comic = catalog.comics[static_cast<std::size_t>(catalog.ranking[static_cast<std::size_t>(row)])];
    EXPECT_EQ(rowText(*table, row, ComicTopView::kRankLabelTag), std::to_string(row + 1));
    EXPECT_EQ(rowText(*table, row, ComicTopView::kNameLabelTag), comic.title + comic.moreName);
  }
  driver().advance(1.5);  // the flip and the covers
  driver().snapshotToPng(apptest::snapshotPath("ranking-list.png"));
  const std::string label = top->refreshLabel()->text();
  // Only the fixed start and end of the label are checked here, as the time between them is made
  // during the run. The exact text is compared later, against the date read back from the cache.
  EXPECT_EQ(label.rfind("更新于:", 0), 0u) << label;
  EXPECT_NE(label.find("(每天自动更新)"), std::string::npos) << label;
  const Value cached = FileManager::sharedFileManager()->getTopDataFromeFile();
  EXPECT_EQ(cached.get("ComicName"), top->topDatas().get("ComicName"));
  EXPECT_FALSE(FileManager::isNewDayForShowDate(cached.get("showDate").stringValue(), foundation::Date::now()));
  EXPECT_EQ(liststest::requestsTo("/top/"), 1);

  // Back and forth on the same day: the cached rows, no fetch.
  driver().tapView(top->updateBtn());
  EXPECT_TRUE(screen->isShowUpdateView());
  EXPECT_FALSE(top->superview());
  EXPECT_EQ(screen->view()->presentationIfAny()->transitionType, ui::TransitionType::FlipFromLeft);
  // Lets the flip end before the next tap, which needs the button of the list just shown.
  driver().advance(1.1);
  driver().tapView(screen->comicUpdateView()->updateBtn());
  driver().advance(1.1);
  EXPECT_FALSE(hasBusyBox(*top));
  EXPECT_EQ(liststest::requestsTo("/top/"), 1);
  EXPECT_EQ(top->refreshLabel()->text(), "更新于:" + cached.get("showDate").stringValue() + "(每天自动更新)");
  EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int>(catalog.ranking.size()));
}

TEST(Ranking, CacheCountsByMonthAndDayOnly) {
  struct Case {
    std::string showDate;
    bool fetches;
  };
  // 31 days back can land on the same day number, as 14 January does on 14 December, so comparing
  // days without months would not pass. A date that cannot be read counts as an earlier day and
  // leads to a fetch.
  const Case cases[] = {
      // No year is kept: the same month and day of any year is today.
      {liststest::showDateDaysAgo(0), false},
      {liststest::showDateDaysAgo(1), true},
      {liststest::showDateDaysAgo(31), true},
      {"garbage", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showDate);
    auto app = liststest::launchFull([&] { writeTopCache(c.showDate); });
    auto screen = openTab(*app);
    auto top = screen->comicTopView();
    site().clearLog();
    WorkerHold hold;
    hold.holdAt(apptest::engineReplyFor("top/"));
    // Called directly, without the flip, so that the cache decision is tested apart from the
    // transition.
    top->getTopData();
    if (!c.fetches) {
      EXPECT_FALSE(hasBusyBox(*top));
      EXPECT_EQ(top->topDatas().get("ComicName"), Value::strings({"缓存漫画"}));
      EXPECT_EQ(rowText(*top->comicTopTab(), 0, ComicTopView::kNameLabelTag), "缓存漫画第9话");
      EXPECT_EQ(top->refreshLabel()->text(), "更新于:" + c.showDate + "(每天自动更新)");
      // The absence of a request shows only after time has passed, so a virtual second goes by
      // before the log is read.
      driver().advance(1);
      EXPECT_EQ(liststest::requestsTo("/top/"), 0);
      continue;
    }
    EXPECT_TRUE(hasBusyBox(*top));
    EXPECT_TRUE(top->topDatas().isNil()) << "an earlier day's cache is not shown";
    EXPECT_EQ(top->comicTopTab()->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(hold.releaseOnceHeld());
    ASSERT_TRUE(pumpUntil([&] { return !top->topDatas().isNil(); }));
    EXPECT_EQ(top->comicTopTab()->numberOfRowsInSection(0), static_cast<int>(site().catalog().ranking.size()));
    const Value cached = FileManager::sharedFileManager()->getTopDataFromeFile();
    // Together with the names compared next, this shows that the fetched ranking replaced the
    // file, date and rows alike.
    EXPECT_NE(cached.get("showDate").stringValue(), c.showDate) << "the cache is rewritten";
    EXPECT_EQ(cached.get("ComicName"), top->topDatas().get("ComicName"));
  }
}

TEST(Ranking, FailedFetchLeavesTheListEmptyAndTriesAgainNextTime) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  auto top = screen->comicTopView();
  demosite::Fault down;
  down.status = 500;
  // Faults and held replies name the page without a leading slash, "top/", while the request log
  // has "/top/".
  site().setFault("top/", down);
  top->getTopData();
  EXPECT_TRUE(hasBusyBox(*top));
  // The end of a failed fetch shows only in the busy box going away; topDatas stays nil, so
  // waiting on it would run into the timeout.
  ASSERT_TRUE(pumpUntil([&] { return !hasBusyBox(*top); }));
  EXPECT_TRUE(top->topDatas().isNil());
  EXPECT_EQ(top->comicTopTab()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(top->refreshLabel()->text(), "上次没有更新");
  // The missing file is what makes the next call fetch: a failure saved under today's date would
  // block the ranking until tomorrow.
  EXPECT_FALSE(ABC::fileExistsWithName("comicTopData.plist"));

  site().clearFaults();
  top->getTopData();
  EXPECT_TRUE(hasBusyBox(*top)) << "still no cache: the next showing fetches again";
  ASSERT_TRUE(pumpUntil([&] { return !top->topDatas().isNil(); }));
}

TEST(Ranking, RowOpensTheDetailScreenThroughTheTab) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  auto top = screen->comicTopView();
  driver().tapView(screen->comicUpdateView()->updateBtn());
  ASSERT_TRUE(pumpUntil([&] { return !top->topDatas().isNil(); }));
  driver().advance(1.1);
  // Row 2 is the third place, so the detail screen is compared with comics[ranking[2]] and not
  // with comics[2].
  liststest::tapRow(*top->comicTopTab(), 2);
  // The cast gives null if another kind of screen is on top, and the ASSERT then stops the test
  // before detail is used.
  auto detail = std::dynamic_pointer_cast<DetailViewController>(screen->navigationController()->topViewController());
  ASSERT_TRUE(detail);
  const auto& catalog = site().catalog();
  const auto& comic = catalog.comics[static_cast<std::size_t>(catalog.ranking[2])];
  EXPECT_EQ(detail->theUrl(), comic.detailPath);
  EXPECT_EQ(detail->imgUrl(), comic.coverPath);
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  EXPECT_EQ(app->detailViewController(), std::static_pointer_cast<ui::ViewController>(detail));
  // The list is cast to its delegate base first, so both sides are addresses of the same base
  // part.
  EXPECT_EQ(detail->delegate().lock().get(), static_cast<DetailViewControllerDelegate*>(top.get()));
  // Stands in for the back button by calling the delegate method itself; the app must then let go
  // of its detail screen.
  top->detailViewControllerDidEnterBackButton();
  EXPECT_FALSE(app->detailViewController());
}

TEST(RankingTab, OnlyTheShownListIsLaidOut) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  auto top = screen->comicTopView();
  auto updates = screen->comicUpdateView();
  EXPECT_EQ(updates->frame(), (ui::Rect{0, 0, 320, 460}));
  driver().tapView(updates->updateBtn());
  driver().advance(1.1);
  EXPECT_EQ(top->frame(), (ui::Rect{0, 0, 320, 460}));

  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(top->frame(), (ui::Rect{0, 0, 480, 300}));
  EXPECT_EQ(top->headerView()->frame(), (ui::Rect{0, 0, 480, 44}));
  // The table begins right under the 44 point header and ends at 44 + 206 = 250 of the 300 points.
  EXPECT_EQ(top->comicTopTab()->frame(), (ui::Rect{0, 44, 480, 206}));
  EXPECT_EQ(updates->frame(), (ui::Rect{0, 0, 320, 460})) << "the hidden list waits";
  EXPECT_EQ(updates->headerView()->frame().width(), 320);

  // Flipping back lays the update list out for landscape before the flip.
  driver().tapView(top->updateBtn());
  EXPECT_EQ(updates->frame(), (ui::Rect{0, 0, 480, 300}));
  EXPECT_EQ(updates->headerView()->frame(), (ui::Rect{0, 0, 480, 44}));
  EXPECT_EQ(updates->comicUpdateTab()->frame(), (ui::Rect{0, 44, 480, 201}));
  // No time is advanced after the tap, so the landscape frames above were already in place while
  // the flip was still under way.
  EXPECT_TRUE(screen->view()->hasRunningAnimations() || screen->view()->presentationIfAny()->transitionActive);
  driver().turnDevice(ui::DeviceOrientation::Portrait);
}

TEST(RankingTab, ReappearingReloadsOnlyTheUpdateList) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  auto tabs = app->appTabBarController();
  // Each switch is flushed on its own, so the screen really disappears before it is selected
  // again.
  auto reappear = [&] {
    tabs->setSelectedIndex(0);
    driver().flush();
    tabs->setSelectedIndex(kRankingTab);
    driver().flush();
  };
  // A cache from an earlier day: coming back fetches the new day's list.
  Value stale = FileManager::sharedFileManager()->getUpdateDataFromeFile();
  // Only the date changes and the rows stay as loaded, so a fetch can come from nothing but the
  // day check.
  stale.set("showDate", liststest::showDateDaysAgo(1));
  ABC::writeToFile(stale, "comicUpdateData.plist");
  site().clearLog();
  WorkerHold hold;
  hold.holdAt(apptest::engineReplyFor("comicupdate/"));
  reappear();
  EXPECT_TRUE(hasBusyBox(*screen->comicUpdateView()));
  ASSERT_TRUE(hold.releaseOnceHeld());
  // Waits on the busy box, since the update list was already loaded by openTab and its data would
  // not mark the end of this fetch.
  ASSERT_TRUE(pumpUntil([&] { return !hasBusyBox(*screen->comicUpdateView()); }));
  EXPECT_EQ(liststest::requestsTo("/comicupdate/"), 1);

  // The ranking list shown: nothing reloads.
  driver().tapView(screen->comicUpdateView()->updateBtn());
  ASSERT_TRUE(pumpUntil([&] { return !screen->comicTopView()->topDatas().isNil(); }));
  // Made stale once more after the fetch above: with today's cache, a reload would send no request
  // and the zero counts would prove nothing.
  ABC::writeToFile(stale, "comicUpdateData.plist");
  site().clearLog();
  reappear();
  driver().advance(1);
  // The prefix has no closing slash, so further pages whose path begins this way are counted as
  // well.
  EXPECT_EQ(liststest::requestsUnder("/comicupdate"), 0);
  EXPECT_EQ(liststest::requestsUnder("/top"), 0);
  EXPECT_FALSE(hasBusyBox(*screen->comicUpdateView()));
}

TEST(RankingTab, BackgroundPictureReachesBothLists) {
  auto app = liststest::launchFull();
  auto screen = openTab(*app);
  app->setBgImgWithTag(4);
  // Without this check two null pictures would compare equal below and the test would pass with no
  // background at all.
  ASSERT_TRUE(app->backgroundImg());
  EXPECT_EQ(screen->comicUpdateView()->bgView()->image(), app->backgroundImg());
  EXPECT_EQ(screen->comicTopView()->bgView()->image(), app->backgroundImg()) << "the hidden list too";
  // With the update list in front, the screen's own bgView is that list's view, not a third one.
  EXPECT_EQ(screen->bgView(), screen->comicUpdateView()->bgView());
}
