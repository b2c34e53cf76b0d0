// The category cover grid screen against the demo site: the first page with
// its busy box and page bar, covers through the lazy loader, paging with the
// buttons and the slider, the maintenance message, failed fetches, rotation,
// going back and opening a comic.

#include <gtest/gtest.h>

#include <algorithm>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/NavigationController.h"
#include "Src/Detail/DetailViewController.h"
#include "Tests/Category/CategoryTestSupport.h"
#include "Tests/Support/Notifications.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using cattest::askedPages;
using cattest::busyBoxes;
using cattest::comicsOnPage;
using cattest::gridNames;
using cattest::waitForReply;
using testsupport::ReplyRecorder;
using testsupport::WorkerHold;

namespace {

// Drives the cover grid through the running app and compares what it shows with the catalog of the
// demo site. The fixture launches the app on the category tab, a test opens a category, waits for
// the reply and then reads the grid, the page bar and the site's request log. Replaced or failing
// pages, and holds on the engine's worker, have to be set before the page concerned is asked for.
// Pages count from 0 in the screen but from 1 in the site's paths, so a request for currentPage 1
// appears as 2 in askedPages.
constexpr const char* kMaintenance =
    "为了给大家提供更好、更多的漫画，我们需要维护服务器，请耐心等待。也许我们还会更新程序，请时刻关注我们的软件更新哦!";

// The category with the most pages on the demo site.
int longestCategory() {
  // Categories run from 0 to 11. The comparison is strict, so of several with the same page count
  // the lowest index wins.
  int best = 0;
  for (int k = 0; k < 12; ++k)
    if (cattest::pageCount(k) > cattest::pageCount(best)) best = k;
  return best;
}

// A name in the grid is the title followed by moreName, although in the markup, as listPage writes
// it, the span with moreName comes before the title.
std::vector<std::string> expectedNames(int category, int page) {
  std::vector<std::string> names;
  for (auto* c : comicsOnPage(category, page)) names.push_back(c->title + c->moreName);
  return names;
}

// A list page as the site would send it, with the given items and page count.
std::string listPage(const std::vector<const demosite::Comic*>& comics, const std::string& pageCount,
                     bool withCovers = true) {
  std::string s = "<html><head><title>x</title></head><body><div class=\"cComicList\">";
  for (auto* c : comics) {
    s += "<li><a href=\"" + c->detailPath + "\">";
    // Without covers the links, names and titles are still there, so the page is a well-formed
    // list that lacks only its pictures.
    if (withCovers) s += "<img src=\"" + c->coverPath + "\" />";
    s += "<span>" + c->moreName + "</span>" + c->title + "</a></li>";
  }
  s += "</div>";
  // An empty pageCount leaves the hidden input out altogether, which is not the same as sending it
  // with an empty value.
  if (!pageCount.empty()) s += "<input type=\"hidden\" name=\"hdPageCount\" value=\"" + pageCount + "\" />";
  return s + "</body></html>";
}

// The site's path of a category's list page (page counts from 0).
std::string pagePath(int category, int page) {
  // Everything from %d on is cut off and replaced by the page number and a slash: a format
  // "abc/%d/" with page 0 gives "abc/1/". A category outside the table makes at() throw.
  const std::string format = demosite::Catalog::categoryPathFormats().at(category);
  return format.substr(0, format.find("%d")) + std::to_string(page + 1) + "/";
}

// The engine's reply with that page: a WorkerHold there, set before the page
// is asked for, keeps it from the screen until released.
std::string pageReply(int category, int page) { return apptest::engineReplyFor(pagePath(category, page)); }

void serveOnPage(int category, int page, const std::string& body) {
  const std::string path = pagePath(category, page);
  demosite::Fault f;
  // The fault's body is the whole raw reply, status line and headers included. Content-Length
  // counts bytes, as body.size() does; the Chinese names take several bytes per character in
  // UTF-8.
  f.body = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  site().setFault(path, f);
}

void failPage(int category, int page) {
  demosite::Fault f;
  f.status = 500;
  site().setFault(pagePath(category, page), f);
}

// A cover shows its picture, or plays it in a view of its own (animated).
bool showsPicture(const std::shared_ptr<ui::ImageView>& picture) {
  return picture->image() || !picture->subviews().empty();
}

// The image views directly in the base scroll view are the covers, and the first image view inside
// each is its picture. The result keeps the order of the grid; front() needs every cover to have
// such a view.
std::vector<std::shared_ptr<ui::ImageView>> coverPictures(BookShowController& screen) {
  std::vector<std::shared_ptr<ui::ImageView>> out;
  for (auto& cover : screen.picBtScrollView()->baseScrollView()->subviewsOfKind<ui::ImageView>())
    out.push_back(cover->subviewsOfKind<ui::ImageView>().front());
  return out;
}

// Every test gets a freshly launched app. open is for tests that need the screen in place; those
// that look at the screen during the push call tapCategory themselves.
class CoverGrid : public ::testing::Test {
 protected:
  void SetUp() override { app = cattest::launchOnCategoryTab(); }
  void TearDown() override {
    // The image loader and the list of alerts are shared by the whole process, so loads or alerts
    // left over would reach into the next test.
    ABC::sharedABC()->cancelAllImgLoad();
    ui::AlertView::dismissAllForTesting();
  }
  std::shared_ptr<BookShowController> open(int category) {
    auto screen = cattest::tapCategory(*app, category);
    driver().advance(0.5);  // the push slides in
    return screen;
  }
  std::shared_ptr<AppDelegate> app;
};

}  // namespace

