// The reader's taps, bars, hints, banner, rotation lock, settings button and
// layout per orientation.

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Reader/ReaderTestSupport.h"

using apptest::driver;
using namespace readertest;

namespace {

// Low in the middle third, away from the hint toasts.
void tapMiddle(const ContentViewController& reader) {
  // On a phone in portrait the strip is 320 x 430, so the tap lands at (160, 370).
  const ui::Rect strip = reader.baseScrollView()->frame();
  driver().tap(inWindow(reader, {strip.width() / 2, strip.height() - 60}));
  // Covers the single tap's delay and then the movement of the bars, so callers can check frames
  // at once.
  driver().advance(1.0);
}

// Judged by the header alone: its top is at -44 on a phone or -50 on a tablet while reading, and
// at 20 when shown.
bool barsShown(const ContentViewController& r) { return r.headerView()->frame().minY() >= 0; }

}  // namespace

TEST(ReaderBars, OpeningReadsWithBarsHiddenAndShowsTheDirectionHint) {
  auto urls = pageUrls(5);
  // open() resets the world after this, so the page files must outlast a reset. One writing serves
  // every opening in the loop.
  writePages(urls);
  for (int order : {0, 1}) {
    auto o = open(urls, 0, order);
    auto& r = *o.reader;
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    // Hidden bars are moved just off the 320 x 480 screen: the header ends at 0 and the page bar
    // starts at 480. The page strip gets 480 less the banner's 50, which is 430.
    EXPECT_EQ(r.headerView()->frame(), (ui::Rect{0, -44, 320, 44}));
    EXPECT_EQ(r.pageNavView()->frame(), (ui::Rect{0, 480, 320, 50}));
    EXPECT_EQ(r.baseScrollView()->frame(), (ui::Rect{0, 0, 320, 430}));
    ASSERT_TRUE(o.app->bannerView());
    EXPECT_EQ(o.app->bannerView()->superview(), r.view());
    EXPECT_DOUBLE_EQ(o.app->bannerView()->frame().minY(), 430);
    // Order 1 reads from right to left, so its arrows point left.
    const char* arrow = order == 1 ? "⬅⬅⬅⬅⬅" : "➡➡➡➡➡";
    EXPECT_TRUE(driver().findViewWithText(arrow)) << arrow;
    driver().advance(3.0);
    EXPECT_FALSE(driver().findViewWithText(arrow)) << "the hint leaves after 2 s";
    EXPECT_FALSE(ui::AlertView::visibleAlert()) << "the guide was seen before";
  }
}

TEST(ReaderBars, GuideOnTheFirstOpeningOnly) {
  auto urls = pageUrls(2);
  writePages(urls);
  // With guideSeen false the stored mark is left unset, which is what brings the guide up.
  auto o = open(urls, 0, 0, 4, /*guideSeen=*/false);
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(),
            "1.点击中间 ---> 显示工具栏\n 2.点击左右 ---> 前后翻页\n3.左右滑动 ---> 前后翻页\n"
            "4.双击屏幕 ---> 放大或恢复\n5.设置中可以设置左右阅读方向");
  // Closed here, so that an alert found later can come from nothing but the second reader.
  alert->pressButtonAtIndex(0);
  // A second reader in the same installation.
  auto again = std::make_shared<ContentViewController>();
  // Built by hand, because open() would reset the world and with it the setting under test.
  again->setImgUrls(urls, kBook, kChapter, 0, 4);
  o.nav->pushViewController(again, ui::Animated::No);
  driver().advance(0.5);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("ContentViewGuide"), 1);
}

