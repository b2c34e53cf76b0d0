/*
 * Brings the app to a known start for the list tests, then drives it through the shared test
 * driver and demo site. launchFull runs the caller's preparation after the caches are emptied and
 * before the launch, so files from writeCollection belong there. The request counters read the
 * site's log, so a test clears that log just before the step it wants to count.
 */
#include "Tests/Lists/ListsTestSupport.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/TabBarController.h"

namespace liststest {

void clearCaches() {
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(foundation::folders::caches(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

std::shared_ptr<AppDelegate> launchFull(const std::function<void()>& prepare) {
  // The site draws a cover on its first request, with the same text shaper
  // the window draws with; drawn here first, the two never run side by side.
  static const bool coversDrawn = [] {
    // Part of a function-local static's initialiser: the first launch in the process draws the
    // covers, later launches skip the loop.
    for (const auto& comic : apptest::site().catalog().comics) apptest::site().contentFor(comic.coverPath);
    return true;
  }();
  (void)coversDrawn;
  apptest::resetWorld();
  clearCaches();
  if (prepare) prepare();
  foundation::UserDefaults::standard().setInteger("myFlag", 11);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  apptest::driver().flush();
  return app;
}

foundation::Value entryOfComic(int i) {
  // A negative i becomes a huge index, so at() throws for it as it does past the catalogue's end.
  const auto& comic = apptest::site().catalog().comics.at(static_cast<std::size_t>(i));
  return foundation::Value::dict({{"url", comic.detailPath}, {"label", comic.title}, {"imgUrl", comic.coverPath}});
}

void writeCollection(int count) {
  foundation::Array entries;
  for (int i = 0; i < count; ++i) entries.push_back(entryOfComic(i));
  ABC::writeToFile(foundation::Value(entries), "collectionData.plist");
}

std::shared_ptr<SearchViewController> openRankingTab(AppDelegate& app) {
  app.appTabBarController()->setSelectedIndex(3);
  apptest::driver().flush();
  auto screen = app.searchViewController();
  // EXPECT, because ASSERT cannot be used in a function that returns a value: a failed load is
  // recorded and the screen is still returned.
  EXPECT_TRUE(apptest::pumpUntil([&] { return !screen->comicUpdateView()->updateDatas().isNil(); }));
  settle();
  return screen;
}

ui::Point rowCentre(ui::TableView& table, int row) {
  const ui::Rect rect = table.rectForRowAtIndexPath({0, row});
  return table.convertPointToView(rect.center(), nullptr);
}

void tapRow(ui::TableView& table, int row) {
  // Scrolled without animation and flushed, so the centre is measured where the row comes to rest.
  table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::None, ui::Animated::No);
  apptest::driver().flush();
  apptest::driver().tap(rowCentre(table, row));
  apptest::driver().flush();
}

void settle(double realSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  // Real time ends the loop: at a full 0.01 s a turn, the default 0.3 s gives about 30 turns, some
  // 1.5 virtual seconds.
  while (std::chrono::steady_clock::now() < end) {
    foundation::RunLoop::main().runUntil([] { return false; }, 0.01);
    apptest::driver().advance(0.05);
  }
}

int requestsTo(const std::string& path) {
  int n = 0;
  for (const auto& r : apptest::site().requests())
    if (r.path == path) ++n;
  return n;
}

// Matches at position 0 only: "/top" counts "/top/" but not "/a/top/".
int requestsUnder(const std::string& prefix) {
  int n = 0;
  for (const auto& r : apptest::site().requests())
    if (r.path.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::string showDateDaysAgo(int days) {
  const auto now = foundation::Date::now();
  return foundation::formatDate(foundation::Date{now.secondsSince2001 - days * 86400.0}, "MM-dd HH:mm:ss");
}

std::vector<std::string> messageTexts(const ui::View& view) {
  std::vector<std::string> texts;
  for (auto& box : view.subviewsOfKind<MyAlertView>()) texts.push_back(box->label()->text());
  return texts;
}

}  // namespace liststest
