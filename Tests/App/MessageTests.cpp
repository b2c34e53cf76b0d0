// The toast and the busy box, the count-limited guides, and the two small
// helpers (colours from hexadecimal text, pictures redrawn at a size).

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Base/MyToolbar.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Shell/MyColor.h"
#include "Src/Shell/ScalImage.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;

namespace {

// Adds a 320 x 460 view to the window, starting 20 points down, as a stand for the boxes. The
// window must already exist, so call it after resetWorld() or apptest::launch().
std::shared_ptr<ui::View> screenView() {
  auto view = ui::View::make<ui::View>(ui::Rect{0, 20, 320, 460});
  driver().window()->addSubview(view);
  return view;
}

}  // namespace

TEST(Toast, DisappearsAfterItsLifetimeAndTheFade) {
  apptest::resetWorld();
  auto screen = screenView();
  auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
  toast->setCenter({160, 208});
  screen->addSubview(toast);
  toast->addMessage("作品已经收藏了!", 2);
  EXPECT_EQ(toast->label()->text(), "作品已经收藏了!");
  EXPECT_EQ(toast->label()->frame(), toast->bounds());
  EXPECT_TRUE(driver().findViewWithText("作品已经收藏了!"));

  // The clock is stepped around the lifetime of 2 seconds: at 1.9 the toast is untouched, at 2.1
  // it is fading, at 2.6 it is gone.
  driver().advance(1.9);
  EXPECT_EQ(toast->superview(), screen);
  EXPECT_EQ(toast->alpha(), 1);
  driver().advance(0.2);
  // The property takes its final value as soon as the fade starts, so 0 here does not mean that
  // the box has left its screen. Removal comes only when the fade has ended.
  EXPECT_EQ(toast->alpha(), 0) << "the fade has begun";
  EXPECT_EQ(toast->superview(), screen) << "still fading";
  driver().advance(0.5);
  EXPECT_FALSE(toast->superview());
  EXPECT_FALSE(ui::AlertView::visibleAlert());
}

// A lifetime of 0 on a box without a spinner means that the message goes to an alert with one
// button and the box itself is dropped. With a spinner the same 0 means "stay", as the busy box
// test shows.
TEST(Toast, WithoutLifetimeBecomesAnAlertAndLeavesNoBox) {
  apptest::resetWorld();
  auto screen = screenView();
  // Added before and after the message: the box goes either way.
  for (bool addFirst : {true, false}) {
    SCOPED_TRACE(addFirst);
    // The alert of the first round is never pressed, so without this the second round could find
    // the old one and pass on it.
    ui::AlertView::dismissAllForTesting();
    auto toast = MyAlertView::initWithFrame({110, 158, 100, 100});
    if (addFirst) screen->addSubview(toast);
    toast->addMessage("网络连接失败", 0);
    if (!addFirst) screen->addSubview(toast);
    auto alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "网络连接失败");
    EXPECT_EQ(alert->title(), "");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // In the second round the box joins the screen only after addMessage() has returned, so the
    // removal cannot be complete inside that call. The clock has to move a little before the
    // check.
    driver().advance(0.1);
    EXPECT_FALSE(toast->superview());
    EXPECT_TRUE(screen->subviewsOfKind<MyAlertView>().empty());
  }
}

TEST(Toast, BusyBoxShowsSpinnerAndTextAndStays) {
  apptest::resetWorld();
  auto screen = screenView();
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  // The spinner goes in before the message. That order makes addMessage() treat the lifetime of 0
  // as a busy box and give the label the strip from 65 to 95 below the spinner, not the whole box.
  box->addActivity();
  box->addMessage("正在更新...", 0);
  box->setCenter({160, 208});
  screen->addSubview(box);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  EXPECT_TRUE(box->downloadActivity()->isAnimating());
  EXPECT_EQ(box->downloadActivity()->alpha(), 1);
  EXPECT_EQ(box->downloadActivity()->center(), (ui::Point{50, 50}));
  EXPECT_EQ(box->label()->frame(), (ui::Rect{0, 65, 100, 30}));
  // Far longer than the lifetimes used for toasts here, to show that no timed removal is pending.
  // A busy box stays until it is taken away.
  driver().advance(30);
  EXPECT_EQ(box->superview(), screen);
  EXPECT_EQ(box->alpha(), 1);
}