TEST(ReaderBars, MiddleTapTogglesBarsAndBanner) {
  auto urls = pageUrls(5);
  writePages(urls);
  // Page 2 of 5 has neighbours on both sides, so a tap taken for a page turn would change
  // currentPage.
  auto o = open(urls, 2);
  auto& r = *o.reader;
  tapMiddle(r);
  ASSERT_TRUE(barsShown(r));
  EXPECT_EQ(r.headerView()->frame(), (ui::Rect{0, 20, 320, 44}));
  EXPECT_EQ(r.pageNavView()->frame(), (ui::Rect{0, 430, 320, 50}));
  EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
  EXPECT_GE(o.app->bannerView()->frame().minY(), 480) << "the banner goes below the screen";
  EXPECT_EQ(r.currentPage(), 2) << "a middle tap turns no page";

  tapMiddle(r);
  EXPECT_FALSE(barsShown(r));
  EXPECT_DOUBLE_EQ(r.pageNavView()->frame().minY(), 480);
  EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
  EXPECT_DOUBLE_EQ(o.app->bannerView()->frame().minY(), 430);

  // A page turn goes back to reading.
  tapMiddle(r);
  // x = 300 lies in the right third of 320, so this turns one page forward, from 2 to 3.
  driver().tap(inWindow(r, {300, 200}));
  driver().advance(1.0);
  EXPECT_EQ(r.currentPage(), 3);
  EXPECT_FALSE(barsShown(r));
}

// The two hints take turns for the first six double taps and then stop, while the counter goes on.
// Every double tap zooms or unzooms all three picture views together.
TEST(ReaderBars, DoubleTapZoomsAllThreeAndHintsSixTimes) {
  auto urls = pageUrls(5);
  writePages(urls);
  auto o = open(urls, 2);
  auto& r = *o.reader;
  const double z = o.app->zoomDouble();
  ASSERT_GT(z, 1);
  auto& defaults = foundation::UserDefaults::standard();
  // Indexed by the number of double taps before this one. The null entries stand for the seventh
  // and eighth, which show neither hint.
  const char* expected[] = {"再次双击还原大小", "设置中可选阅读方向(左☛右 右☚左)", "再次双击还原大小",
                            "设置中可选阅读方向(左☛右 右☚左)", "再次双击还原大小",
                            "设置中可选阅读方向(左☛右 右☚左)", nullptr, nullptr};
  for (int n = 0; n < 8; ++n) {
    driver().doubleTap(inWindow(r, {160, 350}));
    driver().advance(0.25);
    if (expected[n]) {
      EXPECT_TRUE(driver().findViewWithText(expected[n])) << n;
    } else {
      EXPECT_FALSE(driver().findViewWithText("再次双击还原大小")) << n;
      EXPECT_FALSE(driver().findViewWithText("设置中可选阅读方向(左☛右 右☚左)")) << n;
    }
    // The hint has to be gone before the next round, or a text found there could belong to the tap
    // before.
    driver().advance(4.0);
    // The counter is stored as text and still rises past six, so it reaches "8" at the end of the
    // loop.
    EXPECT_EQ(defaults.stringForKey("orderAlertCount"), std::to_string(n + 1));
    // The page starts unzoomed, so even rounds zoom in and odd ones zoom out. Eight rounds end
    // unzoomed, which the double tap after the loop relies on.
    const bool zoomed = n % 2 == 0;
    EXPECT_EQ(r.isZoomed(), zoomed) << n;
    for (auto& v : {r.preImgView(), r.midImgView(), r.nextImgView()}) {
      EXPECT_NEAR(v->zoomScale(), zoomed ? z : 1.0, 1e-6) << n;
      EXPECT_EQ(v->isZoomed(), zoomed);
    }
    EXPECT_EQ(r.currentPage(), 2) << "a double tap turns no page";
  }
  // Pages loaded while zoomed come zoomed.
  driver().doubleTap(inWindow(r, {160, 350}));
  driver().advance(1.0);
  ASSERT_TRUE(r.isZoomed());
  // Pages count from 0, so 4 is the last of five. No page follows it, and just the middle and
  // previous views are checked.
  r.gotoPage(4);
  driver().advance(1.0);
  EXPECT_NEAR(r.midImgView()->zoomScale(), z, 1e-6);
  EXPECT_NEAR(r.preImgView()->zoomScale(), z, 1e-6);
  // The scale is read with no wait in between, so the change has to take effect within the call.
  r.revertZoomThreePicture();
  EXPECT_FALSE(r.isZoomed());
  EXPECT_NEAR(r.midImgView()->zoomScale(), 1.0, 1e-6);
}

