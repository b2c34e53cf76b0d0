/*
 * Runs view animations and transitions on a clock that moves only when a test calls
 * driver->advance, so each check falls at a chosen moment. A typical test shows a view, changes it
 * between beginAnimations and commitAnimations, then compares three things: the model value, the
 * presentation value being drawn, and the stops collected by a StopRecorder. The transition tests
 * read snapshot pixels instead, and they flush first so that an old picture exists to move away
 * from. The view, driver and window come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Platform/UIKit/Animation.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

namespace {

// Keeps callbacks in arrival order, so a test can tell from the size of stops how many blocks have
// ended so far and from finished whether each ran its course.
class StopRecorder : public AnimationDelegate {
 public:
  struct Stop {
    std::string name;
    bool finished;
    // The pointer given to beginAnimations. It is compared by address and never dereferenced here.
    void* context;
  };
  std::vector<Stop> stops;
  std::vector<std::string> starts;
  void animationWillStart(const std::string& name, void*) override { starts.push_back(name); }
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    stops.push_back({name, finished, context});
  }
};

}  // namespace

using Animations = UiTest;

TEST_F(Animations, ModelChangesAtOnceWhileTheDrawingMovesAndDidStopComesAfterTheDuration) {
  auto v = show(View::make<View>(Rect(0, 0, 100, 100)));
  auto rec = std::make_shared<StopRecorder>();
  int ctx = 0;
  View::beginAnimations("fade", &ctx);
  View::setAnimationDuration(0.7);
  View::setAnimationCurve(AnimationCurve::Linear);
  View::setAnimationDelegate(rec);
  v->setAlpha(0);
  // The centre starts at (50, 50), the middle of the 100 by 100 frame, so x has 100 points to
  // travel.
  v->setCenter(Point{150, 250});
  View::commitAnimations();

  EXPECT_EQ(v->alpha(), 0);  // the model already holds the end
  EXPECT_EQ(v->center(), (Point{150, 250}));
  EXPECT_EQ(rec->starts, (std::vector<std::string>{"fade"}));
  // The clock has not moved since the commit, so the drawing still has the old alpha.
  EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);

  // Half of the 0.7 seconds on a linear curve: alpha is near 0.5 and x near 50 + 100 * 0.5 = 100.
  // The tolerances of 0.03 and 3 points both amount to about 0.02 seconds of movement.
  driver->advance(0.35);
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.03);
  EXPECT_NEAR(v->presentationCenter().x, 100, 3);
  EXPECT_TRUE(rec->stops.empty());

  // This brings the total to exactly the duration, so the stop must arrive on that step and not
  // one later.
  driver->advance(0.35);
  ASSERT_EQ(rec->stops.size(), 1u);
  EXPECT_EQ(rec->stops[0].name, "fade");
  EXPECT_TRUE(rec->stops[0].finished);
  EXPECT_EQ(rec->stops[0].context, &ctx);
  EXPECT_EQ(v->presentationAlpha(), 0);
  EXPECT_FALSE(v->hasRunningAnimations());
  EXPECT_EQ(runningAnimationCount(), 0);
}

TEST_F(Animations, DelayHoldsTheStartAndAnEmptyBlockStillReportsItsEnd) {
  auto v = show(View::make<View>(Rect(0, 0, 100, 100)));
  auto rec = std::make_shared<StopRecorder>();
  View::beginAnimations("later");
  View::setAnimationDuration(0.2);
  View::setAnimationDelay(0.5);
  View::setAnimationDelegate(rec);
  v->setFrame(Rect(0, 0, 200, 100));
  View::commitAnimations();
  // Still inside the 0.5 second delay, so the width has not begun to grow from 100.
  driver->advance(0.4);
  EXPECT_EQ(v->presentationBounds().width(), 100);
  EXPECT_TRUE(rec->stops.empty());
  // The total is now 0.71 seconds, just past delay plus duration, 0.5 + 0.2.
  driver->advance(0.31);
  ASSERT_EQ(rec->stops.size(), 1u);

  // No view changes in this block, so the stop has to come from the block's own duration and not
  // from the end of a property animation.
  View::beginAnimations("nothing");
  View::setAnimationDuration(0.3);
  View::setAnimationDelegate(rec);
  View::commitAnimations();
  driver->advance(0.31);
  ASSERT_EQ(rec->stops.size(), 2u);
  EXPECT_EQ(rec->stops[1].name, "nothing");
  EXPECT_TRUE(rec->stops[1].finished);
}

TEST_F(Animations, ALaterChangeTakesOverFromWhereTheDrawingIs) {
  auto v = show(View::make<View>(Rect(0, 0, 100, 100)));
  auto rec = std::make_shared<StopRecorder>();
  View::beginAnimations("first");
  View::setAnimationDuration(1.0);
  View::setAnimationCurve(AnimationCurve::Linear);
  View::setAnimationDelegate(rec);
  v->setAlpha(0);
  View::commitAnimations();
  driver->advance(0.5);
  // Alpha is about halfway from 1 to 0 here. The exact value is kept because the second block must
  // start from it, not from the model's 0.
  double mid = v->presentationAlpha();

  View::beginAnimations("second");
  View::setAnimationDuration(1.0);
  View::setAnimationCurve(AnimationCurve::Linear);
  View::setAnimationDelegate(rec);
  v->setAlpha(1);
  View::commitAnimations();
  // The clock has not advanced since the second block opened, so replacing the alpha animation is
  // what ended the first one, as unfinished.
  ASSERT_EQ(rec->stops.size(), 1u);
  EXPECT_EQ(rec->stops[0].name, "first");
  EXPECT_FALSE(rec->stops[0].finished);
  EXPECT_NEAR(v->presentationAlpha(), mid, 1e-9);  // no jump
  // The second block gets its full second from its own commit, whatever the first had left.
  driver->advance(1.0);
  ASSERT_EQ(rec->stops.size(), 2u);
  EXPECT_TRUE(rec->stops[1].finished);

  // A change outside any block ends a running one where it is.
  View::beginAnimations("third");
  View::setAnimationDuration(1.0);
  View::setAnimationDelegate(rec);
  v->setAlpha(0.2);
  View::commitAnimations();
  // Both the unfinished stop and the drawn 0.6 must be there with no advance in between.
  v->setAlpha(0.6);
  ASSERT_EQ(rec->stops.size(), 3u);
  EXPECT_FALSE(rec->stops[2].finished);
  EXPECT_EQ(v->presentationAlpha(), 0.6);
}

TEST_F(Animations, AReleasedDelegateIsNotCalledAndARemovedViewEndsItsAnimation) {
  auto v = show(View::make<View>(Rect(0, 0, 100, 100)));
  {
    // This is the test's only strong reference, and it goes at the closing brace while the
    // animation is still pending. There is no assertion for it: the test passes by surviving the
    // advance.
    auto gone = std::make_shared<StopRecorder>();
    View::beginAnimations("orphan");
    View::setAnimationDelegate(gone);
    v->setAlpha(0.5);
    View::commitAnimations();
  }
  driver->advance(1);  // nothing to call, nothing crashes
  auto rec = std::make_shared<StopRecorder>();
  View::beginAnimations("cut");
  View::setAnimationDuration(1);
  View::setAnimationDelegate(rec);
  v->setCenter(Point{10, 10});
  View::commitAnimations();
  // Removal alone ends the animation. The stop is expected before the clock moves, and as
  // unfinished.
  v->removeFromSuperview();
  ASSERT_EQ(rec->stops.size(), 1u);
  EXPECT_FALSE(rec->stops[0].finished);
}

TEST_F(Animations, BlockFormTransformAndDisabledAnimations) {
  auto v = show(View::make<View>(Rect(0, 0, 100, 100)));
  bool done = false;
  // The completion stores its argument, so done becomes true only if it was called and told that
  // the animation finished.
  View::animate(0.3, [&] { v->setTransform(AffineTransform::rotation(M_PI / 2)); }, [&](bool f) { done = f; });
  driver->advance(0.15);
  // For a rotation, a is the cosine and b the sine, so atan2(b, a) gives back the angle. No curve
  // was set, hence the wide bounds around the middle instead of an exact 45 degrees.
  double angle = std::atan2(v->presentationTransform().b, v->presentationTransform().a);
  EXPECT_GT(angle, 0.2);
  EXPECT_LT(angle, M_PI / 2 - 0.2);
  driver->advance(0.2);
  EXPECT_TRUE(done);

  // With animations off, the drawing takes the new alpha at once despite the one second duration.
  View::setAnimationsEnabled(false);
  View::animate(1.0, [&] { v->setAlpha(0.1); });
  EXPECT_EQ(v->presentationAlpha(), 0.1);
  // The switch is not tied to a view, so leaving it off would affect tests that run later in the
  // same process.
  View::setAnimationsEnabled(true);
}

TEST_F(Animations, FlipTransitionRunsForItsDurationAndTheDrawingChangesOnTheWay) {
  auto container = show(View::make<View>(Rect(0, 0, 320, 480)));
  container->setBackgroundColor(Color::redColor());
  // Puts the red face on screen before the flip is set up, as that is the picture it turns away
  // from.
  driver->flush();
  auto rec = std::make_shared<StopRecorder>();
  View::beginAnimations("flip");
  View::setAnimationDuration(1.0);
  View::setAnimationDelegate(rec);
  View::setAnimationTransition(AnimationTransition::FlipFromLeft, container, true);
  container->setBackgroundColor(Color::blueColor());
  View::commitAnimations();
  // Pixels are RGBA, so the shift drops alpha. At two pixels per point, (320, 480) is the middle
  // of the container, which stays covered while the face narrows.
  driver->advance(0.1);
  auto early = driver->snapshot();
  EXPECT_EQ(early->pixelAt(320, 480) >> 8, 0xFF0000u);  // still the old face
  // At 0.6 of the second the turn is past its halfway point, so the new face is showing but is not
  // yet at full width.
  driver->advance(0.5);
  auto late = driver->snapshot();
  EXPECT_EQ(late->pixelAt(320, 480) >> 8, 0x0000FFu);  // the new face
  EXPECT_EQ(late->pixelAt(2, 480) >> 8, 0u);          // narrowed: the edge shows black
  EXPECT_TRUE(rec->stops.empty());
  driver->advance(0.41);
  ASSERT_EQ(rec->stops.size(), 1u);
  EXPECT_EQ(driver->snapshot()->pixelAt(2, 480) >> 8, 0x0000FFu);
}

TEST_F(Animations, AFlipStartsFromWhatWasOnScreenEvenWhenTheViewChangedJustBefore) {
  auto screen = show(View::make<View>(Rect(0, 0, 320, 480)));
  auto first = View::make<View>(Rect(0, 0, 320, 480));
  first->setBackgroundColor(Color::redColor());
  screen->addSubview(first);
  // Only the red view has been drawn when the flip begins. The blue one is added without a flush,
  // so the old face has to come from the last drawn picture and not from the current view tree.
  driver->flush();
  // As a screen flipping between two lists does it: the new list goes on
  // top first, then the flip is asked for.
  auto second = View::make<View>(Rect(0, 0, 320, 480));
  second->setBackgroundColor(Color::blueColor());
  screen->addSubview(second);
  View::beginAnimations("show update view");
  View::setAnimationDuration(1.0);
  View::setAnimationTransition(AnimationTransition::FlipFromRight, screen, true);
  View::commitAnimations();
  driver->advance(0.1);
  EXPECT_EQ(driver->snapshot()->pixelAt(320, 480) >> 8, 0xFF0000u);
  driver->advance(1.0);
  EXPECT_EQ(driver->snapshot()->pixelAt(320, 480) >> 8, 0x0000FFu);
}

TEST_F(Animations, RippleAndNamedTransitions) {
  EXPECT_EQ(transitionTypeNamed("rippleEffect"), TransitionType::Ripple);
  EXPECT_EQ(transitionTypeNamed("oglFlip", "fromRight"), TransitionType::FlipFromRight);
  EXPECT_EQ(transitionTypeNamed("suckEffect"), std::nullopt);
  // Over the whole window, as the tab frame plays it when the screen changes.
  auto v = show(View::make<View>(Rect(0, 0, 320, 480)));
  v->setBackgroundColor(Color::greenColor());
  driver->flush();
  // The transition is put on the window while the colour change happens in a view inside it, so
  // running animations are asked of the window too.
  addTransition(window, Transition{TransitionType::Ripple, 0.5});
  v->setBackgroundColor(Color::whiteColor());
  driver->advance(0.05);
  // Early on the old picture still shows at the corners.
  EXPECT_EQ(driver->snapshot()->pixelAt(4, 4) >> 8 & 0x00FF00u, 0x00FF00u);
  EXPECT_TRUE(window->hasRunningAnimations());
  driver->advance(0.5);
  EXPECT_FALSE(window->hasRunningAnimations());
  EXPECT_EQ(driver->snapshot()->pixelAt(4, 4) >> 8, 0xFFFFFFu);
}

// Water, not a disc: beyond the front that lets the new drawing through,
// the old picture is displaced along the radii by rings, so the edges of
// upright stripes wander off their columns.
TEST_F(Animations, RippleDisplacesTheOldPictureByRingsAsTheNewShowsThrough) {
  auto v = show(View::make<View>(Rect(0, 0, 320, 480)));
  constexpr double kStripe = 8;
  for (int i = 0; i < 40; ++i) {
    auto s = View::make<View>(Rect(i * kStripe, 0, kStripe, 480));
    s->setBackgroundColor(i % 2 ? Color::whiteColor() : Color::blackColor());
    v->addSubview(s);
  }
  driver->flush();
  addTransition(window, Transition{TransitionType::Ripple, 0.5});
  // Iterates over a copy, because each removal changes the list of subviews.
  for (auto& s : std::vector<std::shared_ptr<View>>(v->subviews())) s->removeFromSuperview();
  v->setBackgroundColor(Color::blueColor());
  driver->advance(0.2);
  auto shot = driver->snapshot();
  const double k = shot->scale();
  // Takes points, scales them to pixels and drops alpha. It captures shot by reference, so after
  // shot is reassigned below it reads the newer picture.
  auto at = [&](double x, double y) { return shot->pixelAt(static_cast<int>(x * k), static_cast<int>(y * k)) >> 8; };
  EXPECT_EQ(at(160, 240), 0x0000FFu) << "the new drawing shows through at the centre";
  int old = 0, displaced = 0;
  for (double y = 0.5; y < 480; y += 1) {
    for (double x = 0.5; x < 320; x += 1) {
      const double r = std::hypot(x - 160, y - 240);
      // Distances are from the centre (160, 240). The corners lie about 288 points away, so this
      // band stops just short of them.
      if (r < 150 || r > 280) continue;  // ahead of the front
      const double inStripe = std::fmod(x, kStripe);
      if (inStripe < 1.5 || inStripe > kStripe - 1.5) continue;  // edges blur
      // The colour the stripe had before the ripple: x = 12.5 lies in stripe 1, which is odd and
      // so white.
      const std::uint32_t expected = static_cast<int>(x / kStripe) % 2 ? 0xFFFFFFu : 0x000000u;
      const std::uint32_t seen = at(x, y);
      // Also drops the blue of the new drawing, so only pure black or white counts as the old
      // picture.
      if (seen != 0xFFFFFFu && seen != 0x000000u) continue;  // mid-tone where the front fades it
      ++old;
      if (seen != expected) ++displaced;
    }
  }
  EXPECT_GT(old, 10000) << "the old picture still stands ahead of the front";
  // A sample is displaced when it shows the other stripe's colour. More than one in twenty must,
  // which a plain growing disc over a still picture would not give.
  EXPECT_GT(displaced, old / 20) << "rings displace it: " << displaced << " of " << old;
  driver->advance(0.4);
  EXPECT_FALSE(window->hasRunningAnimations());
  shot = driver->snapshot();
  for (Point p : {Point{2, 2}, Point{318, 478}, Point{160, 240}}) EXPECT_EQ(at(p.x, p.y), 0x0000FFu);
}
