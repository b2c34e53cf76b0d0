/*
 * Drives scroll views with simulated drags, pinches and wheel turns, then checks where the content
 * rests and which delegate calls arrived, in order. A case shows a scroll view in the fixture's
 * window, sends it input and moves time on with driver->advance, so that glides, snaps and bounces
 * can finish before the offset is read. The fixture's Recorder is the usual delegate; cases with
 * several stages clear its calls between them. During a view animation contentOffset already holds
 * the final value, while presentationBounds gives the position shown at that moment.
 */
#include <gtest/gtest.h>

#include "Platform/UIKit/ScrollView.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

namespace {

// Keeps the delegate calls as strings in order of arrival, so a case can compare a whole sequence
// at once. Scroll reports are only counted, because one gesture can send many and they would swamp
// the list.
class Recorder : public ScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  int scrolls = 0;
  // Stays null until a case sets it; it is the answer given when the scroll view asks which view
  // to zoom.
  std::shared_ptr<View> zoomView;
  double endZoomScale = 0;
  void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    // The flag becomes part of the string, so comparing the list also checks whether a glide was
    // announced.
    calls.push_back(decelerate ? "didEndDragging+decelerate" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
  void scrollViewDidEndZooming(ScrollView&, const std::shared_ptr<View>&, double scale) override {
    calls.push_back("didEndZooming");
    endZoomScale = scale;
  }
};

// Stands in for page content and logs each touch phase it receives. The overrides do not call the
// base class, so the touches end here.
class TouchLog : public View {
 public:
  using View::View;
  std::vector<std::string> log;
  void touchesBegan(const std::vector<Touch>&, const Event&) override { log.push_back("began"); }
  void touchesMoved(const std::vector<Touch>&, const Event&) override { log.push_back("moved"); }
  void touchesEnded(const std::vector<Touch>&, const Event&) override { log.push_back("ended"); }
  void touchesCancelled(const std::vector<Touch>&, const Event&) override { log.push_back("cancelled"); }
};

}  // namespace

class ScrollViews : public UiTest {
 protected:
  // A paging strip of five 320-point pages filling the window.
  std::shared_ptr<ScrollView> makeStrip(int pages = 5) {
    auto strip = View::make<ScrollView>(Rect(0, 0, 320, 480));
    strip->setPagingEnabled(true);
    strip->setContentSize({320.0 * pages, 480});
    strip->setDelegate(rec);
    // Page i starts at 320 * i, so a content offset of 320 * i shows exactly that page.
    for (int i = 0; i < pages; ++i) strip->addSubview(View::make<TouchLog>(Rect(320.0 * i, 0, 320, 480)));
    return show(strip);
  }
  // The test framework builds a new fixture object for each test, so no calls carry over from one
  // test to another.
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(ScrollViews, PagingStripSettlesOnThePageTheDragAimsAt) {
  struct Case {
    int startPage;
    double dx;
    double seconds;
    int expectedPage;
  };
  // Both speed and distance matter. 200 points in 0.3 s is about 667 points a second and turns the
  // page; 100 points in 1 s is slow and short of the middle at 160, so it returns; 250 points in 2
  // s is slow too, but past the middle.
  const Case cases[] = {
      {2, -200, 0.3, 3},   // a quick flick to the next page
      {2, 200, 0.3, 1},    // and back
      {2, -100, 1.0, 2},   // slow and short: snaps back
      {2, -250, 2.0, 3},   // slow but past the middle
      {2, -300, 0.1, 3},   // at most one page per drag
      {0, 200, 0.3, 0},    // nothing before the first page
      {4, -200, 0.3, 4},   // nothing after the last
  };
  auto strip = makeStrip();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from page " << c.startPage << " by " << c.dx);
    strip->setContentOffset(Point{320.0 * c.startPage, 0});
    rec->calls.clear();
    // Starts near the edge the finger moves away from, so that even a 300-point drag stays within
    // the window, ending at x = 0.
    double x0 = c.dx < 0 ? 300 : 20;
    driver->drag(Point{x0, 240}, Point{x0 + c.dx, 240}, c.seconds);
    driver->advance(0.3);  // a snap settles within 0.3 s
    EXPECT_EQ(strip->contentOffset(), (Point{320.0 * c.expectedPage, 0}));
    EXPECT_FALSE(strip->isDecelerating());
    // A drag that needs no glide afterwards may report only its beginning and end. Once more than
    // two calls arrive, they must be exactly the four below.
    ASSERT_GE(rec->calls.size(), 2u);
    EXPECT_EQ(rec->calls.front(), "willBeginDragging");
    if (rec->calls.size() > 2) {
      EXPECT_EQ(rec->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging+decelerate",
                                                        "willBeginDecelerating", "didEndDecelerating"}));
    }
  }
}