TEST_F(CoverGrid, FirstPageShowsCoversNamesAndThePageBar) {
  const int category = longestCategory();
  ASSERT_GE(cattest::pageCount(category), 3);
  WorkerHold hold;
  // The hold comes before the tap; otherwise the reply could build the grid before the waiting
  // state below has been looked at.
  hold.holdAt(pageReply(category, 0));
  auto screen = cattest::tapCategory(*app, category);
  ASSERT_TRUE(screen);
  // Waiting: one busy box at the message centre, no grid, no page bar.
  auto boxes = screen->view()->subviewsOfKind<MyAlertView>();
  ASSERT_EQ(boxes.size(), 1u);
  // The box stands at half the width of 320 and at half of 416, the height at which the page bar
  // ends (347 + 69).
  EXPECT_EQ(boxes[0]->center(), (ui::Point{160, 208}));
  EXPECT_EQ(boxes[0]->label()->text(), "正在更新...");
  EXPECT_GT(boxes[0]->downloadActivity()->alpha(), 0);
  EXPECT_FALSE(screen->picBtScrollView());
  EXPECT_FALSE(screen->pageNavView());

  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(screen->allPageCount(), cattest::pageCount(category));
  EXPECT_FALSE(screen->isFirstUpdateView());
  ASSERT_TRUE(screen->picBtScrollView());
  // The grid starts where the header ends and reaches down to 44 + 314 = 358, so its last 11
  // points lie under the page bar, which starts at 347.
  EXPECT_EQ(screen->picBtScrollView()->frame(), (ui::Rect{0, 44, 320, 314}));
  EXPECT_EQ(screen->picBtScrollView()->horizontalNum(), 3);
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));
  auto bar = screen->pageNavView();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->frame(), (ui::Rect{85, 347, 150, 69}));
  EXPECT_EQ(bar->maxCount(), cattest::pageCount(category));
  EXPECT_EQ(bar->titleLabel()->text(), "第1/" + std::to_string(cattest::pageCount(category)) + "页");
  EXPECT_FALSE(ui::AlertView::visibleAlert());

  // The fixed views of the screen.
  EXPECT_EQ(screen->headerView()->frame(), (ui::Rect{0, 0, 320, 44}));
  // The title is centred on the width: 112.5 + 95 / 2 = 160. The two buttons keep equal margins of
  // 10, as 320 - 70 - 10 = 240.
  EXPECT_EQ(screen->titleLabel()->frame(), (ui::Rect{112.5, 2, 95, 40}));
  EXPECT_EQ(screen->preButton()->frame(), (ui::Rect{10, 370, 70, 32}));
  EXPECT_EQ(screen->nextButton()->frame(), (ui::Rect{240, 370, 70, 32}));
  EXPECT_EQ(screen->bgView()->image(), app->backgroundImg());
  EXPECT_TRUE(driver().findViewWithText(screen->titleLabelStr()));
}

