// The brief overlay on its own: text, size per device and orientation, the
// scroll margin and which taps close it.

#include <gtest/gtest.h>

#include "Platform/UIKit/Screen.h"
#include "Src/Detail/BriefView.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;

namespace {

// Stands in for the overlay's owner and counts the close reports, so a tap that reports twice
// would show up as well as one that reports nothing.
struct Closer : BriefViewDelegate {
  int closed = 0;
  void briefViewClosed() override { ++closed; }
};

}  // namespace

TEST(BriefView, TextAndFrameForEachDeviceAndOrientation) {
  struct Case {
    bool pad;
    bool landscape;
    ui::Rect frame;
    double margin;
    double fontSize;
  } cases[] = {
      {false, false, {0, 0, 320, 460}, 10, 14},
      {false, true, {0, 0, 480, 300}, 10, 14},
      {true, false, {0, 0, 768, 1004}, 20, 19},
      {true, true, {0, 0, 1024, 748}, 20, 19},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pad << c.landscape);
    apptest::resetWorld();
    // The device kind is global and has to be set before the overlay is made: the portrait cases
    // make no later layout call.
    ui::Device::current().setKind(c.pad ? ui::DeviceKind::Pad : ui::DeviceKind::Phone);
    auto brief = BriefView::initWithBriefString("一个故事");
    if (c.landscape) brief->setHFrame();
    EXPECT_EQ(brief->briefLabel()->text(), "\n(点击屏幕隐藏窗口)\n简介:\n    一个故事");
    EXPECT_EQ(brief->briefLabel()->font().size, c.fontSize);
    EXPECT_EQ(brief->frame(), c.frame);
    const auto label = brief->briefLabel()->frame();
    EXPECT_EQ(label.origin.x, c.margin);
    // The margin counts on both sides of the width, 320 - 2 * 10 = 300 on an upright phone, but
    // once in the content height below.
    EXPECT_EQ(label.size.width, c.frame.size.width - 2 * c.margin);
    EXPECT_EQ(brief->contentSize().height, label.size.height + c.margin);
    EXPECT_EQ(brief->backgroundColor(), ui::Color::rgb255(220, 220, 220));
  }
}

TEST(BriefView, LongTextScrollsAndTurningReLaysIt) {
  apptest::resetWorld();
  std::string text;
  // 80 copies of 14 characters make 1120, far more than a 300 point wide label at size 14 can fit
  // into 460 points of height.
  for (int i = 0; i < 80; ++i) text += "很长的简介文字，一行又一行。";
  auto brief = BriefView::initWithBriefString(text);
  EXPECT_GT(brief->contentSize().height, brief->frame().size.height) << "taller than the screen";
  const double portraitHeight = brief->briefLabel()->frame().size.height;
  brief->setHFrame();
  EXPECT_EQ(brief->frame().size.width, 480);
  EXPECT_LT(brief->briefLabel()->frame().size.height, portraitHeight) << "wider lines, fewer of them";
}

TEST(BriefView, TapClosesOnlyWhileVisible) {
  apptest::resetWorld();
  auto closer = std::make_shared<Closer>();
  auto brief = BriefView::initWithBriefString("无简介！");
  brief->setExDelegate(closer);
  // The host starts at y 20, so the window point (160, 200) is (160, 180) inside the overlay.
  auto screen = ui::View::make<ui::View>(ui::Rect{0, 20, 320, 460});
  driver().window()->addSubview(screen);
  screen->addSubview(brief);

  // Alpha alone decides here; the overlay stays in the view tree and under the finger for both
  // taps.
  brief->setAlpha(0);
  driver().tap({160, 200});
  EXPECT_EQ(closer->closed, 0) << "a faded-out overlay ignores taps";
  brief->setAlpha(1);
  driver().tap({160, 200});
  EXPECT_EQ(closer->closed, 1);
  closer.reset();
  driver().tap({160, 200});  // the owner is gone: nobody to tell, no crash
}
