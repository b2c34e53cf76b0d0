/*
 * Checks buttons, a spinner, segmented controls and an alert by what they report after touches,
 * state changes and layout. Tests that need touches, time or drawing show the control and work
 * through the fixture's driver; the others build it alone and call layoutIfNeeded before reading
 * frames. Expected sizes and truncation are computed from image sizes and textWidth, not from
 * stored pictures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/SegmentedControl.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

using Controls = UiTest;

TEST_F(Controls, ButtonSendsTouchUpInsideOrOutsideToLiveTargetsOnly) {
  auto button = show(View::make<Button>(Rect(100, 100, 100, 40)));
  std::vector<std::string> events;
  // Its lifetime, not its value, decides whether the two actions added with it still run. The
  // lambdas do not capture it, so the reset below really releases it.
  auto owner = std::make_shared<int>(0);
  button->addTarget(owner, [&] { events.push_back("inside"); }, ControlEventTouchUpInside);
  button->addTarget(owner, [&] { events.push_back("outside"); }, ControlEventTouchUpOutside);
  // An empty owner is not the same as one that has gone: this action keeps firing after the reset.
  button->addTarget({}, [&] { events.push_back("down"); }, ControlEventTouchDown);

  driver->press(Point{150, 120});
  EXPECT_TRUE(button->isHighlighted());
  driver->release();
  EXPECT_FALSE(button->isHighlighted());
  driver->press(Point{150, 120});
  // Well outside the button, which spans (100, 100) to (200, 140). The highlight must go while the
  // finger is still down, and the release then counts as outside.
  driver->moveTo(Point{300, 400});
  EXPECT_FALSE(button->isHighlighted());
  driver->release();
  EXPECT_EQ(events, (std::vector<std::string>{"down", "inside", "down", "outside"}));

  events.clear();
  owner.reset();  // the screen that owned the actions is gone
  driver->tap(Point{150, 120});
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));

  // A disabled button must not even send the touch down, which needs no live owner.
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
  // Each value falls back on its own. In the last row both flags are set: the title comes from
  // selected, which has no image, and the image from highlighted, which has no title.
  const Case cases[] = {
      {false, false, "收藏", normal},
      {true, false, "收藏", pressed},
      {false, true, "已收藏", normal},
      {true, true, "已收藏", pressed},
  };
  for (const auto& c : cases) {
    // Both flags are set for each row, so no row depends on the state left by the one before.
    b->setHighlighted(c.highlighted);
    b->setSelected(c.selected);
    EXPECT_EQ(b->currentTitle(), c.title);
    EXPECT_EQ(b->currentImage(), c.image);
    EXPECT_EQ(b->titleColorForState(b->state()), Color::blackColor());
  }
  // A font set directly on the label serves as the normal one: the highlighted font replaces it
  // for a while, and it must come back afterwards.
  b->titleLabel()->setFont(Font::systemFont(14));
  b->setTitleFont(Font::boldSystemFont(16), ControlStateHighlighted);
  b->setHighlighted(true);
  EXPECT_EQ(b->titleLabel()->font(), Font::boldSystemFont(16));
  b->setSelected(false);
  b->setHighlighted(false);
  EXPECT_EQ(b->titleLabel()->font(), Font::systemFont(14));
  // The left inset pushes the title past the 10 point wide image. The button is never shown, so
  // layout has to be forced before the frames are read.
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
  // Read again because the spinner turned while it ran. From here, half a second must leave the
  // step alone.
  step = spinner->step();
  driver->advance(0.5);
  EXPECT_EQ(spinner->step(), step);
}

TEST_F(Controls, ButtonImageShrinksToItsContentAreaAndTheBackgroundStretches) {
  // The expected frames come from shrinking to fit, then centring. In the third row insets of 5
  // leave 90 by 30, so a 200 square becomes 30 by 30 at x = 5 + (90 - 30) / 2 = 35. In the second,
  // 200 by 50 halves to 100 by 25, leaving 7.5 above and below.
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

// A title is cut short only when it is wider than its room, measured with
// the font it is drawn in; the room counts each inset once.
TEST_F(Controls, TitlesAreTruncatedOnlyWhenWiderThanTheirRoom) {
  const Font small = Font::systemFont(12);
  // Widths are measured at run time, so the cases sit right at the limit with any font. With a
  // right inset of 20, a button of ceil(stop) + 20 leaves just enough room, and would fail if the
  // inset were counted twice; stop + 10 leaves 10 points too few.
  const double stop = textWidth("停止下载", small), download = textWidth("下  载", small);
  struct Case {
    const char* title;
    Font font;
    double width;
    EdgeInsets insets;
    bool truncated;
  } cases[] = {
      {"知道啦!啰嗦", Font::boldSystemFont(17), 260, {}, false},
      {"停止下载", small, std::ceil(stop) + 20, {0, 0, 0, 20}, false},  // just fits beside its inset
      {"停止下载", small, 85, {0, 0, 0, 20}, false},
      {"停止下载", small, stop + 10, {0, 0, 0, 20}, true},
      {"下  载", small, std::ceil(download), {}, false},  // blanks do not wrap a title that fits
      {"一个放不下的很长很长的标题", small, 60, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " in " + std::to_string(c.width));
    auto b = show(View::make<Button>(Rect(10, 10, c.width, 30)));
    b->setTitle(c.title);
    b->setTitleFont(c.font);
    b->setTitleEdgeInsets(c.insets);
    driver->flush();
    EXPECT_EQ(b->titleLabel()->wasTextTruncated(), c.truncated);
    if (!c.truncated) {
      EXPECT_GE(b->titleLabel()->frame().width(), textWidth(c.title, c.font));
    }
    // The label may not gain room by running into the right inset; the small allowance is for
    // rounding.
    EXPECT_LE(b->titleLabel()->frame().maxX(), c.width - c.insets.right + 1e-6);
    // Besides clearing the space for the next case, this keeps these buttons out of the search
    // below, which expects to find only the alert's.
    b->removeFromSuperview();
  }

  struct Segments {
    std::vector<std::string> titles;
    double width;
  } rows[] = {{{"网通", "北方电信", "南方电信"}, 160}, {{"网通", "北方电信", "南方电信"}, 190},
              {{"左向右☛", "右向左☚"}, 106}, {{"网通", "北方电信", "南方电信"}, 100}};
  for (const auto& row : rows) {
    auto seg = show(View::make<SegmentedControl>(row.titles));
    seg->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    seg->setFrame(Rect(10, 60, row.width, 35));
    driver->flush();
    for (int i = 0; i < seg->numberOfSegments(); ++i) {
      // The reported truncation must agree with the measured widths in both directions, so a title
      // that fits yet is cut fails as well as one that overflows unreported.
      const bool wider = textWidth(row.titles[static_cast<std::size_t>(i)], seg->titleFont()) > seg->titleRect(i).width();
      EXPECT_EQ(seg->wasTitleTruncated(i), wider) << row.titles[static_cast<std::size_t>(i)] << " in " << row.width;
      // From 160 points up, about 53 for each of three segments, the titles must also really fit.
      // The narrower rows only need the two answers to agree.
      if (row.width >= 160) {
        EXPECT_FALSE(wider) << row.titles[static_cast<std::size_t>(i)] << " fits its segment";
      }
    }
    seg->removeFromSuperview();
  }

  // An alert's one wide button.
  auto alert = AlertView::create("", "网络连接失败", {}, "", {"知道啦!啰嗦"});
  alert->show();
  driver->flush();
  auto buttons = driver->findViewsOfKind<Button>();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->currentTitle(), "知道啦!啰嗦");
  EXPECT_FALSE(buttons[0]->titleLabel()->wasTextTruncated());
  alert->dismiss();
}