// Zoom and bars are both on before the turn, so the checks after it show that rotation itself
// undoes them.
TEST(ReaderBars, RotationHidesBarsUnzoomsAndKeepsThePage) {
  auto urls = pageUrls(6);
  writePages(urls);
  auto o = open(urls, 3);
  auto& r = *o.reader;
  driver().doubleTap(inWindow(r, {160, 350}));
  driver().advance(1.0);
  tapMiddle(r);
  // The bars have now stood for 4 s in all, so they do not leave by themselves and the turn must
  // be what hides them.
  driver().advance(3.0);
  ASSERT_TRUE(barsShown(r));
  ASSERT_TRUE(r.isZoomed());

  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  driver().advance(1.0);
  ASSERT_TRUE(o.app->isHorizontalScreen());
  EXPECT_FALSE(barsShown(r));
  EXPECT_EQ(r.headerView()->frame(), (ui::Rect{0, -44, 480, 44}));
  EXPECT_EQ(r.baseScrollView()->frame(), (ui::Rect{0, 0, 480, 270}));
  // Pages lie side by side at the strip's width. Page 3 was at 3 * 320 = 960 in portrait and has
  // to move to 1440, or the strip would stop between two pages.
  EXPECT_DOUBLE_EQ(r.baseScrollView()->contentOffset().x, 3 * 480);
  // The picture view sits one point inside its 480 x 270 page on every side, hence 478 x 268
  // starting at (1441, 1).
  EXPECT_EQ(r.midImgView()->frame(), (ui::Rect{3 * 480 + 1, 1, 478, 268}));
  EXPECT_EQ(r.midImgView()->imageView()->frame(), (ui::Rect{0, 0, 478, 268}));
  EXPECT_FALSE(r.isZoomed());
  EXPECT_NEAR(r.midImgView()->zoomScale(), 1.0, 1e-6);
  EXPECT_EQ(r.currentPage(), 3);
  EXPECT_EQ(r.pageNavView()->frame(), (ui::Rect{0, 320, 480, 50}));
  // After a turn the page bar is both below the 320-point screen and transparent, so showing it
  // has to restore position and alpha.
  EXPECT_DOUBLE_EQ(r.pageNavView()->alpha(), 0);
  EXPECT_DOUBLE_EQ(o.app->bannerView()->frame().minY(), 270);

  // The first showing fades the transparent bar in.
  tapMiddle(r);
  EXPECT_DOUBLE_EQ(r.pageNavView()->alpha(), 1);
  EXPECT_EQ(r.pageNavView()->frame(), (ui::Rect{0, 270, 480, 50}));
  EXPECT_EQ(r.headerView()->frame(), (ui::Rect{0, 20, 480, 44}));
}

