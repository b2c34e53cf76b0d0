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

TEST_F(Controls, ButtonImageShrinksToItsContentAreaAndTheBackgroundStretches) {
  struct Case {
    Size button, image;
    EdgeInsets content;
    Rect expected;
  } cases[] = {
      {{85, 127}, {320, 460}, {}, {0, (127 - 460 * 85 / 320.0) / 2, 85, 460 * 85 / 320.0}},  // taller than wide
      {{100, 40}, {200, 50}, {}, {0, 7.5, 100, 25}},   // wider than tall: as wide as the button
      {{100, 40}, {200, 200}, {5, 5, 5, 5}, {35, 5, 30, 30}},  // within the content insets
      {{100, 40}, {20, 10}, {}, {40, 15, 20, 10}},     // a small picture keeps its size
  };
  for (const auto& c : cases) {
    auto b = View::make<Button>(Rect({}, c.button));
    b->setContentEdgeInsets(c.content);
    b->setImage(Image::imageWithColor(c.image, 1, 0, 0, 1));
    b->layoutIfNeeded();
    Rect f = b->imageView()->frame();
    EXPECT_NEAR(f.x(), c.expected.x(), 1e-6) << c.image.width;
    EXPECT_NEAR(f.y(), c.expected.y(), 1e-6) << c.image.width;
    EXPECT_NEAR(f.width(), c.expected.width(), 1e-6) << c.image.width;
    EXPECT_NEAR(f.height(), c.expected.height(), 1e-6) << c.image.width;
  }
  // A background picture fills the bounds whatever its size.
  auto b = show(View::make<Button>(Rect(10, 10, 60, 30)));
  b->setBackgroundImage(Image::imageWithColor({200, 200}, 0, 0, 1, 1));
  auto shot = driver->snapshot();
  const double k = shot->scale();
  for (Point p : {Point{11, 11}, Point{69, 39}, Point{40, 25}})
    EXPECT_EQ(shot->pixelAt(static_cast<int>(p.x * k), static_cast<int>(p.y * k)), 0x0000ffffu) << p.x;
  EXPECT_NE(shot->pixelAt(static_cast<int>(71 * k), static_cast<int>(25 * k)), 0x0000ffffu);
}
