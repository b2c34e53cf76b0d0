// The settings screen, opened from the first row of the "设置更多" tab: the
// zoom factor, the host and direction segments with their 0.3 s guard, the
// rotation lock, the background pictures and going back.

#include <gtest/gtest.h>

#include <algorithm>

#include "Base/MyAlertView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/More/MoreViewControler.h"
#include "Src/More/settingCell.h"
#include "Src/Shell/SetViewController.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Tests/Search/SearchTestSupport.h"

using apptest::driver;
using foundation::UserDefaults;

namespace {

// Launches the program and reaches the settings screen as a user would, through the first row of
// its tab. The screen is taken from the app's own pointer and is null if the tap opened nothing.
// The fixture then shares ownership of it, which matters to a test that checks its release.
struct Settings {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<MoreViewControler> more;
  std::shared_ptr<SetViewController> screen;

  // Opens the screen by tapping the first settings row; with settle, waits
  // out the guard that ignores the segments' first 0.3 s.
  explicit Settings(bool settle = true) {
    app = searchtest::launchFull();
    more = app->moreViewController();
    searchtest::showTab(*app, more);
    auto cell = std::dynamic_pointer_cast<settingCell>(
        more->settingTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    // The row must be on screen to receive the tap, hence showTab() before it.
    driver().tapView(cell->gotoScoreLabel());
    screen = std::dynamic_pointer_cast<SetViewController>(app->setViewController());
    if (settle) driver().advance(0.4);
  }
  // Replaces the field's text; without the clearing, "2.5" would be added to the "1.9" already
  // there. Return is what sets off the check of the value.
  void typeZoom(const std::string& text) {
    driver().tapView(screen->zoomField());
    screen->zoomField()->setText("");
    driver().typeText(text);
    driver().pressKey(ui::Key::Return);
  }
  // The newest box, as a later subview stands further back in the list; null when there is none.
  std::shared_ptr<MyAlertView> toast() const {
    auto boxes = screen->view()->subviewsOfKind<MyAlertView>();
    return boxes.empty() ? nullptr : boxes.back();
  }
};

}  // namespace

TEST(SettingsScreen, OpensFromTheFirstRowShowingTheCurrentSettings) {
  Settings s(false);
  ASSERT_TRUE(s.screen);
  EXPECT_EQ(s.more->navigationController()->topViewController(), s.screen);
  EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
  EXPECT_EQ(s.screen->delegate().get(), static_cast<SetViewControllerDelegate*>(s.more->mySetttingCell().get()));
  EXPECT_EQ(s.screen->zoomField()->text(), "1.9");
  // Index 0 follows from the "0" that launchFull() stores as the image host.
  EXPECT_EQ(s.screen->webChooseSegment()->selectedSegmentIndex(), 0);
  EXPECT_EQ(s.screen->orderSegment()->selectedSegmentIndex(), 0);
  EXPECT_FALSE(s.screen->rotateSwitch()->isOn());
  // 17 buttons at a step of 90, after a margin of 5: 5 + 17*90 = 1535. The height is 127 plus 5
  // above and below.
  EXPECT_EQ(s.screen->bgSetView()->contentSize(), (ui::Size{1535, 137}));
  EXPECT_EQ(s.screen->bgSetView()->subviewsOfKind<ui::Button>().size(), 17u);
  EXPECT_EQ(s.screen->imageView2()->frame(), (ui::Rect{20, 86, 280, 170}));
  EXPECT_EQ(s.screen->webChooseSegment()->frame(), (ui::Rect{98, 87, 160, 35}));
  EXPECT_FALSE(s.screen->timerSwitch());
}

TEST(SettingsScreen, ZoomFactorIsCheckedWhenDoneIsPressed) {
  struct Case {
    const char* typed;
    const char* shown;
    float zoom;
    bool toast;
  };
  // 1.1 and 5 are accepted, 0.5 and 6 are not. A refused value falls back to 1.9, not to the last
  // good one: "0.5" follows the accepted "5" and still gives 1.9.
  const Case cases[] = {
      {"2.5", "2.5", 2.5f, false}, {"1.1", "1.1", 1.1f, false}, {"5", "5", 5.0f, false},
      {"0.5", "1.9", 1.9f, true},  {"6", "1.9", 1.9f, true},    {"abc", "1.9", 1.9f, true},
  };
  Settings s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Boxes from an earlier case are taken away, so toast() can only find one made by this case.
    for (auto& box : s.screen->view()->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();
    s.typeZoom(c.typed);
    EXPECT_FALSE(s.screen->inputViewShowed());
    EXPECT_EQ(s.screen->zoomField()->text(), c.shown);
    EXPECT_FLOAT_EQ(s.app->zoomDouble(), c.zoom);
    const std::string stored = UserDefaults::standard().stringForKey("zoomDouble");
    // The stored text is not always the typed one: "5" stays "5" in the field but is stored as
    // "5.0". A refused input stores "1.9".
    EXPECT_EQ(stored, c.toast ? "1.9" : (std::string(c.typed) == "5" ? "5.0" : c.typed));
    auto toast = s.toast();
    ASSERT_EQ(toast != nullptr, c.toast);
    if (toast) {
      EXPECT_EQ(toast->label()->text(), "设置放大倍数不合法，请更改!");
      EXPECT_EQ(toast->center(), (ui::Point{160, 230}));
      driver().advance(2.6);
      EXPECT_FALSE(toast->superview()) << "gone after its 2 s and the fade";
    }
  }
}

TEST(SettingsScreen, GoingBackWhileEditingDiscardsTheText) {
  Settings s;
  driver().tapView(s.screen->zoomField());
  driver().typeText("9");
  // Watches the screen without keeping it alive. The fixture's own pointer is reset below, so
  // expiry shows that nothing else still holds the screen.
  std::weak_ptr<SetViewController> weak = s.screen;
  driver().tapView(s.screen->backButton());
  s.screen.reset();
  driver().advance(0.5);
  EXPECT_FALSE(s.app->setViewController()) << "the row let go of the screen";
  EXPECT_TRUE(weak.expired());
  EXPECT_FLOAT_EQ(s.app->zoomDouble(), 1.9f);
  // Nothing was ever written: 1.9 is the value in use without a stored one.
  EXPECT_TRUE(UserDefaults::standard().objectForKey("zoomDouble").isNil());
}

TEST(SettingsScreen, SegmentsIgnoreTheFirstMomentThenChangeHostAndDirection) {
  Settings s(false);
  auto host = s.screen->webChooseSegment();
  // A segment is tapped by position, so its middle is converted to window coordinates, which
  // driver().tap() takes.
  auto centreOf = [](const std::shared_ptr<ui::SegmentedControl>& c, int i) {
    const ui::Rect r = c->segmentRect(i);
    return c->convertPointToView({r.midX(), r.midY()}, nullptr);
  };
  // The fixture did not wait, so this tap falls within the guard, and the stored host stays "0".
  driver().tap(centreOf(host, 1));
  EXPECT_EQ(s.app->webIndex(), 0) << "within 0.3 s of the screen's making";
  EXPECT_TRUE(UserDefaults::standard().objectForKey("zhandianflag").stringValue() == "0");

  driver().advance(0.4);
  // Two changes in a row: the last one must win in the stored flag, the app's index and the
  // download host alike.
  driver().tap(centreOf(host, 2));
  driver().tap(centreOf(host, 1));
  EXPECT_EQ(UserDefaults::standard().stringForKey("zhandianflag"), "1");
  EXPECT_EQ(s.app->webIndex(), 1);
  EXPECT_EQ(s.app->webOfDownload(), apptest::site().imageHosts().at(1));

  driver().tap(centreOf(s.screen->orderSegment(), 1));
  EXPECT_EQ(UserDefaults::standard().stringForKey("readOrderFlag"), "1");
  EXPECT_EQ(s.app->orderIndex(), 1);

  // A cleared selection is no index at all.
  host->setSelectedSegmentIndex(ui::SegmentedControl::kNoSegment);
  // The handler is called directly with nothing selected; it must keep index 1 instead of storing
  // the no-segment value.
  s.screen->touchSegment(*host);
  EXPECT_EQ(s.app->webIndex(), 1);
}

TEST(SettingsScreen, LockSwitchStopsTheScreensFromTurning) {
  Settings s;
  driver().tapView(s.screen->rotateSwitch());
  EXPECT_TRUE(s.app->lockOrientation());
  EXPECT_EQ(UserDefaults::standard().stringForKey("lockOrientationOrNot"), "1");
  EXPECT_FALSE(s.screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
  // Taken before the turn, so the comparison holds whatever the portrait frame is.
  const ui::Rect before = s.screen->bgView()->frame();
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  driver().flush();
  EXPECT_FALSE(s.app->isHorizontalScreen());
  EXPECT_EQ(s.screen->bgView()->frame(), before);

  // The device goes back upright while still locked, so that the next turn after unlocking is a
  // real change of orientation.
  driver().turnDevice(ui::DeviceOrientation::Portrait);
  driver().tapView(s.screen->rotateSwitch());
  EXPECT_FALSE(s.app->lockOrientation());
  EXPECT_EQ(UserDefaults::standard().stringForKey("lockOrientationOrNot"), "0");
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  driver().flush();
  EXPECT_TRUE(s.app->isHorizontalScreen());
  EXPECT_EQ(s.screen->bgView()->frame(), (ui::Rect{0, 44, 480, 300}));
  // The box keeps 20 on either side: 480-40 = 440 here, 320-40 = 280 in portrait.
  EXPECT_EQ(s.screen->imageView2()->frame(), (ui::Rect{20, 86, 440, 170}));
}

TEST(SettingsScreen, APictureButtonRepaintsEveryScreen) {
  Settings s;
  auto buttons = s.screen->bgSetView()->subviewsOfKind<ui::Button>();
  std::shared_ptr<ui::Button> last;
  // Found by tag, not by place in the list; tags start at 0, so 16 is the last of the 17.
  for (auto& b : buttons)
    if (b->tag() == 16) last = b;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->frame(), (ui::Rect{1445, 5, 85, 127}));
  // Scrolled to the end, 1535-300 = 1235, which puts the button at 1445-1235 = 210 within the
  // strip, where a tap can reach it.
  s.screen->bgSetView()->setContentOffset({1535 - 300, 0});
  driver().flush();
  driver().tapView(last);
  EXPECT_EQ(UserDefaults::standard().objectForKey("backgroundImgTag").intValue(), 16);
  // Picture names count from 1 and tags from 0, so tag 16 means bg_17.png.
  auto picture = ui::Image::imageNamed("bg_17.png");
  EXPECT_EQ(s.screen->bgView()->image(), picture);
  EXPECT_EQ(s.more->bgView()->image(), picture);
  EXPECT_EQ(s.app->backgroundImg(), picture);
  // A tab never shown yet takes the new picture when its views are built.
  EXPECT_EQ(s.app->bookStoreSearchController()->view() ? s.app->bookStoreSearchController()->bgView()->image() : nullptr,
            picture);
}

TEST(SettingsScreen, TheStripShowsSeventeenThumbnailsEachWithinItsButton) {
  Settings s;
  auto strip = s.screen->bgSetView();
  auto buttons = strip->subviewsOfKind<ui::Button>();
  ASSERT_EQ(buttons.size(), 17u);
  // Packed as red, green, blue, alpha from the highest byte down: 220 for each colour, fully
  // opaque.
  const std::uint32_t gray = (220u << 24) | (220u << 16) | (220u << 8) | 255u;
  for (auto& b : buttons) {
    SCOPED_TRACE(b->tag());
    // Scrolled so that the button stands in the strip's view.
    strip->setContentOffset({std::clamp(b->frame().minX() - 5, 0.0, 1535 - strip->bounds().width()), 0});
    driver().flush();
    const ui::Rect button = b->convertRectToView(b->bounds(), nullptr);
    auto thumb = b->imageView();
    const ui::Rect seen = thumb->convertRectToView(thumb->bounds(), nullptr);
    EXPECT_TRUE(button.contains(seen));
    const ui::Size natural = thumb->image()->size();
    EXPECT_NEAR(seen.width() / seen.height(), natural.width / natural.height, 0.01) << "the picture keeps its aspect";
    EXPECT_NEAR(seen.midX(), button.midX(), 0.5);
    // The larger of the two ratios must be 1: the picture touches its button's edges in one
    // direction and may leave room in the other.
    EXPECT_NEAR(std::max(seen.width() / button.width(), seen.height() / button.height()), 1.0, 0.01)
        << "a larger picture is shrunk to fill its button one way";
    // Between two buttons the strip's gray shows: no picture spills over.
    auto shot = driver().snapshot();
    const double k = shot->scale();
    // Buttons are 85 wide at a step of 90, so 2.5 past the right edge is the middle of the 5 wide
    // gap. The factor k turns points into the snapshot's pixels.
    EXPECT_EQ(shot->pixelAt(static_cast<int>((button.maxX() + 2.5) * k), static_cast<int>(button.midY() * k)), gray);
    // Every pass taps another picture, so the stored tag must change each time and can't be left
    // over from the pass before.
    driver().tap({seen.midX(), seen.midY()});
    EXPECT_EQ(UserDefaults::standard().objectForKey("backgroundImgTag").intValue(), b->tag())
        << "the tap picks the picture seen under the finger";
  }
}