TEST_F(CoverGrid, CoversArriveThroughTheLazyLoader) {
  const int category = 1;
  // The stored cover files are removed first, so that each cover has to be fetched from the site
  // and leaves a request in its log.
  for (auto* c : comicsOnPage(category, 0)) ABC::removeFileWithName(site().root() + c->coverPath);
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  auto pictures = coverPictures(*screen);
  ASSERT_EQ(pictures.size(), comicsOnPage(category, 0).size());
  ASSERT_TRUE(pumpUntil([&] {
    for (auto& p : pictures)
      if (!showsPicture(p)) return false;
    return true;
  }));
  driver().advance(0.6);  // the last fade ends
  driver().snapshotToPng(apptest::snapshotPath("category-grid.png"));
  for (auto* c : comicsOnPage(category, 0)) {
    bool asked = false;
    // coverPath has no leading slash while the logged request path has one, hence the slash put in
    // front.
    for (auto& r : site().requests()) asked = asked || r.path == "/" + c->coverPath;
    EXPECT_TRUE(asked) << c->coverPath;
    EXPECT_TRUE(ABC::fileExistsWithName(site().root() + c->coverPath));
  }

  // Opened again, the covers come from the cache at once.
  screen->touchBackBtn();
  driver().advance(0.5);
  // Cleared between the two openings, so that the check for "/pic/" below sees only what the
  // second opening asked for.
  site().clearLog();
  auto again = open(category);
  ASSERT_TRUE(waitForReply(*again));
  // There is no pumpUntil here as there was the first time: the pictures must be set by the time
  // the reply has been handled.
  for (auto& p : coverPictures(*again)) EXPECT_TRUE(p->image());
  for (auto& r : site().requests()) EXPECT_EQ(r.path.find("/pic/"), std::string::npos) << r.path;
}

TEST_F(CoverGrid, ButtonsPageThroughTheCategory) {
  const int category = longestCategory();
  const int pages = cattest::pageCount(category);
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  WorkerHold hold;
  hold.holdAt(pageReply(category, 1));

  // Previous on the first page does nothing.
  site().clearLog();
  driver().tapView(screen->preButton());
  EXPECT_EQ(busyBoxes(*screen), 0);
  EXPECT_EQ(screen->currentPage(), 0);

  driver().tapView(screen->nextButton());
  // The page number, the bar's title and the slider move on with the tap itself, while the reply
  // is still held; only the grid waits for the page.
  EXPECT_EQ(screen->currentPage(), 1);
  EXPECT_EQ(busyBoxes(*screen), 1);
  EXPECT_EQ(screen->pageNavView()->titleLabel()->text(), "第2/" + std::to_string(pages) + "页");
  // The slider's value is the page index from 0, whereas the title beside it counts from 1: value
  // 1 goes with "第2/".
  EXPECT_EQ(screen->pageNavView()->pageSlider()->value(), 1);
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 1));
  // The log was cleared before the tap on the previous button, so this single entry also shows
  // that the tap on the first page sent nothing.
  EXPECT_EQ(askedPages(category), std::vector<int>{2});

  driver().tapView(screen->preButton());
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(screen->currentPage(), 0);
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));

  // On the last page next does nothing.
  screen->myNavViewChanged(pages - 1);
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, pages - 1));
  site().clearLog();
  // The current page is now pages - 1, the highest index there is, so the tap may neither put up a
  // box nor send a request.
  driver().tapView(screen->nextButton());
  EXPECT_EQ(busyBoxes(*screen), 0);
  EXPECT_EQ(screen->currentPage(), pages - 1);
  EXPECT_TRUE(askedPages(category).empty());
}