TEST(Toast, RemovalThatOutlivesItsScreenTouchesNothing) {
  apptest::resetWorld();
  std::weak_ptr<MyAlertView> weakToast;
  {
    // Not added to the window, so this variable is the only owner of the screen and the end of the
    // block releases it together with its boxes.
    auto screen = ui::View::make<ui::View>(ui::Rect{0, 0, 320, 460});
    auto toast = MyAlertView::initWithFrame({0, 0, 100, 100});
    screen->addSubview(toast);
    toast->addMessage("删除成功", 1);
    // A weak pointer does not keep the toast alive, so it can tell whether something else, such as
    // the pending removal, still does.
    weakToast = toast;
    // And one released in the middle of its fade.
    auto fading = MyAlertView::initWithFrame({0, 0, 100, 100});
    screen->addSubview(fading);
    fading->removeSelf();
  }
  EXPECT_TRUE(weakToast.expired()) << "the pending removal does not keep the box alive";
  // Passes the toast's lifetime of 1 second and the length of a fade, so whatever was scheduled
  // for the two released boxes comes due now and must cope with their absence.
  driver().advance(3);
}

// The count is kept in the store under the key given by the caller. Calls 1 to 3 each add a box
// and raise it; calls 4 and 5 find it at the limit, add nothing and leave it at 3. The clock
// stands still in the loop, so the boxes pile up.
TEST(Guides, ShownWhileTheCountIsBelowTheLimit) {
  auto app = apptest::launch();
  auto screen = screenView();
  auto& defaults = foundation::UserDefaults::standard();
  for (int call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    const auto before = screen->subviewsOfKind<MyAlertView>().size();
    app->showGuideWithMsg("☟向下拉动列表获取当日最新更新内容☟", "ComicUpdateViewGuideTimes", 3, 3.5f, screen);
    const auto boxes = screen->subviewsOfKind<MyAlertView>();
    if (call <= 3) {
      ASSERT_EQ(boxes.size(), before + 1);
      EXPECT_EQ(boxes.back()->center(), (ui::Point{160, 208}));
      EXPECT_EQ(boxes.back()->frame().size, (ui::Size{100, 100}));
    } else {
      EXPECT_EQ(boxes.size(), before);
    }
    EXPECT_EQ(defaults.objectForKey("ComicUpdateViewGuideTimes").intValue(), std::min(call, 3));
  }
  // Covers the guide's lifetime of 3.5 seconds plus the fade, which leaves the screen empty for
  // the count of one below.
  driver().advance(4.1);
  EXPECT_TRUE(screen->subviewsOfKind<MyAlertView>().empty());

  // Landscape moves the guide to the landscape centre.
  driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
  // A different key has a count of its own. The first key is used up by now and would show
  // nothing.
  app->showGuideWithMsg("hint", "DetailViewGuideTimes", 3, 4.5f, screen);
  ASSERT_EQ(screen->subviewsOfKind<MyAlertView>().size(), 1u);
  EXPECT_EQ(screen->subviewsOfKind<MyAlertView>()[0]->center(), (ui::Point{240, 128}));
}

TEST(Guides, MessageCentrePerDeviceAndOrientation) {
  struct Case {
    ui::DeviceKind kind;
    ui::DeviceOrientation turn;
    ui::Point centre;
  };
  // The x value is half the screen's width in that position. The y value is half of its height
  // less 64: (480 - 64) / 2 = 208 and (320 - 64) / 2 = 128 on the phone, (1024 - 64) / 2 = 480 and
  // (768 - 64) / 2 = 352 on the pad.
  const Case cases[] = {
      {ui::DeviceKind::Phone, ui::DeviceOrientation::Portrait, {160, 208}},
      {ui::DeviceKind::Phone, ui::DeviceOrientation::LandscapeRight, {240, 128}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::PortraitUpsideDown, {384, 480}},
      {ui::DeviceKind::Pad, ui::DeviceOrientation::LandscapeLeft, {512, 352}},
  };
  for (const auto& c : cases) {
    auto app = apptest::launch();
    ui::Device::current().setKind(c.kind);
    // Lying flat in between makes the turn that follows a real change, also in the portrait row.
    driver().turnDevice(ui::DeviceOrientation::FaceUp);
    driver().turnDevice(c.turn);
    EXPECT_EQ(app->messageCentre(), c.centre);
  }
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}

TEST(Guides, DialogGuideAlertsOnce) {
  auto app = apptest::launch();
  auto& defaults = foundation::UserDefaults::standard();
  app->showDialogGuideWithMsg("点击屏幕中间显示菜单", "ContentViewGuide", 1);
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "点击屏幕中间显示菜单");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(defaults.objectForKey("ContentViewGuide"), foundation::Value(1));
  // Closes the first alert; otherwise visibleAlert() would still find it after the second call.
  alert->pressButtonAtIndex(0);
  app->showDialogGuideWithMsg("点击屏幕中间显示菜单", "ContentViewGuide", 1);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  EXPECT_EQ(defaults.objectForKey("ContentViewGuide"), foundation::Value(1));
}

