/*
 * Checks the view tree through a real window: hit testing, touch delivery, editing and ownership
 * of subviews, layout, transforms and the main-thread rule. Each test builds its views and puts
 * them into the fixture's window where it needs one. It then sends touches or moves time on
 * through the driver, whose clock is virtual, so pauses and frames are exact. Two small View
 * subclasses record what reached them, and the tests read those records back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

namespace {

// Records which view the touches reached.
class TouchView : public View {
 public:
  using View::View;
  std::vector<std::string> log;
  void touchesBegan(const std::vector<Touch>& t, const Event&) override { log.push_back("began"); }
  void touchesEnded(const std::vector<Touch>& t, const Event&) override {
    // The tap count is part of the entry, so one comparison of the log checks both order and
    // counts.
    log.push_back("ended" + std::to_string(t.front().tapCount()));
    lastLocation = t.front().locationInView(this);
  }
  // Where the last touch lifted, in this view's own coordinates.
  Point lastLocation;
};

// Counts layout calls, so tests can tell merged requests from repeated ones.
class LayoutCounter : public View {
 public:
  using View::View;
  int layouts = 0;
  void layoutSubviews() override { ++layouts; }
};

}  // namespace

using ViewTree = UiTest;

TEST_F(ViewTree, HitTestingPassesOverHiddenTransparentAndInertSubtrees) {
  struct Case {
    const char* name;
    std::function<void(View&)> change;  // applied to the top view
    bool topWins;
  };
  // The faintest view that still takes touches lies somewhere between alpha 0.005 and 0.05.
  const Case cases[] = {
      {"visible", [](View&) {}, true},
      {"hidden", [](View& v) { v.setHidden(true); }, false},
      {"alpha zero", [](View& v) { v.setAlpha(0); }, false},
      {"nearly transparent", [](View& v) { v.setAlpha(0.005); }, false},
      {"faint but visible", [](View& v) { v.setAlpha(0.05); }, true},
      {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bottom = View::make<TouchView>(Rect(0, 0, 320, 480));
    auto top = View::make<View>(Rect(50, 50, 100, 100));
    auto child = View::make<TouchView>(Rect(10, 10, 50, 50));  // window (60..110)
    top->addSubview(child);
    bottom->addSubview(top);
    window->addSubview(bottom);
    c.change(*top);
    // The point is inside the child. A hit must go down to it through top, and a top that is
    // passed over must take its child along, leaving bottom.
    auto hit = window->hitTest(Point{70, 70}, nullptr);
    EXPECT_EQ(hit.get(), c.topWins ? static_cast<View*>(child.get()) : static_cast<View*>(bottom.get()));
    bottom->removeFromSuperview();
  }
}

TEST_F(ViewTree, HitTestFollowsBoundsOriginAndTransform) {
  auto scroller = View::make<View>(Rect(0, 100, 320, 100));
  auto item = View::make<View>(Rect(0, 200, 40, 40));
  scroller->addSubview(item);
  show(scroller);
  // With the bounds at 0 the item lies at window y 300 to 340, outside the scroller's 100 to 200.
  EXPECT_NE(window->hitTest(Point{20, 150}, nullptr), item);
  // Scrolling the bounds by 200 brings the item to the top of the scroller.
  scroller->setBounds(Rect(0, 200, 320, 100));
  // Window y 120 is 20 into the scroller, plus the bounds origin of 200: 220, the item's centre.
  EXPECT_EQ(window->hitTest(Point{20, 120}, nullptr), item);
  // Doubled around its centre (20, 220): it now spans 0..40 -> -20..60 wide.
  item->setTransform(AffineTransform::scale(2, 2));
  EXPECT_EQ(window->hitTest(Point{55, 120}, nullptr), item);
  // A null view stands for window coordinates. The point is 35 right of the item's centre, which
  // the doubling halves to 17.5, so x is 20 + 17.5 = 37.5.
  Point local = item->convertPointFromView(Point{55, 120}, nullptr);
  EXPECT_NEAR(local.x, 37.5, 1e-9);
  EXPECT_NEAR(window->convertPointFromView(local, item.get()).x, 55, 1e-9);
}

TEST_F(ViewTree, TouchesTravelUpTheResponderChainWithLocationsAndTapCounts) {
  auto parent = View::make<TouchView>(Rect(0, 0, 320, 480));
  auto label = View::make<Label>(Rect(100, 100, 100, 40));  // labels take no touches
  auto inner = View::make<View>(Rect(10, 200, 100, 100));
  parent->addSubview(label);
  parent->addSubview(inner);
  show(parent);
  driver->tap(Point{120, 110});  // through the label to the parent
  driver->tap(Point{30, 250});   // the inner view hands it on
  ASSERT_EQ(parent->log.size(), 4u);
  EXPECT_EQ(parent->log[1], "ended1");
  // Measured in the parent; in the inner view the same touch would be at (20, 50).
  EXPECT_EQ(parent->lastLocation, (Point{30, 250}));
  // Two taps 0.1 s apart count 1 then 2; after a pause, 1 again.
  parent->log.clear();
  // Keeps the taps above from counting towards the double tap.
  driver->advance(1);
  driver->doubleTap(Point{60, 60});
  driver->advance(0.5);
  driver->tap(Point{60, 60});
  EXPECT_EQ(parent->log, (std::vector<std::string>{"began", "ended1", "began", "ended2", "began", "ended1"}));
}

TEST_F(ViewTree, ASecondTapCountsDoubleOnlyWhenSoonAndNear) {
  auto v = show(View::make<TouchView>(Rect(0, 0, 320, 480)));
  struct Case {
    double pause;  // from lifting the first finger to the second touch
    Point second;
    const char* expected;
  };
  // The limits lie between these cases: a pause between 0.34 and 0.36 s, and a distance between
  // about 14 points (10 each way) and 40.
  const Case cases[] = {
      {0.10, {100, 100}, "ended2"},
      {0.34, {100, 100}, "ended2"},
      {0.36, {100, 100}, "ended1"},
      {0.10, {100, 140}, "ended1"},  // too far away
      {0.10, {110, 110}, "ended2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pause << " s to " << c.second.x << "," << c.second.y);
    // A full second separates the cases, so the first tap here never continues the previous
    // case's.
    driver->advance(1);
    driver->tap(Point{100, 100});
    driver->advance(c.pause);
    // Cleared after the first tap, so the last entry can only come from the second.
    v->log.clear();
    driver->tap(c.second);
    EXPECT_EQ(v->log.back(), c.expected);
  }
}

TEST_F(ViewTree, TreeEditingKindQueriesAndTags) {
  auto root = View::make<View>(Rect(0, 0, 100, 100));
  auto a = View::make<Label>();
  auto b = View::make<ActivityIndicator>();
  auto c = View::make<ActivityIndicator>();
  auto deep = View::make<ImageView>();
  a->setTag(7);
  deep->setTag(9);
  root->addSubview(a);
  root->addSubview(b);
  // Index 0 is the back of the order, so c comes before a and b.
  root->insertSubview(c, 0);
  b->addSubview(deep);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, a, b}));
  root->bringSubviewToFront(c);
  EXPECT_EQ(root->subviews().back(), c);
  root->insertSubviewBelow(a, c);  // moving within the same parent
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{b, a, c}));
  // This query looks at direct children only, while the next one and the tag search also find
  // deep, which sits inside b.
  EXPECT_EQ(root->subviewsOfKind<ActivityIndicator>().size(), 2u);
  EXPECT_EQ(root->descendantsOfKind<ImageView>(), (std::vector<std::shared_ptr<ImageView>>{deep}));
  EXPECT_EQ(root->viewWithTag(9), deep);
  EXPECT_EQ(root->viewWithTag(42), nullptr);
  EXPECT_EQ(deep->superview(), b);
  // Every spinner goes; the rest stays.
  for (auto& s : root->subviewsOfKind<ActivityIndicator>()) s->removeFromSuperview();
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{a}));
  EXPECT_EQ(b->superview(), nullptr);
  // Moving a view to another parent takes it out of the first.
  auto other = View::make<View>();
  other->addSubview(a);
  EXPECT_TRUE(root->subviews().empty());
  EXPECT_EQ(a->superview(), other);
}

TEST_F(ViewTree, SuperviewIsWeakAndSubviewsAreOwned) {
  std::weak_ptr<View> child;
  std::shared_ptr<View> keep;
  {
    // After this block only the parent's list could have kept the first child alive, and the
    // parent itself is gone. The second child outlives it through keep and must then report no
    // superview, not a dangling one.
    auto parent = View::make<View>();
    auto c = View::make<View>();
    parent->addSubview(c);
    child = c;
    keep = View::make<View>();
    parent->addSubview(keep);
  }
  EXPECT_TRUE(child.expired());
  EXPECT_EQ(keep->superview(), nullptr);
}

TEST_F(ViewTree, LayoutRunsOncePerPassAndAutoresizingFollowsTheSuperview) {
  auto parent = View::make<LayoutCounter>(Rect(0, 0, 320, 400));
  auto stretch = View::make<View>(Rect(10, 10, 300, 50));
  stretch->setAutoresizingMask(AutoresizingFlexibleWidth);
  auto pinned = View::make<View>(Rect(270, 350, 40, 40));
  pinned->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
  parent->addSubview(stretch);
  parent->addSubview(pinned);
  show(parent);
  EXPECT_EQ(parent->layouts, 1);
  parent->setNeedsLayout();
  // Two requests before a flush merge into one layout.
  parent->setNeedsLayout();
  driver->flush();
  EXPECT_EQ(parent->layouts, 2);
  // The parent grows 160 wider and 100 shorter. The flexible width takes the 160, 300 to 460, and
  // the flexible left and top margins move the pinned view from (270, 350) to (430, 250).
  parent->setFrame(Rect(0, 0, 480, 300));
  driver->flush();
  EXPECT_EQ(parent->layouts, 3);
  EXPECT_EQ(stretch->frame(), Rect(10, 10, 460, 50));
  EXPECT_EQ(pinned->frame(), Rect(430, 250, 40, 40));
}

TEST_F(ViewTree, AViewThatAlwaysAsksForLayoutIsLaidOutOnceAFrame) {
  class Restless : public LayoutCounter {
   public:
    using LayoutCounter::LayoutCounter;
    void layoutSubviews() override {
      LayoutCounter::layoutSubviews();
      // Asking again from inside the layout would keep a pass going for ever if it ran until
      // nothing was left to lay out.
      setNeedsLayout();
      setNeedsDisplay();
    }
  };
  auto v = show(View::make<Restless>(Rect(0, 0, 10, 10)));
  // The layouts from the first drawing are left out of the count.
  int before = v->layouts;
  driver->advance(1.0);
  // A pass lays out up to three rounds, to settle layouts that unsettle
  // others; a frame is 1/60 s.
  EXPECT_GE(v->layouts - before, 50);
  EXPECT_LE(v->layouts - before, 3 * 61);
}

TEST_F(ViewTree, FrameWithScaleTransformKeepsTheScale) {
  auto v = View::make<View>(Rect(0, 0, 100, 50));
  v->setTransform(AffineTransform::scale(2, 2));
  // The transform works around the centre (50, 25), so doubling reaches 100 and 50 to each side of
  // it.
  EXPECT_EQ(v->frame(), Rect(-50, -25, 200, 100));
  // Setting the frame works back through the transform: the bounds stay at half the frame's size
  // and only the centre moves.
  v->setFrame(Rect(0, 0, 200, 100));
  EXPECT_EQ(v->bounds().size, (Size{100, 50}));
  EXPECT_EQ(v->center(), (Point{100, 50}));
}

// The views' main-thread rule is checked in the builds the tests run in: a
// view changed from another thread stops the program, naming the call.
TEST_F(ViewTree, AViewChangedOffTheMainThreadStopsTheProgram) {
  // In this style the death test runs the test program afresh for its child process, which suits a
  // statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto view = show(View::make<View>(Rect(0, 0, 10, 10)));
  // The message names setCenter because the check met first is the one there, which setFrame
  // reaches. Joining keeps the statement from ending before the thread has run.
  EXPECT_DEATH(std::thread([&] { view->setFrame(Rect(0, 0, 20, 20)); }).join(), "setCenter: called off the main thread");
  // The stop happened in the child process, so here the view is unchanged and the same call works
  // on the main thread.
  view->setFrame(Rect(0, 0, 20, 20));
  EXPECT_EQ(view->frame(), Rect(0, 0, 20, 20));
}