TEST_F(CoverGrid, SliderChoosesThePage) {
  const int category = longestCategory();
  const int pages = cattest::pageCount(category);
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  auto bar = screen->pageNavView();
  auto slider = bar->pageSlider();
  site().clearLog();

  const ui::Point from = slider->convertPointToView(slider->thumbRect().center(), nullptr);
  // The thumb's centre travels the slider's width less one thumb width, and that distance stands
  // for the values 0 to pages - 1.
  const double track = slider->bounds().width() - slider->thumbSize().width;
  // One page is track / (pages - 1) points wide, so this drag ends at value 2.5. With 6 pages and
  // a track of 100 that is 50 points. The fraction is dropped: page index 2, shown as the third
  // page.
  driver().drag(from, {from.x + 2.5 / (pages - 1) * track, from.y});
  EXPECT_EQ(screen->currentPage(), 2);
  EXPECT_EQ(bar->titleLabel()->text(), "第3/" + std::to_string(pages) + "页");
  ASSERT_TRUE(waitForReply(*screen));
  // The thumb also passed the second page on its way, yet only the page it stopped on is asked
  // for.
  EXPECT_EQ(askedPages(category), std::vector<int>{3});
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 2));
}

TEST_F(CoverGrid, TwoQuickRequestsShowTwoBoxesAndTheFirstReplyRemovesBoth) {
  const int category = longestCategory();
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  WorkerHold hold;  // the second page waits in the engine behind the first
  hold.holdAt(pageReply(category, 1));
  driver().tapView(screen->nextButton());
  driver().tapView(screen->nextButton());
  EXPECT_EQ(busyBoxes(*screen), 2);
  // The second tap counts on from the page the first one asked for, not from the page on screen:
  // 0, 1, 2, with neither reply in yet.
  EXPECT_EQ(screen->currentPage(), 2);
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(waitForReply(*screen));
  // Whichever page answered last is on screen; the last one asked for is
  // never dropped by the engine, so the grid ends on page 3.
  ASSERT_TRUE(pumpUntil([&] { return gridNames(*screen) == expectedNames(category, 2); }));
}

TEST_F(CoverGrid, PagingQuicklyOnASlowSiteFetchesOnlyTheRunningAndTheLastPage) {
  const int category = longestCategory();
  // Five taps from page 0 end on index 5, which takes at least six pages; with fewer, the last
  // taps would do nothing and the expected requests would differ.
  ASSERT_GE(cattest::pageCount(category), 6);
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  site().clearLog();
  cattest::LogCapture log;
  ui::AlertView::dismissAllForTesting();

  // Five quick taps, as a hurried reader pages, while the first page is still
  // on the engine's worker: each later tap passes over the one before.
  WorkerHold hold;
  hold.holdAt(pageReply(category, 1));
  for (int i = 0; i < 5; ++i) {
    // The condition is never true, so this simply lets the run loop work for 0.05 s between taps,
    // without waiting for a reply.
    if (i > 0) foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    driver().tapView(screen->nextButton());
  }
  EXPECT_EQ(screen->currentPage(), 5);
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return gridNames(*screen) == expectedNames(category, 5); }));
  // Only the page under way and the last one were fetched.
  EXPECT_EQ(askedPages(category), (std::vector<int>{2, 6}));
  EXPECT_EQ(busyBoxes(*screen), 0);

  // The pages passed over were answered as cancelled and shown nowhere: no
  // alert, and the grid stays on the last page.
  foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
  driver().flush();
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 5));
  // A cancelled reply must not replace the page data either. After a failed fetch the data is nil,
  // which would leave the covers on screen with nothing to open.
  EXPECT_FALSE(screen->comicListData().isNil());
}

