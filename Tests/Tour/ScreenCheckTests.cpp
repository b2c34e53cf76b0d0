// The eye's checks on small made-up screens: each kind of fault is reported
// with the view it concerns, and a sound screen gives no finding.

#include <gtest/gtest.h>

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

TEST(ScreenCheck, ReportsWhatTheEyeWouldSee) {
  apptest::resetWorld();
  auto window = apptest::driver().window();
  auto screen = ui::View::make<ui::View>(ui::Rect{0, 20, 320, 460});
  window->addSubview(screen);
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

}  // namespace
