// The daily-update list: today's page from the cache or the site, paging
// back one day per footer tap (kept in the cache), pull-to-refresh, failed
// fetches, the footer's title and the count-limited guide.

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/SearchViewController.h"
#include "Tests/Lists/ListsTestSupport.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::Value;
using testsupport::WorkerHold;

namespace {

// Day 0 is today and higher numbers lie further back. A day or a row beyond the catalog throws
// through at(), so a wrong index ends the test rather than comparing rubbish.
std::size_t dayLength(int day) { return site().catalog().updateDays.at(static_cast<std::size_t>(day)).size(); }

int rows(ComicUpdateView& view) { return view.comicUpdateTab()->numberOfRowsInSection(0); }

// Asks the view itself for the cell, as the table would, instead of looking among the cells on
// screen. A row that is scrolled out of sight can be read too.
std::string rowName(ComicUpdateView& view, int row) {
  auto table = view.comicUpdateTab();
  auto cell = view.cellForRowAtIndexPath(*table, {0, row});
  return cell->contentView()->viewWithTag(ComicUpdateView::kNameLabelTag)->displayedText();
}

// updateDays holds indexes into comics, not names. The row's label runs title and moreName
// together without a separator, so the expected text is joined the same way.
std::string nameOfUpdate(int day, std::size_t i) {
  const auto& c = site().catalog().comics.at(static_cast<std::size_t>(site().catalog().updateDays.at(day).at(i)));
  return c.title + c.moreName;
}

// A missing footer gives -1, so it can't pass for a footer at rest, which gives 0.
int footerSpinners(ComicUpdateView& view) {
  auto footer = view.footerButton();
  return footer ? static_cast<int>(footer->descendantsOfKind<ui::ActivityIndicator>().size()) : -1;
}

// The box is recognised by its exact wording. If the app's text changes, this must change too, or
// the checks that expect no box would pass without looking at anything.
bool hasBusyBox(const ui::View& view) {
  for (const auto& text : liststest::messageTexts(view))
    if (text == "正在更新...") return true;
  return false;
}

// The footer lies below the last row, so it has to be scrolled into view before a tap can reach
// it. A failed ASSERT here leaves just this helper; the calling test goes on and fails at its next
// check.
void tapFooter(ComicUpdateView& view) {
  auto table = view.comicUpdateTab();
  auto footer = view.footerButton();
  ASSERT_TRUE(footer);
  // Scrolling without animation, followed by flush, settles the table first. The tap point is
  // converted afterwards and so matches where the footer has come to rest.
  table->scrollRectToVisible(footer->frame(), ui::Animated::No);
  driver().flush();
  // At its left end, clear of a guide toast in the middle of the screen.
  driver().tap(footer->convertPointToView({20, footer->bounds().height() / 2}, nullptr));
}

// Pulls the list down by distance points and lets go.
void pull(ComicUpdateView& view, double distance) {
  auto table = view.comicUpdateTab();
  // The list must stand at its top, or the drag would scroll rows instead of pulling the header.
  // With the offset at 0, y = 10 in the table's own coordinates is just inside its upper edge.
  table->setContentOffset({0, 0});
  driver().flush();
  const ui::Point top = table->convertPointToView({table->bounds().width() / 2, 10}, nullptr);
  driver().drag(top, {top.x, top.y + distance}, 0.6, 30);
  driver().flush();
}

}  // namespace