TEST_F(CoverGrid, PageWithoutCoversShowsTheMaintenanceMessageAndKeepsTheGrid) {
  const int category = longestCategory();
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  // Kept to compare the object itself later: the same pointer shows that the grid was left alone,
  // not rebuilt with the same names.
  auto before = screen->picBtScrollView();

  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"no covers", listPage(comicsOnPage(category, 1), "9", false)},
      {"empty list", listPage({}, "9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveOnPage(category, 1, c.body);
    // In the second round the screen is on page 1 already and still asks for it again, as the new
    // alert shows.
    screen->myNavViewChanged(1);
    ASSERT_TRUE(waitForReply(*screen));
    auto alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), kMaintenance);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // The alert is closed before the next round, so that the one found there can only come from
    // that round's reply.
    alert->pressButtonAtIndex(0);
    EXPECT_EQ(screen->picBtScrollView(), before);
    EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));
    EXPECT_EQ(screen->currentPage(), 1);
    // No black box is left over the grid.
    driver().advance(0.1);
    EXPECT_TRUE(screen->view()->subviewsOfKind<MyAlertView>().empty());
  }
}

TEST_F(CoverGrid, FailedFetchLeavesTheGridAndThePageAskedFor) {
  const int category = longestCategory();
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  ui::AlertView::dismissAllForTesting();
  // The second page answers with status 500. The request still moves the page number and the
  // slider on, and the failure does not set them back.
  failPage(category, 1);
  driver().tapView(screen->nextButton());
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));
  EXPECT_EQ(screen->currentPage(), 1);
  EXPECT_EQ(screen->pageNavView()->pageSlider()->value(), 1);
  // The failed reply empties the page data although the old covers are still on screen; the
  // rotation below brings out that difference.
  EXPECT_TRUE(screen->comicListData().isNil());
  // An alert is allowed but not required here; what matters is that a failed fetch is not reported
  // as maintenance.
  if (auto alert = ui::AlertView::visibleAlert()) {
    EXPECT_NE(alert->message(), kMaintenance);
  }

  // Rotating now rebuilds the grid from the empty page: empty, with the
  // grid view's warning.
  cattest::LogCapture log;
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  ASSERT_TRUE(screen->picBtScrollView());
  EXPECT_TRUE(gridNames(*screen).empty());
  EXPECT_TRUE(log.contains("---quilm---:warning! PictureButtonScrollView, picUrls != labelStrings or is empty."));
}

TEST_F(CoverGrid, FailedFirstPageLeavesAnEmptyScreenWhoseButtonsDoNothing) {
  failPage(3, 0);
  auto screen = open(3);
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_FALSE(screen->picBtScrollView());
  EXPECT_FALSE(screen->pageNavView());
  // The count stays 0 when no page has come in, so neither button has a page to go to, and the
  // screen still waits for its first update.
  EXPECT_EQ(screen->allPageCount(), 0);
  EXPECT_TRUE(screen->isFirstUpdateView());
  site().clearLog();
  screen->touchNextBtn();
  screen->touchPreBtn();
  EXPECT_EQ(busyBoxes(*screen), 0);
  EXPECT_TRUE(askedPages(3).empty());
}

TEST_F(CoverGrid, PageCountIsReadOnce) {
  const int category = longestCategory();
  const int pages = cattest::pageCount(category);
  // The second page claims 2 pages, fewer than the first page gave. Had it been read again,
  // allPageCount and the bar's maxCount would both drop to 2.
  serveOnPage(category, 1, listPage(comicsOnPage(category, 1), "2"));
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  screen->touchNextBtn();
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 1));
  EXPECT_EQ(screen->allPageCount(), pages);
  EXPECT_EQ(screen->pageNavView()->maxCount(), pages);
}

TEST_F(CoverGrid, FirstPageWithoutPageCountShowsCoversWithoutABar) {
  const int category = 2;
  // The page has its covers but no hdPageCount. The grid is built all the same, while the missing
  // count leaves allPageCount at 0, and with it no bar and no next page.
  serveOnPage(category, 0, listPage(comicsOnPage(category, 0), ""));
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));
  EXPECT_FALSE(screen->pageNavView());
  EXPECT_EQ(screen->allPageCount(), 0);
  site().clearLog();
  screen->touchNextBtn();
  EXPECT_TRUE(askedPages(category).empty());
}

