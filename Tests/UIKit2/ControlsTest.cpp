/*
 * These tests operate sliders, switches and segmented controls by simulated touch and by code, and
 * check both the resulting value and the events sent. The fixture subscribes to three events of a
 * control and appends a name for each one received, so tests can look at counts and at the last
 * event. The rule checked throughout is that a value set in code sends nothing, while a change
 * made by touch is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/SegmentedControl.h"
#include "Platform/UIKit/Slider.h"
#include "Platform/UIKit/Switch.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

class ControlsTest : public UiTest {
 protected:
  // Writes down every event of interest a control sends, in order.
  void record(const std::shared_ptr<Control>& c) {
    struct Named {
      unsigned event;
      const char* name;
    } names[] = {{ControlEventValueChanged, "changed"},
                 {ControlEventTouchUpInside, "up-inside"},
                 {ControlEventTouchUpOutside, "up-outside"}};
    for (auto n : names) {
      std::string name = n.name;
      // The name is captured by value because the loop variable is gone by the time an event
      // arrives. The empty first argument leaves the target open; the lambda does all the work.
      c->addTarget({}, [this, name] { events.push_back(name); }, n.event);
    }
  }
  int count(const std::string& name) const { return static_cast<int>(std::count(events.begin(), events.end(), name)); }
  std::vector<std::string> events;
};

TEST_F(ControlsTest, SliderDragReleasedOutsideChangesContinuouslyAndEndsOutside) {
  auto s = show(View::make<Slider>(Rect(10, 100, 223, 25)));
  s->setMaximumValue(9);
  s->setValue(0);
  record(s);
  // The thumb rectangle is in the slider's own coordinates, but the driver touches points of the
  // window, hence the conversion with nullptr.
  Point thumb = s->convertPointToView(s->thumbRect().center(), nullptr);
  // Halfway along the track, then on downwards far below the slider.
  driver->press(thumb);
  driver->moveTo({thumb.x + 100, thumb.y}, 0.2);
  int changesWhileDragging = count("changed");
  EXPECT_GT(changesWhileDragging, 1);
  // The thumb travels the width less its own width. Here 100 points give 4.5 of 9, so the full
  // travel is 200 of the 223 points.
  EXPECT_NEAR(s->value(), 4.5, 0.01);
  driver->moveTo({thumb.x + 100, thumb.y + 200}, 0.1);
  driver->release();
  EXPECT_EQ(count("up-outside"), 1);
  EXPECT_EQ(count("up-inside"), 0);
  EXPECT_EQ(events.back(), "up-outside");
  // The finger moved 200 points down before the release, and the value has not followed it: only
  // the horizontal position matters.
  EXPECT_NEAR(s->value(), 4.5, 0.01);

  // Past the end the value stops at the maximum.
  thumb = s->convertPointToView(s->thumbRect().center(), nullptr);
  events.clear();
  // The finger stays at the slider's height but ends far to the right of its edge at x = 233, so
  // this release also counts as outside.
  driver->drag(thumb, {thumb.x + 400, thumb.y}, 0.2);
  EXPECT_EQ(s->value(), 9);
  EXPECT_EQ(count("up-inside"), 0);
  EXPECT_EQ(count("up-outside"), 1);
}

TEST_F(ControlsTest, SliderSetInCodeOrTouchedBesideTheThumbSendsNothing) {
  auto s = show(View::make<Slider>(Rect(10, 100, 223, 25)));
  s->setMinimumValue(0);
  s->setMaximumValue(10);
  record(s);
  struct Case {
    // The order matters for the last case: the slider stands at 10 when NaN arrives, so the
    // expected 0 cannot be an old value left in place.
    double asked, kept;
  } cases[] = {{3, 3}, {-4, 0}, {12, 10}, {std::nan(""), 0}};
  for (auto c : cases) {
    s->setValue(c.asked);
    EXPECT_EQ(s->value(), c.kept);
  }
  EXPECT_TRUE(events.empty());
  s->setValue(0);
  // A drag that starts on the far end of the track does not grab the thumb.
  Point farEnd = s->convertPointToView(Point{215, 12}, nullptr);
  driver->drag(farEnd, {farEnd.x - 100, farEnd.y}, 0.2);
  EXPECT_EQ(s->value(), 0);
  EXPECT_EQ(count("changed"), 0);
}

TEST_F(ControlsTest, SliderThumbPictureSetsTheThumbSize) {
  auto s = View::make<Slider>(Rect(0, 0, 200, 30));
  s->setThumbImage(Image::imageWithColor(Size{12, 20}, 1, 0, 0, 1));
  EXPECT_EQ(s->thumbSize(), (Size{12, 20}));
  s->setValue(1);
  // At the top of the range the thumb touches the right edge: x = 200 - 12 = 188. It is centred in
  // height: y = (30 - 20) / 2 = 5.
  EXPECT_EQ(s->thumbRect(), Rect(188, 5, 12, 20));
}

TEST_F(ControlsTest, SwitchFlipsOnATapButNotWhenSetInCode) {
  auto sw = show(View::make<Switch>(Rect(100, 100, 97, 30)));
  EXPECT_EQ(sw->frame().size, Switch::kDefaultSize);
  record(sw);
  // The switch is now on, so the first tap below has to turn it off.
  sw->setOn(true);
  EXPECT_TRUE(events.empty());
  driver->tapView(sw);
  EXPECT_FALSE(sw->isOn());
  EXPECT_EQ(count("changed"), 1);
  driver->tapView(sw);
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(count("changed"), 2);
}

TEST_F(ControlsTest, SegmentedControlSendsOnlyForATapOnAnotherSegment) {
  auto seg = View::make<SegmentedControl>(std::vector<std::string>{"A", "B", "C"});
  seg->setFrame(Rect(10, 100, 180, 35));
  seg->setSegmentedControlStyle(SegmentedControlStyle::Bar);
  show(seg);
  record(seg);
  seg->setSelectedSegmentIndex(1);
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  EXPECT_TRUE(events.empty());

  Point centreOf2 = seg->convertPointToView(seg->segmentRect(2).center(), nullptr);
  Point centreOf1 = seg->convertPointToView(seg->segmentRect(1).center(), nullptr);
  driver->tap(centreOf1);  // already selected
  EXPECT_EQ(count("changed"), 0);
  driver->tap(centreOf2);
  EXPECT_EQ(seg->selectedSegmentIndex(), 2);
  EXPECT_EQ(count("changed"), 1);

  // Only indexes 0 to 2 exist. One beyond them clears the selection instead of keeping segment 2,
  // and asking for a missing title gives an empty string.
  seg->setSelectedSegmentIndex(7);
  EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  EXPECT_EQ(seg->titleForSegmentAtIndex(3), "");
}

}  // namespace