// Each fetch is caught by a hold on the engine's reply, so the state between request and answer
// can be checked without racing the worker.
TEST(UpdateList, FetchesTodayThenPagesBackOneDayPerTap) {
  auto app = liststest::launchFull();
  WorkerHold today;
  // The hold has to stand before the tab is selected, because selecting it starts the fetch.
  today.holdAt(apptest::engineReplyFor("comicupdate/"));
  app->appTabBarController()->setSelectedIndex(3);
  driver().flush();
  auto view = app->searchViewController()->comicUpdateView();
  EXPECT_TRUE(hasBusyBox(*view));
  EXPECT_FALSE(view->footerButton()) << "no footer before data";
  ASSERT_TRUE(today.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return !view->updateDatas().isNil(); }));
  liststest::settle(0.7);
  EXPECT_FALSE(hasBusyBox(*view));
  ASSERT_EQ(rows(*view), static_cast<int>(dayLength(0)));
  EXPECT_EQ(rowName(*view, 0), nameOfUpdate(0, 0));
  ASSERT_TRUE(view->refreshTime());
  // rfind with position 0 tests for a prefix: it looks at the start alone, and 0 means found
  // there. What follows the prefix changes with the time and is left open.
  EXPECT_EQ(view->refreshTime()->rfind("更新于:", 0), 0u);
  ASSERT_TRUE(view->footerButton());
  EXPECT_EQ(view->footerButton()->currentTitle(), "点击显示前一天");
  // lastUpdateUrl is an array of one path, that of the next earlier day, which the next footer tap
  // will fetch. Each page that arrives moves it on by one day.
  EXPECT_EQ(view->updateDatas().get("lastUpdateUrl").at(0).stringValue(), "comicupdate/day-1/");

  // In the first round the tap asks for day-1 and leaves day-2 as the next path; in the second it
  // asks for day-2 and leaves day-3.
  for (int day = 1; day <= 2; ++day) {
    SCOPED_TRACE(day);
    // Cleared in each round, so the count of 1 further down belongs to this tap alone.
    site().clearLog();
    WorkerHold earlier;
    earlier.holdAt(apptest::engineReplyFor("comicupdate/day-" + std::to_string(day) + "/"));
    tapFooter(*view);
    EXPECT_EQ(footerSpinners(*view), 1) << "the footer spins while the day comes";
    ASSERT_TRUE(earlier.releaseOnceHeld());
    // The list grows and keeps what it had: for day 2 the expected rows are those of days 0, 1 and
    // 2 together.
    std::size_t expected = 0;
    for (int d = 0; d <= day; ++d) expected += dayLength(d);
    ASSERT_TRUE(pumpUntil([&] { return rows(*view) == static_cast<int>(expected); }));
    EXPECT_EQ(footerSpinners(*view), 0);
    if (day == 1) driver().snapshotToPng(apptest::snapshotPath("update-list-two-days.png"));
    EXPECT_EQ(liststest::requestsTo("/comicupdate/day-" + std::to_string(day) + "/"), 1);
    // The appended day begins after all the rows before it. If today had 5 comics and day 1 had 4,
    // expected would be 9 and row 9 - 4 = 5 would be the first of day 1.
    EXPECT_EQ(rowName(*view, static_cast<int>(expected - dayLength(day))), nameOfUpdate(day, 0))
        << "the earlier day follows below";
    EXPECT_EQ(view->updateDatas().get("lastUpdateUrl").at(0).stringValue(),
              "comicupdate/day-" + std::to_string(day + 1) + "/");
    // The cache is read back through FileManager, not from the view. Name and detail arrays must
    // have grown by the same amount, since one row takes its values from both by index.
    const Value cached = FileManager::sharedFileManager()->getUpdateDataFromeFile();
    EXPECT_EQ(cached.get("ComicName").count(), expected) << "the cache holds every day shown";
    EXPECT_EQ(cached.get("ComicDetailHtml").count(), expected);
  }

  // Coming back on the same day shows the saved days, without a fetch.
  site().clearLog();
  // Emptying the view's data first proves that the rows counted below were loaded again, not left
  // over from the paging.
  view->setUpdateDatas({});
  view->firstGetUpdateData();
  EXPECT_FALSE(hasBusyBox(*view));
  EXPECT_EQ(rows(*view), static_cast<int>(dayLength(0) + dayLength(1) + dayLength(2)));
  // A stray request would need a moment to reach the site, so the zero is counted after a short
  // wait.
  liststest::settle(0.1);
  EXPECT_EQ(liststest::requestsUnder("/comicupdate"), 0);
}