TEST_F(CoverGrid, RotationRebuildsTheGridWithFourColumns) {
  const int category = longestCategory();
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  auto portraitGrid = screen->picBtScrollView();
  // Only a weak pointer is kept, and the strong one is reset, because the test's own reference
  // would otherwise keep the old grid alive and expired() could not become true.
  std::weak_ptr<PictureButtonScrollView> oldGrid = portraitGrid;
  portraitGrid.reset();

  for (auto* c : comicsOnPage(category, 0)) ABC::removeFileWithName(site().root() + c->coverPath);
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  auto grid = screen->picBtScrollView();
  ASSERT_TRUE(grid);
  EXPECT_TRUE(oldGrid.expired()) << "the old grid is released";
  EXPECT_EQ(grid->horizontalNum(), 4);
  // The grid ends at 44 + 154 = 198, again 11 points below the top of the bar at 187, as in
  // portrait.
  EXPECT_EQ(grid->frame(), (ui::Rect{0, 44, 480, 154}));
  EXPECT_EQ(gridNames(*screen), expectedNames(category, 0));
  // The covers are asked for again: their files are gone, yet every one
  // comes into the new grid (the loader runs at its own pace meanwhile, so
  // how many still wait at this moment is not fixed).
  ASSERT_TRUE(pumpUntil([&] {
    auto pictures = coverPictures(*screen);
    // The size is compared first because all_of is true for an empty list. The pictures are
    // fetched anew on each pass, so the check follows the grid now on screen.
    return pictures.size() == comicsOnPage(category, 0).size() &&
           std::all_of(pictures.begin(), pictures.end(), showsPicture);
  }));
  EXPECT_EQ(screen->headerView()->frame(), (ui::Rect{0, 0, 480, 44}));
  EXPECT_EQ(screen->bgView()->frame(), (ui::Rect{0, 44, 480, 300}));
  EXPECT_EQ(screen->titleLabel()->frame(), (ui::Rect{192.5, 2, 95, 40}));
  EXPECT_EQ(screen->pageNavView()->frame(), (ui::Rect{165, 187, 150, 69}));
  EXPECT_EQ(screen->preButton()->frame(), (ui::Rect{10, 210, 70, 32}));
  EXPECT_EQ(screen->nextButton()->frame(), (ui::Rect{400, 210, 70, 32}));

  // A request made in landscape shows its box at the landscape centre, in
  // front of a grid rebuilt while it waits.
  WorkerHold hold;
  // Set before the request, so that the page is still on its way when the device is turned back
  // and the grid is rebuilt underneath the box.
  hold.holdAt(pageReply(category, screen->currentPage() + 1));
  screen->touchNextBtn();
  auto boxes = screen->view()->subviewsOfKind<MyAlertView>();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->center(), (ui::Point{240, 128}));
  driver().turnDevice(ui::DeviceOrientation::Portrait);
  const auto& parts = screen->view()->subviews();
  // Gives a view's position among the subviews. Later subviews are drawn in front, so the grid
  // must have a lower position than the box.
  auto at = [&](const std::shared_ptr<ui::View>& v) { return std::find(parts.begin(), parts.end(), v) - parts.begin(); };
  EXPECT_LT(at(screen->picBtScrollView()), at(boxes[0]));
  EXPECT_EQ(screen->picBtScrollView()->horizontalNum(), 3);
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(waitForReply(*screen));
}

TEST_F(CoverGrid, RotationBeforeAnyReplyMovesOnlyTheFixedViews) {
  WorkerHold hold;
  hold.holdAt(pageReply(4, 0));
  // Turned while the push still slides in.
  auto screen = cattest::tapCategory(*app, 4);
  // With no reply there is no grid to rebuild, so the turn must cope with a missing grid and page
  // bar and place just the header, title and buttons.
  driver().turnDevice(ui::DeviceOrientation::LandscapeRight);
  EXPECT_FALSE(screen->picBtScrollView());
  EXPECT_EQ(screen->headerView()->frame(), (ui::Rect{0, 0, 480, 44}));
  EXPECT_EQ(screen->nextButton()->frame(), (ui::Rect{400, 210, 70, 32}));
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(waitForReply(*screen));
  // The reply then builds the landscape grid and bar.
  EXPECT_EQ(screen->picBtScrollView()->horizontalNum(), 4);
  EXPECT_EQ(screen->pageNavView()->frame(), (ui::Rect{165, 187, 150, 69}));
}