TEST_F(ScrollViews, ADragCancelsTheTouchesOfTheContentButATapReachesIt) {
  auto strip = makeStrip(3);
  auto page = std::static_pointer_cast<TouchLog>(strip->subviews()[0]);
  driver->tap(Point{100, 100});
  EXPECT_EQ(page->log, (std::vector<std::string>{"began", "ended"}));
  page->log.clear();
  // A small wobble stays a touch; a longer move becomes the strip's drag.
  driver->press(Point{200, 200});
  // Four points across is still within the slack for a touch, so the page sees a move; the next
  // step, 50 points from the start, is what cancels it.
  driver->moveTo(Point{196, 202});
  driver->moveTo(Point{150, 202});
  driver->release();
  ASSERT_GE(page->log.size(), 3u);
  EXPECT_EQ(page->log.front(), "began");
  EXPECT_EQ(page->log[1], "moved");
  EXPECT_EQ(page->log.back(), "cancelled");
  // A vertical move in a horizontal strip is the content's.
  page->log.clear();
  // Lets the strip finish settling from the drag before its offset is reset, so that a running
  // snap cannot disturb the next check.
  driver->advance(0.5);
  strip->setContentOffset(Point{0, 0});
  driver->drag(Point{100, 100}, Point{100, 300}, 0.3);
  // The touch runs to its normal end, which shows the strip never took it over: its content is no
  // taller than its frame.
  EXPECT_EQ(page->log.front(), "began");
  EXPECT_EQ(page->log.back(), "ended");
  EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, OnlyAnAnimatedOffsetChangeOfItsOwnEndsWithTheScrollingAnimationCall) {
  auto list = show(View::make<ScrollView>(Rect(0, 0, 320, 480)));
  list->setContentSize({320, 2000});
  list->setDelegate(rec);
  list->setContentOffset(Point{0, 300}, Animated::Yes);
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));  // glides there
  // Stops partway through the glide, so the offset must lie strictly between 0 and 300; the
  // further 0.2 s is enough to finish.
  driver->advance(0.15);
  EXPECT_GT(list->contentOffset().y, 0);
  EXPECT_LT(list->contentOffset().y, 300);
  driver->advance(0.2);
  EXPECT_EQ(list->contentOffset(), (Point{0, 300}));
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"didEndScrollingAnimation"}));

  // Inside a view animation the model changes at once, reported once, and
  // the scroll view's own end call never comes.
  rec->calls.clear();
  rec->scrolls = 0;
  View::beginAnimations("slide");
  View::setAnimationDuration(0.3);
  list->setContentOffset(Point{0, 600}, Animated::Yes);
  View::commitAnimations();
  EXPECT_EQ(list->contentOffset(), (Point{0, 600}));
  // The whole jump from 300 to 600 counts as one scroll, although the picture takes 0.3 s to catch
  // up.
  EXPECT_EQ(rec->scrolls, 1);
  driver->advance(0.1);
  // After 0.1 s of 0.3 s the visible position still trails the model's 600.
  EXPECT_LT(list->presentationBounds().origin.y, 600);
  driver->advance(0.5);
  EXPECT_EQ(list->presentationBounds().origin.y, 600);
  EXPECT_TRUE(rec->calls.empty());
}