TEST(ReaderBars, LockButtonAndSettingsRoundTrip) {
  auto urls = pageUrls(4);
  writePages(urls);
  auto o = open(urls, 1);
  auto& r = *o.reader;
  // The button's state is read from its picture by comparing pointers with these two.
  auto lock = ui::Image::imageNamed("lockScreen.png"), unlock = ui::Image::imageNamed("unlockScreen.png");
  EXPECT_EQ(r.lockOrientationBtn()->currentImage(), unlock);
  // The lock and settings buttons are in the header, which is off the screen until the bars are
  // up.
  tapMiddle(r);
  driver().tapView(r.lockOrientationBtn());
  driver().advance(0.5);
  EXPECT_TRUE(o.app->lockOrientation());
  EXPECT_EQ(r.lockOrientationBtn()->currentImage(), lock);
  // While locked the reader refuses to turn. The same question is asked twice more below, after
  // the lock has been lifted.
  EXPECT_FALSE(r.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));

  driver().tapView(r.setBtn());
  driver().advance(1.0);
  auto settings = std::dynamic_pointer_cast<SetViewController>(o.nav->topViewController());
  ASSERT_TRUE(settings);
  EXPECT_EQ(o.app->setViewController(), settings);
  EXPECT_TRUE(r.isInSetView());
  // The settings screen unlocks; the reader is then asked about turning.
  o.app->enableOrientation();
  // Shown by hand first, so the check after the question can tell whether answering it hid the
  // status bar again.
  ui::Application::shared().setStatusBarHidden(false);
  EXPECT_TRUE(r.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
  EXPECT_FALSE(ui::Application::shared().isStatusBarHidden()) << "not while the settings screen is open";

  o.nav->popViewController(ui::Animated::No);
  // The test plays the part of the settings screen's back button: the screen is popped first, then
  // the reader is told. That call ends the settings state, updates the lock picture and returns to
  // reading with the bars hidden.
  r.setViewControllerDidEnterBackButton();
  driver().advance(0.5);
  EXPECT_FALSE(r.isInSetView());
  EXPECT_FALSE(o.app->setViewController());
  EXPECT_EQ(r.lockOrientationBtn()->currentImage(), unlock) << "the picture follows what the settings left";
  EXPECT_FALSE(barsShown(r));
  EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
  EXPECT_TRUE(r.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
}

TEST(ReaderBars, HeaderLayoutOnATablet) {
  auto urls = pageUrls(3);
  writePages(urls);
  auto o = open(urls, 0, 0, 4, true, /*pad=*/true);
  auto& r = *o.reader;
  EXPECT_EQ(r.headerView()->frame(), (ui::Rect{0, -50, 768, 50}));
  EXPECT_EQ(r.backButton()->frame(), (ui::Rect{10, 8, 55, 33}));
  // The x position comes to (768 - 249) / 2 - 5 = 254.5.
  EXPECT_EQ(r.titleLabel()->frame(), (ui::Rect{(768 - 249) / 2.0 - 5, 5, 200, 40}));
  // Placed from the right edge: 768 - 708 - 50 leaves 10 points free, and the lock button ends at
  // 693, 15 points before this one.
  EXPECT_EQ(r.setBtn()->frame(), (ui::Rect{708, 7, 50, 30}));
  EXPECT_EQ(r.lockOrientationBtn()->frame(), (ui::Rect{649, 0, 44, 44}));
  // The tablet's banner is 90 points tall, so the strip gets 1024 - 90 = 934.
  EXPECT_EQ(r.baseScrollView()->frame(), (ui::Rect{0, 0, 768, 934}));
  EXPECT_EQ(r.pageNavView()->frame(), (ui::Rect{0, 1024, 768, 90}));
}

// The layout table is in screen points: checked where the eye sees it, in
// window points and pixels, on both devices and in both orientations.
TEST(ReaderBars, LayoutHoldsInWindowPointsOnEveryDeviceAndOrientation) {
  auto urls = pageUrls(4);
  writePages(urls);
  // The colour writePage paints with: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, fully opaque.
  // Change both together.
  const std::uint32_t pagePixel = (51u << 24) | (102u << 16) | (153u << 8) | 255u;
  for (bool pad : {false, true}) {
    for (bool landscape : {false, true}) {
      SCOPED_TRACE(std::string(pad ? "pad" : "phone") + (landscape ? " landscape" : " portrait"));
      auto o = open(urls, 1, 0, 4, true, pad);
      auto& r = *o.reader;
      // Turned after opening, so the landscape frames are reached by way of the reader's rotation
      // code.
      if (landscape) {
        driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
        driver().advance(1.0);
      }
      // Read after the turn, so width and height are already exchanged in landscape, 480 x 320 on
      // a phone.
      const ui::Rect screen = ui::Screen::main().bounds();
      const double w = screen.width(), h = screen.height(), b = pad ? 90 : 50, header = pad ? 50 : 44;
      // Converting to a null view gives window coordinates, which include the offsets of all the
      // views above.
      auto onScreen = [&](const std::shared_ptr<ui::View>& v) { return v->convertRectToView(v->bounds(), nullptr); };

      // Reading: the page reaches the screen's top, the banner sits whole at the bottom.
      EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
      EXPECT_EQ(onScreen(r.view()), screen);
      EXPECT_EQ(onScreen(r.baseScrollView()), (ui::Rect{0, 0, w, h - b}));
      ASSERT_TRUE(o.app->bannerView());
      EXPECT_EQ(onScreen(o.app->bannerView()), (ui::Rect{0, h - b, w, b}));
      auto shot = driver().snapshot();
      // Snapshots are read in pixels, so every sample point given in screen points is multiplied
      // by this.
      const double s = shot->scale();
      const int x = static_cast<int>(w / 2 * s);
      EXPECT_EQ(shot->pixelAt(x, static_cast<int>(5 * s)), pagePixel) << "the page is drawn under the hidden status bar";
      // The banner in its own colours across the whole width: no band of the reader's pink beside it.
      const std::uint32_t bannerGray = (236u << 24) | (236u << 16) | (236u << 8) | 255u;
      // Two samples sit close to the side edges, where a banner that is too narrow would leave a
      // gap, and one is left of the centre. All are a third of the banner's height above the
      // bottom.
      for (double bx : {2.0, w / 2 - 40, w - 3})
        EXPECT_EQ(shot->pixelAt(static_cast<int>(bx * s), static_cast<int>((h - b / 3) * s)), bannerGray) << bx;

      // Bars up: the header just below the status bar, the page bar and its caption on screen.
      tapMiddle(r);
      ASSERT_TRUE(barsShown(r));
      EXPECT_EQ(onScreen(ui::Application::shared().statusBarView()), (ui::Rect{0, 0, w, 20}));
      EXPECT_FALSE(ui::Application::shared().statusBarView()->isHidden());
      EXPECT_EQ(onScreen(r.headerView()), (ui::Rect{0, 20, w, header}));
      EXPECT_EQ(onScreen(r.pageNavView()), (ui::Rect{0, h - b, w, b}));
      // The caption is measured in the window because it could hang out of the page bar even when
      // the bar's own frame is right.
      const ui::Rect caption = onScreen(r.pageNavView()->currentPageLabel());
      EXPECT_TRUE(screen.contains(caption)) << caption.minY();
      EXPECT_EQ(r.pageNavView()->currentPageLabel()->text(), "第2/4页");
      EXPECT_GE(onScreen(o.app->bannerView()).minY(), h) << "the banner leaves the screen";
      // The earlier snapshot shows the reading state, so a new one is taken with the bars up.
      shot = driver().snapshot();
      EXPECT_EQ(shot->pixelAt(x, static_cast<int>(10 * s)), 0x000000ffu) << "the status bar strip";
      // 22 points down is two points below the 20-point strip, inside the header. A gap there
      // would show the page colour or black.
      EXPECT_NE(shot->pixelAt(x, static_cast<int>(22 * s)), pagePixel) << "no page between the strip and the header";
      EXPECT_NE(shot->pixelAt(x, static_cast<int>(22 * s)), 0x000000ffu);
      EXPECT_GT(apptest::drawnPixels(*shot, caption), 0) << "the page number is drawn";
      driver().snapshotToPng(apptest::snapshotPath(std::string("reader-bars-") + (pad ? "pad" : "phone") +
                                                  (landscape ? "-landscape.png" : "-portrait.png")));
      o.nav->popViewController(ui::Animated::No);
      driver().advance(1.0);
    }
  }
  // The last rounds ran as a tablet, and the device object is shared, so it is put back for later
  // tests.
  ui::Device::current().resetForTesting();
}

// Opened right after the first launch, while the feed's new ad unit replaces
// the banner: it stays on the reader at its shown frame.
TEST(ReaderBars, TheBannerStaysOnTheReaderWhileTheFeedReplacesIt) {
  auto urls = pageUrls(3);
  writePages(urls);
  auto o = open(urls, 0);
  auto& r = *o.reader;
  o.app->setDetailViewController(o.nav->viewControllers().front());  // the screen the reader was opened from
  // open() stores a fresh fetch time to hold the ad request back. Without it, the return to the
  // foreground below lets the request go out.
  foundation::UserDefaults::standard().removeObject("getAdmobIdLastTime");
  ui::Application::shared().enterBackground();
  ui::Application::shared().enterForeground();
  for (int i = 0; i < 30; ++i) {
    // The condition is never true, so each call runs its full 0.1 s. Checking after every one of
    // the 30 steps catches a banner that is misplaced for just a moment.
    apptest::pumpUntil([] { return false; }, 0.1);
    // Asked for anew each time, since the banner object may be exchanged between two steps.
    auto banner = o.app->bannerView();
    ASSERT_TRUE(banner) << i;
    EXPECT_EQ(banner->superview(), r.view()) << i;
    EXPECT_EQ(banner->frame(), (ui::Rect{0, 430, 320, 50})) << i;
  }
  // Shows that the new ad unit really arrived; otherwise the loop could pass with the first banner
  // untouched.
  EXPECT_EQ(o.app->admobID(), demosite::Server::feedAdUnitId());
}