TEST_F(CoverGrid, TabletLayoutPerOrientation) {
  struct Case {
    ui::DeviceOrientation turn;
    ui::Rect header, background, title, grid, bar, previous, next;
    ui::Point box;
    int columns;
  };
  // Each row follows the order of the fields. The next button mirrors the previous one: 768 - 40 -
  // 90 = 638 in portrait, 1024 - 40 - 90 = 894 in landscape. The grid reaches 12 points under the
  // bar: 50 + 830 = 880 against 868.
  const Case cases[] = {
      {ui::DeviceOrientation::Portrait, {0, 0, 768, 50}, {0, 50, 768, 1004}, {336.5, 5, 95, 40}, {0, 50, 768, 830},
       {259, 868, 250, 85}, {40, 903, 90, 38}, {638, 903, 90, 38}, {384, 480}, 3},
      {ui::DeviceOrientation::LandscapeLeft, {0, 0, 1024, 50}, {0, 50, 1024, 748}, {464.5, 5, 95, 40},
       {0, 50, 1024, 574}, {387, 612, 250, 85}, {40, 647, 90, 38}, {894, 647, 90, 38}, {512, 352}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.turn));
    app = cattest::launchOnCategoryTab();
    // The kind is set before the turn and before the screen is made, so the whole layout is worked
    // out for a tablet. The device object is shared, hence the change back to Phone after the
    // loop.
    ui::Device::current().setKind(ui::DeviceKind::Pad);
    driver().turnDevice(c.turn);
    auto screen = ui::ViewController::make<BookShowController>();
    screen->showComicListView(1, 0);
    auto box = screen->view()->subviewsOfKind<MyAlertView>();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0]->center(), c.box);
    ASSERT_TRUE(waitForReply(*screen));
    EXPECT_EQ(screen->headerView()->frame(), c.header);
    EXPECT_EQ(screen->bgView()->frame(), c.background);
    EXPECT_EQ(screen->titleLabel()->frame(), c.title);
    EXPECT_EQ(screen->picBtScrollView()->frame(), c.grid);
    EXPECT_EQ(screen->picBtScrollView()->horizontalNum(), c.columns);
    EXPECT_EQ(screen->pageNavView()->frame(), c.bar);
    EXPECT_EQ(screen->preButton()->frame(), c.previous);
    EXPECT_EQ(screen->nextButton()->frame(), c.next);
  }
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}

TEST_F(CoverGrid, CategoryOutsideTheTableNeitherTitlesNorAsks) {
  struct Case {
    int category, page;
  };
  // 12 is the first index past the table and -1 lies before it; the last row has a valid category
  // but a page below 0.
  const Case cases[] = {{12, 0}, {-1, 0}, {3, -1}};
  for (const auto& c : cases) {
    // One number names the case in a failure message: 12 and 0 give 1200, -1 and 0 give -100, 3
    // and -1 give 299.
    SCOPED_TRACE(c.category * 100 + c.page);
    site().clearLog();
    auto screen = ui::ViewController::make<BookShowController>();
    screen->showComicListView(c.category, c.page);
    // The numbers are stored even though they are refused; what must not happen is a title, a
    // loaded view or a request.
    EXPECT_EQ(screen->category(), c.category);
    EXPECT_EQ(screen->currentPage(), c.page);
    EXPECT_EQ(screen->titleLabelStr(), "");
    EXPECT_FALSE(screen->isViewLoaded());
    // Leaves half a second for a request to reach the log, since the loop below also passes when
    // the log is empty.
    driver().advance(0.5);
    for (auto& r : site().requests()) EXPECT_NE(r.path.rfind("/Manhua", 0), 0u) << r.path;
  }
}