TEST_F(ScrollViews, PullingPastTheTopBouncesBackAndAFlickGlides) {
  auto list = show(View::make<ScrollView>(Rect(0, 0, 320, 480)));
  list->setContentSize({320, 3000});
  list->setDelegate(rec);
  driver->press(Point{160, 100});
  driver->moveTo(Point{160, 300}, 0.3);
  // The finger travels 200 points down, but beyond the edge the content follows by less than that
  // distance.
  EXPECT_LT(list->contentOffset().y, -50);   // overscrolled, at a reluctant pace
  EXPECT_GT(list->contentOffset().y, -200);
  driver->release();
  driver->advance(0.4);
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
  EXPECT_EQ(rec->calls.back(), "didEndDecelerating");

  rec->calls.clear();
  driver->drag(Point{160, 400}, Point{160, 200}, 0.1);
  double released = list->contentOffset().y;
  // Within the content the offset follows the finger, so 200 points of drag give about 200; the
  // tolerance leaves room for the distance used up before the drag is recognised.
  EXPECT_NEAR(released, 200, 15);
  driver->advance(3);
  EXPECT_GT(list->contentOffset().y, released + 100);  // kept going
  // The furthest offset is the content height less the view height, 2520 here.
  EXPECT_LE(list->contentOffset().y, 3000 - 480);
  EXPECT_EQ(rec->calls.back(), "didEndDecelerating");
  // Without bouncing the content stops at the edge.
  list->setBounces(false);
  list->setContentOffset(Point{0, 0});
  driver->drag(Point{160, 100}, Point{160, 300}, 0.3);
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, InsetsSetWhenTheFingerLiftsHoldThePulledContentOpen) {
  // The shape of a pull-to-refresh header: letting go far enough keeps a
  // 60-point band open above the content.
  class Puller : public Recorder {
   public:
    // The base call comes first so that the end of the drag is still recorded. Setting the inset
    // inside this callback moves the top edge to -60 in time for the bounce that follows, which
    // then rests there instead of at 0.
    void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
      Recorder::scrollViewDidEndDragging(sv, decelerate);
      if (sv.contentOffset().y < -80) {
        View::beginAnimations("");
        View::setAnimationDuration(0.3);
        sv.setContentInset(EdgeInsets{60, 0, 0, 0});
        View::commitAnimations();
      }
    }
  };
  auto puller = std::make_shared<Puller>();
  auto list = show(View::make<ScrollView>(Rect(0, 0, 320, 480)));
  list->setContentSize({320, 1000});
  list->setDelegate(puller);
  driver->press(Point{160, 50});
  // A 400-point pull is long enough to pass the -80 threshold even though overscrolling lags
  // behind the finger.
  driver->moveTo(Point{160, 450}, 0.5);
  ASSERT_LT(list->contentOffset().y, -80);
  driver->release();
  driver->advance(0.5);
  EXPECT_EQ(list->contentOffset(), (Point{0, -60}));
  EXPECT_EQ(puller->calls.back(), "didEndDecelerating");
  // Closing the band in a view animation brings the content back up.
  View::beginAnimations("close");
  View::setAnimationDuration(0.3);
  list->setContentInset({});
  View::commitAnimations();
  // Without the inset, -60 is outside the edges, so the model offset is moved to 0 at once, while
  // the picture checked next has yet to travel.
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
  EXPECT_LT(list->presentationBounds().origin.y, -30);
  driver->advance(0.35);
  EXPECT_EQ(list->presentationBounds().origin.y, 0);
  // An inset that leaves the offset within the edges moves nothing.
  list->setContentInset(EdgeInsets{60, 0, 0, 0});
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
  list->setContentInset({});
  // A short pull springs back to the edge.
  driver->drag(Point{160, 50}, Point{160, 150}, 0.5);
  // This pull moves the finger 100 points; with the inset back at zero, the resting edge is 0
  // whether or not the delegate's threshold was reached.
  driver->advance(0.5);
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, ZoomToRectClampsScaleAndOffset) {
  auto page = show(View::make<ScrollView>(Rect(0, 0, 300, 400)));
  auto picture = View::make<View>(Rect(0, 0, 300, 400));
  page->addSubview(picture);
  page->setContentSize({300, 400});
  page->setMinimumZoomScale(1);
  page->setMaximumZoomScale(5);
  rec->zoomView = picture;
  page->setDelegate(rec);
  struct Case {
    Rect rect;
    double scale;
    Point offset;
  };
  // The scale is the smaller of 300 / width and 400 / height, kept within 1 to 5. The offset
  // centres the rectangle and is then held inside the content. For the square, min(3, 4) is 3 and
  // its centre 150, 150 becomes 450, 450; less half the page, 150 and 200, that gives 300, 250.
  // For the small far rectangle, 30 is cut to 5 and the centred offset 1275, 1725 is held to 1500
  // - 300 and 2000 - 400.
  const Case cases[] = {
      {Rect(0, 0, 150, 200), 2, Point{0, 0}},           // the top-left quarter
      {Rect(-75, -100, 150, 200), 2, Point{0, 0}},      // centred on the corner: kept within
      {Rect(280, 380, 10, 10), 5, Point{1200, 1600}},   // beyond the maximum: 5, at the far corner
      {Rect(0, 0, 900, 1200), 1, Point{0, 0}},          // larger than the page: back to 1
      {Rect(100, 100, 100, 100), 3, Point{300, 250}},   // a square: the narrower side decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
    page->zoomToRect(c.rect, Animated::No);
    EXPECT_DOUBLE_EQ(page->zoomScale(), c.scale);
    EXPECT_EQ(page->contentOffset(), c.offset);
    EXPECT_EQ(page->contentSize(), (Size{300 * c.scale, 400 * c.scale}));
    // Zooming changes the picture's frame itself, in step with the content size, and keeps its
    // origin at 0, 0.
    EXPECT_EQ(picture->frame(), Rect(0, 0, 300 * c.scale, 400 * c.scale));
  }
  // Animated: a zoom with an offset glide started right after it ends at
  // that offset (the reading-start corner of a zoomed page).
  page->zoomToRect(Rect(0, 0, 300, 400), Animated::No);
  rec->calls.clear();
  page->zoomToRect(Rect(-75, -100, 150, 200), Animated::Yes);
  // On its own the zoom above would end at 0, 0. The offset 180 is reachable only because the
  // content is 600 wide at scale 2, which allows up to 300.
  page->setContentOffset(Point{180, 0}, Animated::Yes);
  driver->advance(0.4);
  EXPECT_DOUBLE_EQ(page->zoomScale(), 2);
  EXPECT_EQ(page->contentOffset(), (Point{180, 0}));
  // Both animations report their end, the zoom first; neither cancels the other's call.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"didEndZooming", "didEndScrollingAnimation"}));
}

