// The screen tour: every screen of the program in each state that shows
// something different, on a phone and a tablet, upright and turned, opened
// headless through the test driver against the demo site. On each the eye's
// checks run (see ScreenCheck.h) and a snapshot is written into the build
// folder (tour/NAME.png), so the whole tour can be looked through at once.
//
// One row of kScreens per screen and state; a new screen joins the tour with
// one row.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/SearchBar.h"
#include "Platform/UIKit/TabBarController.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/Detail/BriefView.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/More/MoreViewControler.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Reader/PageNavView.h"
#include "Src/Shell/CoverView.h"
#include "Src/Shell/SetViewController.h"
#include "Src/Shell/TabRootScreen.h"
#include "Src/Tabs/BookShowController.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Src/Tabs/CategoryListController.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Src/Tabs/ComicTopView.h"
#include "Src/Tabs/ComicUpdateView.h"
#include "Src/Tabs/MyNavView.h"
#include "Src/Tabs/SearchResultController.h"
#include "Src/Tabs/SearchViewController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Tour/ScreenCheck.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using tour::Placed;

namespace {

// The comics the collection holds; the first is the one opened and read.
constexpr int kCollected[] = {3, 4, 5};

// One device and orientation the tour runs in. The name ends up in the test name and in the
// picture's file name, so it must be unique and hold only letters, digits and underscores.
struct Variant {
  const char* name;
  bool pad;
  bool landscape;
};
// The test's second parameter is an index into this table, so a variant added here multiplies the
// whole tour.
constexpr Variant kVariants[] = {
    {"phone_portrait", false, false},
    {"phone_landscape", false, true},
    {"pad_portrait", true, false},
    {"pad_landscape", true, true},
};

// The program as one row of the tour sees it.
struct Tour {
  // Empty in the launch row until its open step makes the delegate; the other rows find it filled
  // in.
  std::shared_ptr<AppDelegate> app;
  bool pad = false;
  bool landscape = false;
  // The defaults hold only until the test reads the real screen bounds, after any turn of the
  // device and before open runs. The frames below follow from these two.
  double W = 320, H = 480;  // the screen, in window points
  // With the 20 points of the status bar above it, the header ends at 64 on a phone and at 70 on a
  // tablet.
  double header() const { return pad ? 50 : 44; }
  double banner() const { return pad ? 90 : 50; }
  // A title bar under the status bar, across the screen.
  ui::Rect headerFrame() const { return {0, 20, W, header()}; }
  // The shared banner at the foot of the screen, across it (its ad is
  // centred within).
  ui::Rect bannerFrame() const { return {0, H - banner(), W, banner()}; }
};

enum class StatusBar { Shown, Hidden };

// The test uses the callbacks in the order pictures, open, placed. Rows are written as positional
// aggregates, so a new field belongs at the end with a default, as statusBar has.
struct Row {
  // Screen and state together name the case: joined by slashes for knownFailures, by underscores
  // for the test and its picture. The pair must therefore be unique. The screen name "launch" is
  // also compared in the test, which then leaves starting the program to the row.
  const char* screen;
  const char* state;
  // What the site draws before the window draws anything (the two share the
  // text shaper): the pictures this screen asks for, or none.
  std::vector<std::string> (*pictures)();
  // Brings a launched program (or, for the launch itself, none) to the
  // state; false when it could not (the reason is reported).
  std::function<bool(Tour&)> open;
  // The views whose frame in the window the layout fixes.
  std::function<std::vector<Placed>(Tour&)> placed;
  // Shown adds a placement check for the bar at the top 20 points; Hidden turns a visible bar into
  // a finding.
  StatusBar statusBar = StatusBar::Shown;
};

// ---- getting around ----------------------------------------------------------------------

// Lets virtual time pass with real time for the site's replies beside it.
void settle(double virtualSeconds) {
  // Both clocks move in small alternating steps, so a reply that comes in is met by timers and
  // animations soon after. settle(0.5) makes five steps: 0.5 of virtual time against at most about
  // 0.015 spent in the run loop.
  for (double t = 0; t < virtualSeconds; t += 0.1) {
    // The condition is never true, so the loop is left by the time limit and not by an event.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.003);
    driver().advance(0.1);
  }
  driver().flush();
}

// Gives the pictures the screen asked for the time to come (a list may go
// on asking for the rows it keeps in store, so this does not insist).
bool picturesArrived() {
  // The result is dropped on purpose: running out of time here does not fail the row.
  pumpUntil([] { return ABC::sharedABC()->waitingImageLoadCount() == 0; }, 5);
  settle(0.5);
  // The constant true lets the open steps end in this call or chain it with &&.
  return true;
}

std::shared_ptr<ui::View> visibleText(const std::string& text) { return driver().findViewWithText(text); }

// Reports its own failure, so a caller need only stop on false. ADD_FAILURE does not leave the
// function, hence the explicit return.
bool tapText(const std::string& text) {
  auto v = visibleText(text);
  if (!v) {
    ADD_FAILURE() << "nothing visible shows \"" << text << "\"";
    return false;
  }
  driver().tapView(v);
  driver().flush();
  return true;
}

// Works on section 0 only. The row is scrolled into view first because a row outside the visible
// part may have no cell, and without animation so that its place is final when the tap point is
// worked out.
bool tapRow(ui::TableView& table, int row) {
  const auto ip = ui::IndexPath::forRow(row, 0);
  table.scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::None, ui::Animated::No);
  driver().flush();
  auto cell = table.cellForRowAtIndexPath(ip);
  if (!cell) {
    ADD_FAILURE() << "row " << row << " is not shown";
    return false;
  }
  // The row's rectangle is in the table's own coordinates; converting to a null view gives the
  // window point the driver taps, with the scrolling taken into account.
  driver().tap(table.convertPointToView(table.rectForRowAtIndexPath(ip).center(), nullptr));
  driver().flush();
  return true;
}