TEST(UpdateList, EarlierDaysCacheIsNotShownAndPullingDownStartsAfresh) {
  auto app = liststest::launchFull([] {
    // The planted cache is complete enough to be shown; its showDate of one day ago is what rules
    // it out.
    ABC::writeToFile(Value::dict({{"ComicName", Value::strings({"昨天的漫画"})},
                                  {"lastUpdateUrl", Value::strings({"comicupdate/day-1/"})},
                                  {"showDate", liststest::showDateDaysAgo(1)}}),
                     "comicUpdateData.plist");
  });
  WorkerHold today;
  today.holdAt(apptest::engineReplyFor("comicupdate/"));
  app->appTabBarController()->setSelectedIndex(3);
  driver().flush();
  auto view = app->searchViewController()->comicUpdateView();
  EXPECT_TRUE(hasBusyBox(*view));
  EXPECT_EQ(rows(*view), 0) << "yesterday's list is not shown meanwhile";
  ASSERT_TRUE(today.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return rows(*view) == static_cast<int>(dayLength(0)); }));
  liststest::settle(0.7);
  tapFooter(*view);
  ASSERT_TRUE(pumpUntil([&] { return rows(*view) == static_cast<int>(dayLength(0) + dayLength(1)); }));
  driver().advance(1);

  // A short pull does nothing.
  site().clearLog();
  // 60 points stay under the distance that starts a refresh and the 300 used below go over it. A
  // changed threshold has to stay between the two.
  pull(*view, 60);
  driver().advance(1);
  EXPECT_EQ(liststest::requestsUnder("/comicupdate"), 0);

  // A long one refreshes: today's page alone again, and a new date line.
  view->finishedRefreshOffHeaderDrag(foundation::Date{0});
  const std::string oldLine = *view->refreshTime();
  WorkerHold refetch;
  refetch.holdAt(apptest::engineReplyFor("comicupdate/"));
  pull(*view, 300);
  // The inset of 60 makes room for the header above the first row for as long as the reply is
  // held; it is back to 0 once the refresh has ended.
  EXPECT_EQ(view->comicUpdateTab()->contentInset().top, 60) << "the header stays in view while fetching";
  driver().snapshotToPng(apptest::snapshotPath("update-list-refreshing.png"));
  ASSERT_TRUE(refetch.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return rows(*view) == static_cast<int>(dayLength(0)); }));
  // The log was last cleared before the short pull, so this one request is the total for both
  // pulls.
  EXPECT_EQ(liststest::requestsTo("/comicupdate/"), 1);
  EXPECT_FALSE(hasBusyBox(*view)) << "a pull shows no busy box";
  ASSERT_TRUE(view->refreshTime());
  EXPECT_NE(*view->refreshTime(), oldLine);
  // Cuts off the label to leave the bare date text that isNewDayForShowDate reads. size() counts
  // bytes, as substr does, so the Chinese characters don't upset the cut.
  const std::string stamp = view->refreshTime()->substr(std::string("更新于:").size());
  EXPECT_FALSE(FileManager::isNewDayForShowDate(stamp, foundation::Date::now())) << stamp;
  driver().advance(1);
  EXPECT_EQ(view->comicUpdateTab()->contentInset().top, 0);
  // A refresh replaces the cache instead of adding to it: two days were stored before, and today's
  // alone remains.
  EXPECT_EQ(FileManager::sharedFileManager()->getUpdateDataFromeFile().get("ComicName").count(), dayLength(0));
}

