#pragma once
// A view that scrolls its content (the bounds origin is the content offset),
// pages, bounces past its edges, decelerates after a drag and zooms one
// subview (the delegate's view for zooming).
//
// Touches: a finger that moves more than kScrollSlop points along a direction
// this scroll view can scroll becomes a drag: the views inside get
// touchesCancelled and the drag is the scroll view's. Nested scroll views: the
// innermost one that can still move in the finger's direction takes the drag,
// so a zoomed page inside a paging strip pans until its edge, then the strip
// pages.
//
// Delegate calls: scrollViewDidScroll for every change of the offset;
// WillBeginDragging / DidEndDragging(willDecelerate) around a drag;
// WillBeginDecelerating / DidEndDecelerating around the glide after it
// (paging snaps and bounce-backs included); DidEndScrollingAnimation only
// after setContentOffset(..., Animated::Yes) or scrollRectToVisible animated
// of this scroll view itself, never for an offset changed inside a view
// animation block. Zooming: WillBeginZooming, DidZoom, DidEndZooming.
//
// Motion runs on run-loop timers of the main loop and reads its clock, so a
// VirtualClock drives it in tests. Main thread only; the delegate is weak.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/UIKit/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView& scrollView, const std::shared_ptr<View>& view) {}
  virtual void scrollViewDidZoom(ScrollView& scrollView) {}
  virtual void scrollViewDidEndZooming(ScrollView& scrollView, const std::shared_ptr<View>& view, double scale) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

// Points a finger must travel before a touch becomes a drag.
constexpr double kScrollSlop = 10.0;
// Seconds a page snap takes (within 0.3 s).
constexpr double kPagingSnapDuration = 0.25;
// Seconds an animated content-offset change or an animated zoom takes.
constexpr double kScrollAnimationDuration = 0.3;
// Deceleration per millisecond of the glide after a drag.
constexpr double kDecelerationRateNormal = 0.998;
constexpr double kDecelerationRateFast = 0.99;

enum class IndicatorStyle { Default, Black, White };

class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = {});
  ~ScrollView() override;

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  // Sets the offset as given (no clamping, like the platform); an animated
  // change glides there over kScrollAnimationDuration and then reports
  // scrollViewDidEndScrollingAnimation.
  void setContentOffset(Point offset, Animated animated = Animated::No);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& inset);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& e) { indicatorInsets_ = e; }
  // Scrolls the least distance that shows rect (content coordinates).
  void scrollRectToVisible(const Rect& rect, Animated animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e) { scrollEnabled_ = e; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool e) { pagingEnabled_ = e; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool b) { directionalLock_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool b) { showsHorizontal_ = b; setNeedsDisplay(); }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool b) { showsVertical_ = b; setNeedsDisplay(); }
  void setIndicatorStyle(IndicatorStyle s) { indicatorStyle_ = s; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool b) { scrollsToTop_ = b; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r) { decelerationRate_ = r; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool b) { delaysContentTouches_ = b; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool b) { canCancelContentTouches_ = b; }

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return zoomBouncing_; }

  // Zooming (needs the delegate's view for zooming).
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s) { minZoom_ = s; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s) { maxZoom_ = s; }
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, Animated animated = Animated::No);
  // Zooms so rect (in the zooming view's unscaled coordinates) fills the
  // bounds as far as the scale limits allow, centred on it, the offset kept
  // within the content.
  void zoomToRect(const Rect& rect, Animated animated);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool b) { bouncesZoom_ = b; }
  std::shared_ptr<View> viewForZooming();

  // Scrolls to the top of the content (the status-bar tap).
  void scrollToTop();
  // Ends any glide or animated change where it is now.
  void stopMotion();

  // --- Gestures the window routes here (and tests may call) ---
  // True when a finger moved by delta (points, in this view) may start a
  // drag of this scroll view. strict: only when the content can still move
  // that way (not merely bounce), which lets an outer scroll view take a
  // drag that an inner one has no room for.
  bool canBeginDrag(Point delta, bool strict = false) const;
  void dragBegan(Point locationInSelf, double time);
  void dragMoved(Point locationInSelf, double time);
  void dragEnded(Point locationInSelf, double time);
  // Wheel scrolling by delta points (dy > 0 scrolls the content up).
  void scrollByWheel(Point delta);
  // Pinch: scale factor relative to the start, around centre (own coordinates).
  void pinchBegan(Point centre);
  void pinchChanged(double scale, Point centre);
  void pinchEnded();
  bool canZoom();

  // The offset limits with the insets applied.
  Point minContentOffset() const;
  Point maxContentOffset() const;

  void drawOverSubviews(GraphicsContext& context, const Rect& dirty) override;

 protected:
  void boundsDidChange(const Rect& oldBounds) override;
  // Ends of the gesture phases: subclasses (pull-to-refresh) may look too.
  virtual void didEndDraggingHook(bool willDecelerate) {}

 private:
  struct Motion;
  void setOffsetInternal(Point p);
  void ensureTimer();
  void tick();
  void finishOffsetMotion();
  void finishZoomMotion();
  void glideTo(Point target, double duration, int kind);
  void zoomAnimated(double scale, Point offset);
  void applyZoomScale(double scale);
  Point maxOffsetAtScale(double scale) const;
  Point clampOffset(Point p) const;
  Point rubberBand(Point p) const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  // Shows the indicators for a moment.
  void flashIndicators();

  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool directionalLock_ = false;
  bool showsHorizontal_ = true;
  bool showsVertical_ = true;
  IndicatorStyle indicatorStyle_ = IndicatorStyle::Default;
  bool scrollsToTop_ = true;
  double decelerationRate_ = kDecelerationRateNormal;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  bool zoomBouncing_ = false;
  bool bouncesZoom_ = true;
  double minZoom_ = 1;
  double maxZoom_ = 1;
  double zoomScale_ = 1;
  std::unique_ptr<Motion> motion_;
  std::uint64_t timer_ = 0;
  std::uint64_t indicatorTimer_ = 0;
  double indicatorsVisibleUntil_ = 0;
  // Drag state.
  Point dragStartOffset_;
  Point dragStartFinger_;  // window points
  struct Sample {
    double t;
    Point p;
  };
  std::vector<Sample> samples_;
  // Pinch state.
  double pinchStartScale_ = 1;
  Point pinchAnchor_;  // in the zooming view's unscaled coordinates
};

}  // namespace ui