// The tabs by index, as the rows below use them: 0 collection, 1 categories, 2 search, 3 updates
// and ranking, 4 more. A title that cannot be found is reported by tapText, and the caller then
// fails on what it waits for.
void selectTab(Tour& t, int index) {
  // Through the tab bar, as a finger would.
  auto tabs = t.app->appTabBarController();
  // The title is read from the controller and not written out here, so renaming a tab does not
  // break the tour; at() throws on an index past the last tab.
  const std::string title = tabs->viewControllers().at(static_cast<std::size_t>(index))->tabBarItem().title;
  tapText(title);
  driver().advance(0.5);
  driver().flush();
}

template <class T>
std::shared_ptr<T> topScreen(Tour& t) {
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(t.app->appTabBarController()->selectedViewController());
  return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

// Gives null for a screen that is not a TabRootScreen, and for a null screen, since the cast of an
// empty pointer is empty too.
std::shared_ptr<ui::View> headerOf(const std::shared_ptr<ui::ViewController>& screen) {
  if (auto root = std::dynamic_pointer_cast<TabRootScreen>(screen)) return root->headerView();
  return nullptr;
}

// ---- opening each screen -----------------------------------------------------------------

bool openCollection(Tour& t) {
  selectTab(t, 0);
  return picturesArrived();
}

// Goes from the collection to the detail screen of its first comic, kCollected[0]. Null means a
// step failed and was reported, so callers just give up. The reader and the detail rows all start
// here.
std::shared_ptr<DetailViewController> openDetail(Tour& t) {
  if (!openCollection(t)) return nullptr;
  auto list = t.app->collectionViewController()->myTableView();
  if (!tapRow(*list, 0)) return nullptr;
  // The delegate holds the screen under a general type; the cast also catches the case where the
  // tap opened nothing.
  auto detail = std::dynamic_pointer_cast<DetailViewController>(t.app->detailViewController());
  if (!detail) {
    ADD_FAILURE() << "the collection's first row opened no detail screen";
    return nullptr;
  }
  driver().advance(0.6);  // the push
  // The push ends by virtual time, but the comic's data comes from the site, so it needs a wait of
  // its own before the chapter table can be used.
  if (!pumpUntil([&] { return !detail->detailDatas().isNil(); })) {
    ADD_FAILURE() << "the detail never came";
    return nullptr;
  }
  ui::AlertView::dismissAllForTesting();  // a one-time guide
  picturesArrived();
  return detail;
}

// Builds on openDetail: ticks the first chapter, downloads it, clears away the messages this
// brings up and taps the chapter's row. The order matters, because the download button acts on the
// ticked chapters and the row is opened for reading after the download.
std::shared_ptr<ContentViewController> openReader(Tour& t) {
  auto detail = openDetail(t);
  if (!detail) return nullptr;
  // A chapter is read once it is downloaded: tick the newest with a click
  // at the centre of its box as drawn, download it.
  auto table = detail->chapterTabView();
  // Row 0 of this table is the comic's brief, so chapters start at row 1: table row 1 is chapter
  // index 0, which is why the selection below is expected to be {0}.
  auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
  auto box = cell ? cell->viewWithTag(DetailViewController::kCheckImageTag) : nullptr;
  if (!box) {
    ADD_FAILURE() << "the first chapter row has no check box";
    return nullptr;
  }
  // The centre is taken in the box's own bounds and converted to the window, so the click tests
  // where the box really lies and not just its handler.
  driver().tap(box->convertPointToView(box->bounds().center(), nullptr));
  driver().flush();
  // Compares the whole selection, so a click that ticked a different chapter, or more than one,
  // stops here and not in a confusing wait for the download.
  if (detail->selectIndexArray() != std::vector<int>{0}) {
    ADD_FAILURE() << "a click on the first chapter's check box did not tick it";
    return nullptr;
  }
  driver().tapView(detail->downloadBtn());
  // The site's first chapter must be the one in the first chapter row; pagesRead prepares the
  // pages of the same one.
  const std::string chapter = site().catalog().comics.at(kCollected[0]).chapters.front().title;
  // Allows far more time than the other waits, as all pages of the chapter have to be fetched.
  if (!pumpUntil([&] { return detail->isDownloadedChapter(chapter); }, 120)) {
    ADD_FAILURE() << "the chapter was not downloaded";
    return nullptr;
  }
  // That the chapter counts as downloaded and that no download thread runs are two separate
  // conditions. This waits for the second, up to 20, and goes on either way.
  pumpUntil([] { return DetailViewController::runningDownloadThreads() == 0; }, 20);
  ui::AlertView::dismissAllForTesting();  // the one-time guide about download sites
  // A MyAlertView is a subview of the detail screen and not a system alert, so it is taken out by
  // hand before the next tap and the picture.
  for (auto& box : detail->view()->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
  if (!tapRow(*table, 1)) return nullptr;
  auto reader = std::dynamic_pointer_cast<ContentViewController>(t.app->contentViewController());
  if (!reader) {
    ADD_FAILURE() << "the first chapter row opened no reader";
    return nullptr;
  }
  driver().advance(0.6);
  // The page view is tested before its image, as it may not exist yet while the reader is being
  // set up.
  if (!pumpUntil([&] { return reader->midImgView() && reader->midImgView()->imageView()->image(); })) {
    ADD_FAILURE() << "the first page never came";
    return nullptr;
  }
  ui::AlertView::dismissAllForTesting();  // the reader's one-time guide
  settle(2.5);                            // the direction hint goes
  return reader;
}

std::vector<Placed> tabHeader(Tour& t, const std::shared_ptr<ui::ViewController>& screen) {
  return {{"header", headerOf(screen), t.headerFrame()}};
}

// Looks the screen up again, because a placed callback is given only the Tour. If it is gone, an
// entry with a null view stands in for it under a name that tells which screen was expected.
std::vector<Placed> detailPlaces(Tour& t) {
  auto detail = std::dynamic_pointer_cast<DetailViewController>(t.app->detailViewController());
  if (!detail) return {{"detail screen", nullptr, {}}};
  return {{"header", detail->headerView(), t.headerFrame()}, {"banner", t.app->bannerView(), t.bannerFrame()}};
}

// With the bars up, the page bar takes exactly the banner's rectangle, on an upright phone {0,
// 430, 320, 50}, so the banner is listed only while they are down.
std::vector<Placed> readerPlaces(Tour& t, bool barsUp) {
  auto reader = std::dynamic_pointer_cast<ContentViewController>(t.app->contentViewController());
  if (!reader) return {{"reader", nullptr, {}}};
  if (!barsUp) return {{"banner", t.app->bannerView(), t.bannerFrame()}};
  return {{"header", reader->headerView(), t.headerFrame()},
          {"page bar", reader->pageNavView(), {0, t.H - t.banner(), t.W, t.banner()}}};
}

// The cover grid's slider page bar: centred, 150 (phone) or 250 (tablet)
// wide, ending at the content bottom (phone) or 7 above it (tablet).
ui::Rect coverGridPageBar(const Tour& t) {
  // On an upright phone of 320 by 480 the content ends at 436 and the bar is {85, 367, 150, 69}.
  // On a tablet of 768 by 1024 it ends at 980 and the bar is {259, 888, 250, 85}, whose foot is at
  // 973.
  const double contentBottom = t.H - 44;
  if (t.pad) return {(t.W - 250) / 2, contentBottom - 7 - 85, 250, 85};
  return {(t.W - 150) / 2, contentBottom - 69, 150, 69};
}

// ---- the pictures of each screen ---------------------------------------------------------

// The covers of the collection, which every tab row may show, and of lists.
std::vector<std::string> coversOf(const std::vector<int>& list, const std::vector<int>& more = {}) {
  // The collection's comics come first and duplicates are kept: coversOf({3, 7}) gives the covers
  // of 3, 4, 5, 3 and 7. An index outside the catalogue throws in at().
  std::vector<int> comics(std::begin(kCollected), std::end(kCollected));
  comics.insert(comics.end(), list.begin(), list.end());
  comics.insert(comics.end(), more.begin(), more.end());
  std::vector<std::string> paths;
  for (int i : comics) paths.push_back(site().catalog().comics.at(static_cast<std::size_t>(i)).coverPath);
  return paths;
}

std::vector<std::string> collectionCovers() { return coversOf({}); }

// The icons are not comics of the catalogue, so their paths are added by hand. The settings row
// uses this list too, as it is reached through the same tab.
std::vector<std::string> iconsOfTheMoreTab() {
  auto paths = coversOf({});
  for (const char* icon : {"blog/icon1.png", "blog/icon2.png", "blog/icon3.png"}) paths.push_back(icon);
  return paths;
}

// Both reader rows pass the collection and the detail screen on their way, hence covers as well as
// pages.
std::vector<std::string> pagesRead() {
  auto paths = coversOf({});
  for (auto& path : site().catalog().comics.at(kCollected[0]).chapters.front().imagePaths()) paths.push_back(path);
  return paths;
}

// Built once on first use, which is when the tests are registered, so nothing in it may need a
// running program; the callbacks run later, inside a test. The test's first parameter is an index
// into this list.
const std::vector<Row>& screens() {
  static const std::vector<Row> rows = {
      {"launch", "loading", nullptr,
       [](Tour& t) {
         // The first start asks the flag page; held back, the cover stays.
         demosite::Fault slow;
         // The delay has to outlast the settle(1) below by far, or the reply would end the state
         // this row wants to show.
         slow.delaySeconds = 30;
         site().setFault("blog/flag.html", slow);
         // The test has just stored this value for every row; without it the start has to ask the
         // flag page. Fault and removal both come before the delegate is made and launched.
         foundation::UserDefaults::standard().removeObject("myFlag");
         t.app = apptest::makeDelegate();
         ui::Application::shared().launch();
         settle(1);
         return t.app->coverView() && visibleText("载入中...") != nullptr;
       },
       [](Tour&) { return std::vector<Placed>{}; }},
      {"collection", "list", collectionCovers, [](Tour& t) { return openCollection(t); },
       [](Tour& t) { return tabHeader(t, t.app->collectionViewController()); }},
      {"collection", "edit", collectionCovers,
       [](Tour& t) {
         if (!openCollection(t)) return false;
         driver().tapView(t.app->collectionViewController()->editOrDeleteBtn());
         driver().flush();
         return true;
       },
       [](Tour& t) { return tabHeader(t, t.app->collectionViewController()); }},
      {"collection", "prompt", collectionCovers,
       [](Tour& t) {
         // The comic read last is offered at the launch: a system alert.
         if (!openCollection(t)) return false;
         const auto& c = site().catalog().comics.at(kCollected[0]);
         // Stored before the call that makes the offer. The keys differ from the collection's own
         // records: the address is under theUrl here and under url there.
         foundation::UserDefaults::standard().setObject(
             "currentReadDetailUrl",
             foundation::Value::dict({{"theUrl", c.detailPath}, {"label", c.title}, {"imgUrl", c.coverPath}}));
         t.app->alertContinueRead();
         driver().advance(0.5);
         return ui::AlertView::visibleAlert() != nullptr;
       },
       [](Tour& t) { return tabHeader(t, t.app->collectionViewController()); }},
      {"category", "list", collectionCovers,
       [](Tour& t) {
         selectTab(t, 1);
         return true;
       },
       [](Tour& t) { return tabHeader(t, t.app->categoryListController()); }},
      {"covergrid", "page", [] { return coversOf(site().catalog().categoryPages.at(2).at(0).comics); },
       [](Tour& t) {
         selectTab(t, 1);
         // Row 2 of the table goes with categoryPages.at(2) in this row's picture list; change the
         // two together.
         if (!tapRow(*t.app->categoryListController()->categoryTableView(), 2)) return false;
         driver().advance(0.6);
         auto grid = std::dynamic_pointer_cast<BookShowController>(t.app->bookShowController());
         // The steps are chained so that the pictures are waited for only once the grid and its
         // page bar exist.
         return grid && pumpUntil([&] { return grid->pageNavView() != nullptr; }) && picturesArrived();
       },
       [](Tour& t) {
         auto grid = std::dynamic_pointer_cast<BookShowController>(t.app->bookShowController());
         if (!grid) return std::vector<Placed>{{"cover grid", nullptr, {}}};
         return std::vector<Placed>{{"header", grid->headerView(), t.headerFrame()},
                                    {"page bar", grid->pageNavView(), coverGridPageBar(t)}};
       }},
      {"ranking", "updates", [] { return coversOf(site().catalog().updateDays.at(0)); },
       [](Tour& t) {
         // The updates and the ranking belong to searchViewController, on tab 3. The search field
         // is on tab 2, under bookStoreSearchController.
         selectTab(t, 3);
         auto tab = t.app->searchViewController();
         return pumpUntil([&] { return !tab->comicUpdateView()->updateDatas().isNil(); }) && picturesArrived();
       },
       [](Tour& t) {
         return std::vector<Placed>{
             {"header", t.app->searchViewController()->comicUpdateView()->headerView(), t.headerFrame()}};
       }},
      {"ranking", "top", [] { return coversOf(site().catalog().ranking, site().catalog().updateDays.at(0)); },
       [](Tour& t) {
         selectTab(t, 3);
         auto tab = t.app->searchViewController();
         // The button tapped next sits on the updates view, so that view must be loaded before the
         // switch.
         if (!pumpUntil([&] { return !tab->comicUpdateView()->updateDatas().isNil(); })) return false;
         driver().tapView(tab->comicUpdateView()->updateBtn());  // its switch to the ranking
         driver().advance(1);
         return pumpUntil([&] { return !tab->comicTopView()->topDatas().isNil(); }) && picturesArrived();
       },
       [](Tour& t) {
         return std::vector<Placed>{
             {"header", t.app->searchViewController()->comicTopView()->headerView(), t.headerFrame()}};
       }},
      {"search", "history", collectionCovers,
       [](Tour& t) {
         selectTab(t, 2);
         return true;
       },
       [](Tour& t) { return tabHeader(t, t.app->bookStoreSearchController()); }},
      {"search", "editing", collectionCovers,
       [](Tour& t) {
         selectTab(t, 2);
         driver().tapView(t.app->bookStoreSearchController()->searchBar()->searchField());
         driver().advance(0.5);
         driver().typeText("月");
         driver().flush();
         // The field must still hold the focus after typing; the allowances for the dimmed screen
         // and the moved search bar describe this state.
         return t.app->bookStoreSearchController()->searchBar()->searchField()->isFirstResponder();
       },
       [](Tour& t) { return tabHeader(t, t.app->bookStoreSearchController()); }},
      {"searchresults", "list", [] { return coversOf(site().catalog().search(site().catalog().comics.at(kCollected[0]).title)); },
       [](Tour& t) {
         selectTab(t, 2);
         const auto& comic = site().catalog().comics.at(kCollected[0]);
         driver().tapView(t.app->bookStoreSearchController()->searchBar()->searchField());
         // The picture list runs the site's search with the same title, so the covers prepared are
         // those of the results listed here.
         driver().typeText(comic.title);
         driver().pressKey(ui::Key::Return);
         driver().advance(0.6);
         auto results = std::dynamic_pointer_cast<SearchResultController>(t.app->searchResultController());
         return results && pumpUntil([&] { return results->chapterTabView()->numberOfRowsInSection(0) > 0; }) &&
                picturesArrived();
       },
       [](Tour& t) {
         auto results = std::dynamic_pointer_cast<SearchResultController>(t.app->searchResultController());
         if (!results) return std::vector<Placed>{{"search results", nullptr, {}}};
         return std::vector<Placed>{{"header", results->headerView(), t.headerFrame()}};
       }},
      {"more", "tab", iconsOfTheMoreTab,
       [](Tour& t) {
         selectTab(t, 4);
         auto tab = t.app->moreViewController();
         return pumpUntil([&] { return tab->moreAppTableView()->numberOfRowsInSection(0) > 0; }) && picturesArrived();
       },
       [](Tour& t) { return tabHeader(t, t.app->moreViewController()); }},
      {"settings", "screen", iconsOfTheMoreTab,
       [](Tour& t) {
         selectTab(t, 4);
         // The row is found by its caption, so a change of that caption has to be repeated here.
         if (!tapText("📱设置  点击此处进行设置")) return false;
         driver().advance(0.6);
         return std::dynamic_pointer_cast<SetViewController>(t.app->setViewController()) != nullptr;
       },
       [](Tour& t) {
         auto settings = std::dynamic_pointer_cast<SetViewController>(t.app->setViewController());
         if (!settings) return std::vector<Placed>{{"settings screen", nullptr, {}}};
         return std::vector<Placed>{{"header", settings->headerView(), t.headerFrame()}};
       }},
      {"detail", "chapters", collectionCovers, [](Tour& t) { return openDetail(t) != nullptr; }, detailPlaces},
      {"detail", "stopmenu", collectionCovers,
       [](Tour& t) {
         auto detail = openDetail(t);
         if (!detail) return false;
         driver().tapView(detail->downloadcancelBtn());
         driver().advance(0.5);
         return ui::ActionSheet::visibleSheet() != nullptr;
       },
       detailPlaces},
      {"detail", "toast", collectionCovers,
       [](Tour& t) {
         auto detail = openDetail(t);
         if (!detail) return false;
         driver().tapView(detail->downloadBtn());  // nothing selected: it says so
         // The test lets another 0.5 pass before the picture is taken, so the toast has to last
         // about 0.8 in all to be seen in it.
         driver().advance(0.3);
         return !detail->view()->subviewsOfKind<MyAlertView>().empty();
       },
       detailPlaces},
      {"detail", "brief", collectionCovers,
       [](Tour& t) {
         auto detail = openDetail(t);
         // Row 0 is the brief; the chapters come after it.
         if (!detail || !tapRow(*detail->chapterTabView(), 0)) return false;
         driver().advance(0.6);
         return detail->briefView() != nullptr;
       },
       detailPlaces},
      {"reader", "barsdown", pagesRead, [](Tour& t) { return openReader(t) != nullptr; },
       [](Tour& t) { return readerPlaces(t, false); }, StatusBar::Hidden},
      {"reader", "barsup", pagesRead,
       [](Tour& t) {
         auto reader = openReader(t);
         if (!reader) return false;
         // On an upright phone this is the point (160, 200), a little above the middle of the
         // page.
         driver().tap({t.W / 2, t.H / 2 - 40});
         driver().advance(1);
         // The bars count as up when the header's top edge is no longer above that of its parent
         // view.
         return reader->headerView()->frame().minY() >= 0;
       },
       [](Tour& t) { return readerPlaces(t, true); }},
  };
  return rows;
}

// ---- what may stand off the window or under another view ---------------------------------

// Alerts, action sheets, toasts and busy boxes lie over the screen on purpose.
bool inOverlay(const ui::View& view) {
  // Starts at the view itself and climbs to the root, so a label or button deep inside an alert is
  // allowed like the alert's own box.
  for (auto v = view.shared_from_this(); v; v = v->superview()) {
    if (std::dynamic_pointer_cast<const MyAlertView>(v)) return true;
    // The overlays of alerts and sheets are known by a part of their kind's name and not by type;
    // renaming those classes would end the allowance without a compile error.
    const std::string kind = tour::kindOf(*v);
    if (kind.find("AlertOverlay") != std::string::npos || kind.find("SheetOverlay") != std::string::npos) return true;
  }
  return false;
}

// Each entry pairs a reason with a test on a single view. Views of the program are matched by
// address and every pointer on the way is checked, because a predicate may be asked before the
// delegate or the screen exists.
const std::vector<tour::Allowance>& allowances() {
  static const std::vector<tour::Allowance> list = {
      {"alerts, action sheets and toasts lie over the screen", [](const ui::View& v) { return inOverlay(v); }},
      {"the search screen dims itself while its bar is edited",
       [](const ui::View& v) {
         auto app = AppDelegate::shared();
         auto search = app ? app->bookStoreSearchController() : nullptr;
         // Matches the dimming view alone, not anything placed inside it.
         return search && search->alphaView().get() == &v;
       }},
      {"the brief overlay lies over the detail screen", [](const ui::View& v) { return v.isKindOf<BriefView>(); }},
      {"the search bar moves over the header while it is edited",
       [](const ui::View& v) {
         auto app = AppDelegate::shared();
         auto search = app ? app->bookStoreSearchController() : nullptr;
         auto bar = search ? search->searchBar() : nullptr;
         // Applies only while the field has the focus; a search bar lying over the header at other
         // times is still reported.
         return bar && bar->searchField()->isFirstResponder() && (&v == bar.get() || v.isDescendantOfView(bar.get()));
       }},
      {"the daily-update list stays under the ranking list",
       [](const ui::View& v) {
         auto app = AppDelegate::shared();
         auto tab = app ? app->searchViewController() : nullptr;
         // The superview test limits this to the time the ranking is mounted, so with the updates
         // showing alone the list gets no exemption.
         return tab && tab->comicTopView() && tab->comicTopView()->superview() && tab->comicUpdateView() &&
                v.isDescendantOfView(tab->comicUpdateView().get());
       }},
  };
  return list;
}

// ---- the tour ----------------------------------------------------------------------------

// Findings the tour knows of and cannot mend here: "screen/state/variant"
// and a part of the finding's text. Each has its reason.
struct KnownFailure {
  // Compared with the start of the case name: "covergrid/" covers all four variants of that
  // screen, "ranking/top" only that state.
  const char* where;  // "" matches every case
  // Holds the exact colours, so if one changes the entry stops matching and the finding fails the
  // test again.
  const char* text;
  const char* why;
};
const std::vector<KnownFailure>& knownFailures() {
  // Colours the layout fixes that no background can carry: the contrast of
  // each pair is its own, whatever our pictures are.
  static const std::vector<KnownFailure> list = {
      {"covergrid/", "ink 155/39/51 on 90/143/193",
       "the grid's names and its panel both have fixed colours (2.25 : 1)"},
      {"ranking/top", "ink 200/88/100", "the rank number's fixed colour reads at 4.17 : 1 even on pure white"},
      {"ranking/updates", "ink 255/0/0", "the footer's fixed red title reads at 4.0 : 1 even on pure white"},
      {"settings/screen", "ink 128/128/128", "the captions' fixed grey reads at 3.95 : 1 even on pure white"},
  };
  return list;
}

// For example "covergrid_page_pad_portrait", which is both the test's name and, with .png added,
// its picture.
std::string caseName(const Row& row, const Variant& v) {
  return std::string(row.screen) + "_" + row.state + "_" + v.name;
}

// Carries no state of its own. The parameters are the row's index in screens() and the variant's
// index in kVariants.
class ScreenTour : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(ScreenTour, LooksRight) {
  const Row& row = screens().at(std::get<0>(GetParam()));
  const Variant& variant = kVariants[std::get<1>(GetParam())];
  const std::string where = std::string(row.screen) + "/" + row.state + "/" + variant.name;

  // Asked for its effect, with the contents dropped: the site draws the pictures now, before the
  // program starts. The launch row has none.
  if (row.pictures)
    for (const auto& path : row.pictures()) site().contentFor(path);

  Tour t;
  t.pad = variant.pad;
  t.landscape = variant.landscape;
  // What the program reads at its start is stored between this reset and makeDelegate, so that no
  // row depends on what an earlier one left behind.
  apptest::resetWorld();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setString("zhandianflag", "0");
  defaults.setInteger("myFlag", 11);
  // Keeps the order of kCollected, which openDetail relies on when it taps the first row.
  foundation::Array collected;
  for (int i : kCollected) {
    const auto& c = site().catalog().comics.at(static_cast<std::size_t>(i));
    collected.push_back(foundation::Value::dict({{"url", c.detailPath}, {"label", c.title}, {"imgUrl", c.coverPath}}));
  }
  ABC::writeToFile(foundation::Value(collected), "collectionData.plist");
  ABC::writeToFile(foundation::Value::strings({"月与使者", "海贼", "龙珠"}), "searchHistory.plis");
  if (t.pad) ui::Device::current().setKind(ui::DeviceKind::Pad);
  // Each case starts upright, and a landscape one is turned once the program runs, so those
  // pictures also show how the layout follows a turn. Only the launch row is turned before there
  // is a program.
  driver().window()->setInterfaceOrientation(ui::DeviceOrientation::Portrait);
  if (std::string(row.screen) != "launch") {
    t.app = apptest::makeDelegate();
    ui::Application::shared().launch();
    ui::AlertView::dismissAllForTesting();
    // An ASSERT leaves the test at once; the steps after it use the tab bar controller unchecked.
    ASSERT_TRUE(pumpUntil([&] { return t.app->appTabBarController() != nullptr; })) << where;
    driver().advance(1);  // the ripple
  }
  if (t.landscape) driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  // Read after the turn, so that W and H are the sides as the screen now stands and the expected
  // frames come out right for either orientation.
  const ui::Rect screen = ui::Screen::main().bounds();
  t.W = screen.width();
  t.H = screen.height();

  // Without the state the checks below would judge some other screen, so the case ends here.
  ASSERT_TRUE(row.open(t)) << where << ": the state was not reached";
  driver().advance(0.5);
  driver().flush();

  std::vector<Placed> placed = row.placed(t);
  auto statusBar = ui::Application::shared().statusBarView();
  // Added for each row that shows the bar, so the rows need not list it themselves.
  if (row.statusBar == StatusBar::Shown) placed.push_back({"status bar", statusBar, {0, 0, t.W, 20}});
  auto findings = tour::checkWindow(*driver().window(), placed, allowances());
  if (row.statusBar == StatusBar::Hidden && driver().isVisible(*statusBar))
    findings.push_back({"placed", "the status bar shows where the screen hides it"});

  const std::filesystem::path dir(COMIC_TOUR_DIR);
  std::filesystem::create_directories(dir);
  // Written before the findings are reported and with EXPECT, so a case that fails still leaves
  // its picture to look at.
  EXPECT_TRUE(driver().snapshotToPng((dir / (caseName(row, variant) + ".png")).string()));

  for (const auto& f : findings) {
    // An entry must match both the start of the case name and a part of the finding's text. A
    // match is printed with its reason and does not fail the test; the rest become failures, one
    // for each finding.
    const KnownFailure* known = nullptr;
    for (const auto& k : knownFailures())
      if ((std::string(k.where).empty() || where.rfind(k.where, 0) == 0) && f.text.find(k.text) != std::string::npos)
        known = &k;
    if (known)
      std::printf("known failure on %s: %s (%s)\n", where.c_str(), f.text.c_str(), known->why);
    else
      ADD_FAILURE() << where << ": " << f.check << ": " << f.text;
  }
  ui::AlertView::dismissAllForTesting();
  // A sheet is closed through its cancel button, as a user would close it, so that none stays up
  // for the next case.
  if (auto sheet = ui::ActionSheet::visibleSheet()) sheet->pressButtonAtIndex(sheet->cancelButtonIndex());
  // The device is shared by the whole process, and the test sets its kind only for a tablet, so it
  // is put back for the cases that follow.
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}

// Every row is combined with every variant: 19 rows and 4 variants make 76 tests. Both ranges
// follow the tables, so a new row or variant needs no change here.
INSTANTIATE_TEST_SUITE_P(
    Tour, ScreenTour,
    ::testing::Combine(::testing::Range<std::size_t>(0, screens().size()),
                       ::testing::Range<std::size_t>(0, std::size(kVariants))),
    [](const ::testing::TestParamInfo<ScreenTour::ParamType>& info) {
      // GoogleTest wants parameter names that are unique and made of letters, digits and
      // underscores, which is the reason for the underscore form and not the one with slashes.
      return caseName(screens().at(std::get<0>(info.param)), kVariants[std::get<1>(info.param)]);
    });

}  // namespace