TEST(UpdateList, FailedFetchesLeaveListCacheAndFooterAsTheyWere) {
  auto app = liststest::launchFull();
  auto view = liststest::openRankingTab(*app)->comicUpdateView();
  // Both are taken before the fault is set and serve as the yardstick after each of the two
  // failures.
  const Value shown = view->updateDatas();
  const Value cached = FileManager::sharedFileManager()->getUpdateDataFromeFile();
  demosite::Fault down;
  down.status = 500;
  // The pattern covers today's page as well as the earlier days, so the footer tap and the pull
  // both run into the 500.
  site().setFault("comicupdate/*", down);

  WorkerHold earlier;  // the spinner shows while the failure is on its way
  // The held path is read from the data on show, so it is exactly the one the footer will ask for.
  earlier.holdAt(apptest::engineReplyFor(shown.get("lastUpdateUrl").at(0).stringValue()));
  tapFooter(*view);
  EXPECT_EQ(footerSpinners(*view), 1);
  ASSERT_TRUE(earlier.releaseOnceHeld());
  // The rows don't change on a failure, so the spinner's end is what tells that the reply has been
  // dealt with.
  ASSERT_TRUE(pumpUntil([&] { return footerSpinners(*view) == 0; }));
  EXPECT_EQ(view->updateDatas(), shown);
  EXPECT_EQ(FileManager::sharedFileManager()->getUpdateDataFromeFile(), cached);
  EXPECT_EQ(view->footerButton()->currentTitle(), "点击显示前一天");

  // The engine may report the network failure once per run; out of the way.
  ui::AlertView::dismissAllForTesting();
  driver().advance(1);
  WorkerHold today;
  today.holdAt(apptest::engineReplyFor("comicupdate/"));
  pull(*view, 300);
  EXPECT_EQ(view->comicUpdateTab()->contentInset().top, 60);
  ASSERT_TRUE(today.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return view->comicUpdateTab()->contentInset().top == 0; }))
      << "the failed reply ends the refresh";
  EXPECT_EQ(view->updateDatas(), shown);
  EXPECT_EQ(FileManager::sharedFileManager()->getUpdateDataFromeFile(), cached);
  // The site is shared with the other tests of this program; a fault left in place would hit them
  // as well.
  site().clearFaults();
}

TEST(UpdateList, AppendingExtendsOnlyTheArraysADayHas) {
  // Today's cache lacks one array; the appended day lacks nothing.
  auto app = liststest::launchFull([] {
    // The array left out is ComicMoreName. The showDate of today makes the app accept this cache,
    // and its path makes the next footer tap fetch day 1.
    ABC::writeToFile(Value::dict({{"ComicName", Value::strings({"今天的漫画"})},
                                  {"ComicImg", Value::strings({"pic/none.jpg"})},
                                  {"ComicDetailHtml", Value::strings({"manhua/none/"})},
                                  {"lastUpdateUrl", Value::strings({"comicupdate/day-1/"})},
                                  {"showDate", liststest::showDateDaysAgo(0)}}),
                     "comicUpdateData.plist");
  });
  auto view = liststest::openRankingTab(*app)->comicUpdateView();
  ASSERT_EQ(rows(*view), 1);
  EXPECT_EQ(rowName(*view, 0), "今天的漫画");
  tapFooter(*view);
  const std::size_t total = 1 + dayLength(1);
  ASSERT_TRUE(pumpUntil([&] { return rows(*view) == static_cast<int>(total); }));
  const Value& data = view->updateDatas();
  EXPECT_EQ(data.get("ComicImg").count(), total);
  // The missing array is not padded for the row that was there already, so it ends up one entry
  // shorter than ComicName.
  EXPECT_EQ(data.get("ComicMoreName").count(), dayLength(1)) << "a copy of the day's array";
  // The arrays are out of step now; rows are drawn by index, within bounds.
  const auto& firstOfDay = site().catalog().comics.at(static_cast<std::size_t>(site().catalog().updateDays.at(1).at(0)));
  const auto& lastOfDay = site().catalog().comics.at(static_cast<std::size_t>(site().catalog().updateDays.at(1).back()));
  // Row 0 pairs the cached title with the day's first moreName. With 4 comics in the day, total is
  // 5 and ComicMoreName has indexes 0 to 3, so row 4 finds no entry and shows its title alone.
  EXPECT_EQ(rowName(*view, 0), "今天的漫画" + firstOfDay.moreName);
  EXPECT_EQ(rowName(*view, static_cast<int>(total - 1)), lastOfDay.title) << "no second line left for the last row";
  // Unlike the comic arrays, this one is replaced on appending; a second entry would leave the old
  // path at index 0, where it is read.
  EXPECT_EQ(data.get("lastUpdateUrl"), Value::strings({"comicupdate/day-2/"}));
  EXPECT_EQ(FileManager::sharedFileManager()->getUpdateDataFromeFile().get("ComicName").count(), total);
}