TEST(Helpers, ColourFromHexadecimalText) {
  const ui::Color grey = ui::Color::rgb255(100, 100, 100);
  const ui::Color white = ui::Color::whiteColor();
  struct Case {
    const char* text;
    ui::Color expect;
  };
  // Surrounding blanks, then 0x or 0X, then # are taken off, and exactly six digits must remain.
  // Text of another length gives white instead of an error. Hexadecimal 64 is 6 * 16 + 4 = 100,
  // and ff8000 splits into 255, 128 and 0.
  const Case cases[] = {
      {"#646464", grey},        {"0X646464", grey},    {"0x646464", grey},     {"646464", grey},
      {"  #646464\n", grey},    {"#FFF", white},       {"#12345", white},      {"#6464641", white},
      {"", white},              {"#ff8000", ui::Color::rgb255(255, 128, 0)}, {"0x#646464", grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ui::Color got = MyColor::colorWithHexString(c.text);
    EXPECT_NEAR(got.r, c.expect.r, 1e-9);
    EXPECT_NEAR(got.g, c.expect.g, 1e-9);
    EXPECT_NEAR(got.b, c.expect.b, 1e-9);
    EXPECT_EQ(got.a, 1);
  }
}

TEST(Helpers, PictureRedrawnAtASizeIsStretched) {
  auto source = ui::Image::imageNamed("check_yes.png");
  ASSERT_TRUE(source);
  // The requested size is taken as it is, with no regard to the picture's proportions. At scale 1
  // points and pixels are the same number. An empty size or a null source gives null.
  auto wide = ScalImage::transformToSize(source, {60, 10});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), (ui::Size{60, 10}));
  EXPECT_EQ(wide->scale(), 1);
  EXPECT_EQ(wide->pixelSize(), (ui::PixelSize{60, 10}));
  EXPECT_FALSE(ScalImage::transformToSize(source, {0, 10}));
  EXPECT_FALSE(ScalImage::transformToSize(nullptr, {10, 10}));
}

TEST(Helpers, ToolbarShowsOnlyItsItems) {
  auto holder = ui::View::make<ui::View>(ui::Rect{0, 0, 100, 44});
  holder->setBackgroundColor(ui::Color::rgb255(10, 200, 30));
  auto bar = MyToolbar::initWithFrame({0, 0, 100, 44});
  holder->addSubview(bar);
  auto item = ui::View::make<ui::View>(ui::Rect{60, 10, 30, 24});
  item->setBackgroundColor(ui::Color::whiteColor());
  bar->addSubview(item);
  EXPECT_FALSE(bar->isOpaque());
  // Drawn at scale 1, so view coordinates serve as pixel positions. The item covers x 60 to 90 and
  // y 10 to 34: (70, 20) lies inside it, (5, 5) and (0, 0) lie outside.
  auto picture = ui::renderView(*holder, 1);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelAt(5, 5), picture->pixelAt(0, 0)) << "the bar itself lets the green through";
  EXPECT_NE(picture->pixelAt(70, 20), picture->pixelAt(0, 0)) << "its item shows";
}

TEST(Helpers, FitOrFillAPictureIntoAView) {
  struct Case {
    ui::Size picture;
    ui::ContentMode mode;
    ui::Rect frame;
  };
  // A 100 x 200 view: a picture no taller than the view's ratio is fitted; a
  // taller one fills and moves up by 0.9 of half its overhang.
  const Case cases[] = {
      {{100, 100}, ui::ContentMode::AspectFit, {5, 7, 100, 200}},
      {{100, 200}, ui::ContentMode::AspectFit, {5, 7, 100, 200}},
      {{100, 400}, ui::ContentMode::AspectFill, {0, 0.9 * (400 - 200) / 2, 100, 200}},
  };
  for (const auto& c : cases) {
    auto view = ui::View::make<ui::ImageView>(ui::Rect{5, 7, 100, 200});
    // Changes the mode and frame of the view passed in. Fitting leaves the frame at (5, 7), also
    // when both ratios are equal. For the 100 x 400 picture the overhang is 200, so y becomes 0.9
    // * 100 = 90 and x becomes 0.
    ABC::imageInImageView(c.picture, view);
    EXPECT_EQ(view->contentMode(), c.mode);
    EXPECT_EQ(view->frame(), c.frame);
  }
}
