// The eye's checks on small made-up screens: each kind of fault is reported
// with the view it concerns, and a sound screen gives no finding.

#include <gtest/gtest.h>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Tour/ScreenCheck.h"

namespace {

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text) {
  auto l = ui::View::make<ui::Label>(frame);
  l->setText(text);
  l->setFont(ui::Font::systemFont(14));
  return l;
}

std::vector<std::string> checks(const std::vector<tour::Finding>& findings) {
  std::vector<std::string> out;
  for (auto& f : findings) out.push_back(f.check);
  return out;
}

// A white screen below the status bar, in a fresh world's window.
std::shared_ptr<ui::View> whiteScreen() {
  apptest::resetWorld();
  auto screen = ui::View::make<ui::View>(ui::Rect{0, 20, 320, 460});
  screen->setBackgroundColor(ui::Color::whiteColor());
  apptest::driver().window()->addSubview(screen);
  return screen;
}

TEST(ScreenCheck, ReportsWhatTheEyeWouldSee) {
  auto screen = whiteScreen();
  auto window = apptest::driver().window();
  auto title = label({10, 0, 300, 30}, "排行榜");
  screen->addSubview(title);
  // Too long for its room: cut short, and rightly so.
  auto longName = label({10, 40, 40, 30}, "一个很长很长的漫画名字");
  screen->addSubview(longName);
  const std::vector<tour::Placed> placed = {{"title", title, {10, 20, 300, 30}}};
  EXPECT_TRUE(tour::checkWindow(*window, placed, {}).empty());

  // Partly below the window's foot.
  auto low = label({10, 440, 100, 30}, "第1/8页");
  screen->addSubview(low);
  // An opaque box drawn over the title.
  auto box = ui::View::make<ui::View>(ui::Rect{0, 0, 200, 40});
  box->setBackgroundColor(ui::Color::blackColor());
  screen->addSubview(box);
  auto findings = tour::checkWindow(*window, {{"title", title, {10, 0, 300, 30}}}, {});
  EXPECT_EQ(checks(findings), (std::vector<std::string>{"covered", "outside", "placed"}));
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_NE(findings[0].text.find("\"排行榜\""), std::string::npos) << findings[0].text;
  EXPECT_NE(findings[1].text.find("\"第1/8页\""), std::string::npos) << findings[1].text;
  EXPECT_NE(findings[2].text.find("stands at (10, 20, 300, 30), expected (10, 0, 300, 30)"), std::string::npos)
      << findings[2].text;

  // What a screen does on purpose is named and let pass.
  const std::vector<tour::Allowance> allowed = {
      {"the box lies over the title", [&](const ui::View& v) { return &v == box.get(); }},
      {"the caption waits below the screen", [&](const ui::View& v) { return &v == low.get(); }}};
  EXPECT_TRUE(tour::checkWindow(*window, {}, allowed).empty());
  screen->removeFromSuperview();
}

// A click at the centre of a control that hangs out of its row reaches the
// row instead; a black caption on a dark bar cannot be read, while a white
// bold title on it can, and both read on a mid-tone bar.
TEST(ScreenCheck, FindsAControlAClickMissesAndATextTheEyeCannotRead) {
  auto screen = whiteScreen();
  auto window = apptest::driver().window();
  // Most of the hanging box lies past the row's end, as a check box did.
  auto row = ui::View::make<ui::View>(ui::Rect{10, 100, 250, 40});
  screen->addSubview(row);
  auto inside = ui::View::make<ui::Button>(ui::Rect{180, 5, 40, 30});
  auto hanging = ui::View::make<ui::Button>(ui::Rect{235, 5, 53, 30});
  hanging->setTag(7);
  row->addSubview(inside);
  row->addSubview(hanging);

  struct Bar {
    ui::Color colour;
    double y;
  } bars[] = {{ui::Color::rgb255(40, 52, 72), 200}, {ui::Color::rgb255(104, 130, 162), 260}};
  std::vector<std::shared_ptr<ui::Label>> captions;
  for (const auto& b : bars) {
    auto bar = ui::View::make<ui::View>(ui::Rect{0, b.y, 320, 44});
    bar->setBackgroundColor(b.colour);
    screen->addSubview(bar);
    auto caption = label({10, 7, 80, 30}, "第1/8页");
    caption->setFont(ui::Font::systemFont(12));
    bar->addSubview(caption);
    auto heading = label({120, 2, 95, 40}, "排行榜");
    heading->setFont(ui::Font::boldSystemFont(20));
    heading->setTextColor(ui::Color::whiteColor());
    bar->addSubview(heading);
    captions.push_back(caption);
  }

  auto findings = tour::checkWindow(*window, {}, {});
  EXPECT_EQ(checks(findings), (std::vector<std::string>{"unreachable", "contrast"}));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_NE(findings[0].text.find("tag 7"), std::string::npos) << findings[0].text;
  EXPECT_NE(findings[1].text.find("at (10, 227, 80, 30)"), std::string::npos) << findings[1].text;
  EXPECT_NE(findings[1].text.find("needs 4.5 : 1"), std::string::npos) << findings[1].text;
  screen->removeFromSuperview();
}

TEST(ScreenCheck, ContrastIsTheWcagRatio) {
  EXPECT_NEAR(tour::contrastRatio(ui::Color::blackColor(), ui::Color::whiteColor()), 21, 1e-9);
  EXPECT_NEAR(tour::contrastRatio(ui::Color::whiteColor(), ui::Color::whiteColor()), 1, 1e-9);
  // #777777 on white is the well-known 4.48 : 1.
  EXPECT_NEAR(tour::contrastRatio(ui::Color::rgb255(119, 119, 119), ui::Color::whiteColor()), 4.48, 0.01);
}

}  // namespace