TEST(UpdateList, FooterTitleNamesTheDayWhenThePathHasOne) {
  struct Case {
    Value lastUpdateUrl;
    const char* title;
  };
  // The two paths that earn a date have three parts between slashes, a leading slash counting as
  // an empty first part, and a last part with a single dot; the text before the dot is shown. Two
  // or four parts, a second dot or no dot give the plain title. The last three entries check that
  // an empty array, a null value and a bare string are accepted as well.
  const Case cases[] = {
      {Value::strings({"comicupdate/list/2012-10-01.html"}), "点击显示前一天 (2012-10-01)"},
      {Value::strings({"/comicupdate/20121001.htm"}), "点击显示前一天 (20121001)"},
      {Value::strings({"comicupdate/day-1/"}), "点击显示前一天"},
      {Value::strings({"comicupdate/2012-10-01.html"}), "点击显示前一天"},
      {Value::strings({"a/b/c/2012-10-01.html"}), "点击显示前一天"},
      {Value::strings({"a/b/2012.10.01.html"}), "点击显示前一天"},
      {Value::strings({"a/b/20121001"}), "点击显示前一天"},
      {Value::strings({}), "点击显示前一天"},
      {Value(), "点击显示前一天"},
      {Value("a/b/c.html"), "点击显示前一天"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastUpdateUrl.description());
    EXPECT_EQ(ComicUpdateView::footerTitle(c.lastUpdateUrl), c.title);
  }
}

TEST(UpdateList, FooterWithoutAnEarlierDayDoesNothing) {
  auto app = liststest::launchFull([] {
    ABC::writeToFile(Value::dict({{"ComicName", Value::strings({"今天的漫画"})},
                                  {"lastUpdateUrl", Value::strings({""})},
                                  {"showDate", liststest::showDateDaysAgo(0)}}),
                     "comicUpdateData.plist");
  });
  auto view = liststest::openRankingTab(*app)->comicUpdateView();
  site().clearLog();
  tapFooter(*view);
  EXPECT_EQ(footerSpinners(*view), 0);
  // Leaves time for a wrongly sent request to show up in the log before it is counted.
  liststest::settle(0.1);
  EXPECT_EQ(liststest::requestsUnder("/comicupdate"), 0);
  EXPECT_EQ(rows(*view), 1);
}

TEST(UpdateList, GuideShowsWhileItsCounterIsBelowThree) {
  auto app = liststest::launchFull([] {
    ABC::writeToFile(Value::dict({{"ComicName", Value::strings({"今天的漫画"})},
                                  {"showDate", liststest::showDateDaysAgo(0)}}),
                     "comicUpdateData.plist");
  });
  auto& defaults = foundation::UserDefaults::standard();
  auto screen = app->searchViewController();
  // The view must not have been loaded yet: loading it makes the first request for the list and so
  // already uses up one showing of the guide.
  ASSERT_FALSE(screen->isViewLoaded());
  screen->view();  // built without appearing: one request to show the list
  auto view = screen->comicUpdateView();
  // Counts the guides on screen at this moment. They pile up, one for each showing, and stay
  // countable together because the driver's clock isn't moved on between the calls.
  auto guides = [&] {
    int n = 0;
    for (const auto& text : liststest::messageTexts(*view))
      if (text == "向下滑动列表可获取最新更新噢!") ++n;
    return n;
  };
  EXPECT_EQ(guides(), 1);
  // Loading the view was call 1. Calls 2 and 3 raise the count and the stored counter to 3; calls
  // 4 and 5 find the counter at its limit and add nothing.
  for (int call = 2; call <= 5; ++call) view->firstGetUpdateData();
  EXPECT_EQ(guides(), 3);
  EXPECT_EQ(defaults.objectForKey("ComicUpdateViewGuideTimes").intValue(), 3);
  driver().advance(4.1);
  EXPECT_EQ(guides(), 0) << "each lasts 3.5 s";
}