TEST_F(ScrollViews, PinchPastTheLimitsBouncesBack) {
  auto page = show(View::make<ScrollView>(Rect(0, 0, 320, 480)));
  auto picture = View::make<View>(Rect(0, 0, 320, 480));
  page->addSubview(picture);
  page->setContentSize({320, 480});
  page->setMaximumZoomScale(3);
  rec->zoomView = picture;
  page->setDelegate(rec);
  window->pinchBegin(Point{160, 240});
  // The factor 5 exceeds the maximum of 3, but the scale may overshoot until the pinch ends, and
  // only then returns to the limit.
  window->pinchChange(Point{160, 240}, 5);
  EXPECT_GT(page->zoomScale(), 3);  // past the limit while the fingers hold it
  window->pinchEnd();
  EXPECT_TRUE(page->isZoomBouncing());
  driver->advance(0.4);
  EXPECT_DOUBLE_EQ(page->zoomScale(), 3);
  EXPECT_EQ(rec->endZoomScale, 3);
  EXPECT_LE(page->contentOffset().x, 320 * 3 - 320);
  // From 3, a factor of 0.2 aims at 0.6, below the smallest scale, so the page springs back to 1
  // and its offset to the corner.
  driver->pinch(Point{160, 240}, 0.2);
  driver->advance(0.4);
  EXPECT_DOUBLE_EQ(page->zoomScale(), 1);
  EXPECT_EQ(page->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViews, InAStripOfZoomingPagesTheZoomedPagePansUntilItsEdgeThenTheStripPages) {
  auto strip = View::make<ScrollView>(Rect(0, 0, 320, 480));
  strip->setPagingEnabled(true);
  strip->setContentSize({960, 480});
  strip->setDelegate(rec);
  auto pageRec = std::make_shared<Recorder>();
  std::shared_ptr<ScrollView> first;
  for (int i = 0; i < 3; ++i) {
    auto page = View::make<ScrollView>(Rect(320.0 * i, 0, 320, 480));
    auto picture = View::make<View>(Rect(0, 0, 320, 480));
    page->addSubview(picture);
    page->setContentSize({320, 480});
    page->setMaximumZoomScale(2);
    // Only the first page gets a delegate that names a view to zoom; its own Recorder keeps its
    // calls apart from the strip's.
    if (i == 0) {
      pageRec->zoomView = picture;
      page->setDelegate(pageRec);
      first = page;
    }
    strip->addSubview(page);
  }
  show(strip);
  // Pinching about the top-left corner keeps that corner in place, so the page is doubled with its
  // offset still 0, 0.
  driver->pinch(Point{0, 0}, 2);
  driver->advance(0.4);
  ASSERT_DOUBLE_EQ(first->zoomScale(), 2);
  ASSERT_EQ(first->contentOffset(), (Point{0, 0}));

  driver->drag(Point{300, 240}, Point{100, 240}, 0.5);  // pans the zoomed page
  driver->advance(1);
  EXPECT_EQ(strip->contentOffset(), (Point{0, 0}));
  // At scale 2 the page has 640 - 320 = 320 points of sideways room, enough to take the whole
  // 200-point drag itself.
  EXPECT_GT(first->contentOffset().x, 150);
  first->setContentOffset(Point{320, 0});  // its right edge
  driver->drag(Point{300, 240}, Point{100, 240}, 0.3);
  driver->advance(0.3);
  // With no room left on the right the inner page stays put, and the same drag becomes a quick
  // flick of the strip, which turns one page.
  EXPECT_EQ(first->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(strip->contentOffset(), (Point{320, 0}));
}

TEST_F(ScrollViews, WheelScrollsListsAndTurnsPages) {
  auto strip = makeStrip(3);
  driver->wheel(Point{100, 100}, Point{0, 40});
  driver->advance(0.3);
  EXPECT_EQ(strip->contentOffset(), (Point{0, 480 * 0}));  // vertical wheel on a horizontal strip...
  // A sideways turn of only 40 still moves a paging strip by a full page of 320.
  driver->wheel(Point{100, 100}, Point{40, 0});
  driver->advance(0.3);
  EXPECT_EQ(strip->contentOffset(), (Point{320, 0}));
  auto list = View::make<ScrollView>(Rect(0, 0, 320, 480));
  list->setContentSize({320, 1000});
  // The strip fills the same area as the list, so it is taken out before the list is shown in its
  // place.
  strip->removeFromSuperview();
  show(list);
  driver->wheel(Point{100, 100}, Point{0, 120});
  // An ordinary list moves by the wheel's exact amount at once, with no time advanced.
  EXPECT_EQ(list->contentOffset(), (Point{0, 120}));
  driver->wheel(Point{100, 100}, Point{0, -500});
  // 120 - 500 would be -380; the wheel stops at the top edge and does not overscroll as a drag
  // does.
  EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
}