TEST_F(CoverGrid, BackUnregistersAndReleasesTheScreenAndDropsALateReply) {
  WorkerHold hold;  // the page waits on the engine's worker until the screen is gone
  hold.holdAt(pageReply(5, 0));
  cattest::LogCapture log;
  std::weak_ptr<BookShowController> gone;
  {
    auto screen = open(5);
    ASSERT_TRUE(screen);
    // The strong pointer lives only in this block, so that after it the screen is kept alive by
    // the app alone, if at all.
    gone = screen;
    EXPECT_EQ(app->bookShowController(), screen);
    screen->touchBackBtn();
    EXPECT_FALSE(app->bookShowController());
    EXPECT_EQ(app->categoryListController()->navigationController()->topViewController(),
              app->categoryListController());
  }
  // The release is checked after this half second, which gives the slide back time to end.
  driver().advance(0.5);
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(log.contains("删除 BookShowController"));
  // The reply still on its way finds nobody waiting.
  {
    ReplyRecorder delivered;
    // The name carries category and page. The recorder must be listening before the hold is
    // released, or it could miss the reply; being an observer of that name itself, it has to be
    // gone before the count is expected to be 0.
    delivered.observe("getComicData:5,0");
    ASSERT_TRUE(hold.releaseOnceHeld());
    ASSERT_TRUE(delivered.waitFor(1));
  }
  driver().flush();
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount("getComicData:5,0"), 0u);
}

TEST_F(CoverGrid, TappingACoverOpensItsDetailScreen) {
  const int category = 1;
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  auto covers = screen->picBtScrollView()->baseScrollView()->subviewsOfKind<ui::ImageView>();
  ASSERT_GE(covers.size(), 2u);
  // Cover views stand in the order of the page's comics, so the second cover must open the comic
  // at index 1.
  driver().tapView(covers[1]);
  auto detail = std::dynamic_pointer_cast<DetailViewController>(app->detailViewController());
  ASSERT_TRUE(detail);
  auto* comic = comicsOnPage(category, 0).at(1);
  EXPECT_EQ(detail->theUrl(), comic->detailPath);
  EXPECT_EQ(detail->imgUrl(), comic->coverPath);
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  EXPECT_EQ(screen->navigationController()->topViewController(), detail);
  EXPECT_EQ(detail->delegate().lock(), std::static_pointer_cast<DetailViewControllerDelegate>(screen));
  // Stands for the detail screen's back button, which reports to its delegate; afterwards the app
  // no longer holds the detail screen.
  screen->detailViewControllerDidEnterBackButton();
  EXPECT_FALSE(app->detailViewController());
}

TEST_F(CoverGrid, CoverTapWithoutAPageToOpenFromDoesNothing) {
  const int category = longestCategory();
  auto screen = open(category);
  ASSERT_TRUE(waitForReply(*screen));
  // The failed second page empties the page data, which is what a tap needs to find the comic's
  // address.
  failPage(category, 1);
  screen->touchNextBtn();
  ASSERT_TRUE(waitForReply(*screen));
  ui::AlertView::dismissAllForTesting();
  // The covers of the first page are still shown; the page data is gone.
  auto covers = screen->picBtScrollView()->baseScrollView()->subviewsOfKind<ui::ImageView>();
  ASSERT_FALSE(covers.empty());
  driver().tapView(covers[0]);
  EXPECT_FALSE(app->detailViewController());
  EXPECT_EQ(screen->navigationController()->topViewController(), screen);
  // Indexes beyond the last cover and below 0 are passed straight to the delegate method, as no
  // tap could produce them; they must open nothing either.
  screen->pictureButtonScrollView(*screen->picBtScrollView(), 999);
  screen->pictureButtonScrollView(*screen->picBtScrollView(), -1);
  EXPECT_FALSE(app->detailViewController());
}

TEST_F(CoverGrid, RotationLockRefusesEveryOrientation) {
  auto screen = open(1);
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
  // The lock is held by the app, not by the screen, and refuses even portrait; it is lifted again
  // to show that the test leaves it as found.
  app->disableOrientation();
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
  app->enableOrientation();
  // Waits for the page asked for by open, so that no reply is still under way when the fixture is
  // torn down.
  ASSERT_TRUE(waitForReply(*screen));
}
