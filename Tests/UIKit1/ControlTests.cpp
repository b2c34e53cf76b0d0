#include <gtest/gtest.h>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Button.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

using Controls = UiTest;

TEST_F(Controls, ButtonSendsTouchUpInsideOrOutsideToLiveTargetsOnly) {
  auto button = show(View::make<Button>(Rect(100, 100, 100, 40)));
  std::vector<std::string> events;
  auto owner = std::make_shared<int>(0);
  button->addTarget(owner, [&] { events.push_back("inside"); }, ControlEventTouchUpInside);
  button->addTarget(owner, [&] { events.push_back("outside"); }, ControlEventTouchUpOutside);
  button->addTarget({}, [&] { events.push_back("down"); }, ControlEventTouchDown);

  driver->press(Point{150, 120});
  EXPECT_TRUE(button->isHighlighted());
  driver->release();
  EXPECT_FALSE(button->isHighlighted());
  driver->press(Point{150, 120});
  driver->moveTo(Point{300, 400});
  EXPECT_FALSE(button->isHighlighted());
  driver->release();
  EXPECT_EQ(events, (std::vector<std::string>{"down", "inside", "down", "outside"}));

  events.clear();
  owner.reset();  // the screen that owned the actions is gone
  driver->tap(Point{150, 120});
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));

  button->setEnabled(false);
  events.clear();
  driver->tap(Point{150, 120});
  EXPECT_TRUE(events.empty());
}

TEST_F(Controls, PerStateValuesFallBackToNormal) {
  auto b = View::make<Button>(Rect(0, 0, 100, 40));
  auto normal = Image::imageWithColor({10, 10}, 1, 0, 0, 1);
  auto pressed = Image::imageWithColor({10, 10}, 0, 1, 0, 1);
  b->setTitle("收藏");
  b->setTitle("已收藏", ControlStateSelected);
  b->setTitleColor(Color::blackColor());
  b->setImage(normal);
  b->setImage(pressed, ControlStateHighlighted);
  struct Case {
    bool highlighted, selected;
    std::string title;
    std::shared_ptr<Image> image;
  };
  const Case cases[] = {
      {false, false, "收藏", normal},
      {true, false, "收藏", pressed},
      {false, true, "已收藏", normal},
      {true, true, "已收藏", pressed},
  };
  for (const auto& c : cases) {
    b->setHighlighted(c.highlighted);
    b->setSelected(c.selected);
    EXPECT_EQ(b->currentTitle(), c.title);
    EXPECT_EQ(b->currentImage(), c.image);
    EXPECT_EQ(b->titleColorForState(b->state()), Color::blackColor());
  }
  b->titleLabel()->setFont(Font::systemFont(14));
  b->setTitleFont(Font::boldSystemFont(16), ControlStateHighlighted);
  b->setHighlighted(true);
  EXPECT_EQ(b->titleLabel()->font(), Font::boldSystemFont(16));
  b->setSelected(false);
  b->setHighlighted(false);
  EXPECT_EQ(b->titleLabel()->font(), Font::systemFont(14));
  b->setTitleEdgeInsets(EdgeInsets{0, 20, 0, 0});
  b->layoutIfNeeded();
  EXPECT_GT(b->titleLabel()->frame().x(), b->imageView()->frame().maxX());
  EXPECT_EQ(b->displayedText(), "收藏");
}

TEST_F(Controls, SpinnerSizesTurnsAndHidesWhenStopped) {
  struct Case {
    ActivityIndicatorStyle style;
    double side;
  };
  for (auto c : {Case{ActivityIndicatorStyle::White, 20}, Case{ActivityIndicatorStyle::Gray, 20},
                 Case{ActivityIndicatorStyle::WhiteLarge, 30}}) {
    auto s = View::make<ActivityIndicator>(c.style);
    EXPECT_EQ(s->bounds().size, (Size{c.side, c.side}));
    EXPECT_TRUE(s->isHidden());
  }
  auto spinner = show(View::make<ActivityIndicator>(ActivityIndicatorStyle::Gray));
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  int step = spinner->step();
  driver->advance(0.25);
  EXPECT_NE(spinner->step(), step);
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  step = spinner->step();
  driver->advance(0.5);
  EXPECT_EQ(spinner->step(), step);
}
