/*
 * Scrolls by moving the origin of the view's own bounds, which is the content offset, and zooms by
 * scaling a view the delegate names. Drags and pinches set offset and scale directly while the
 * fingers are down; what follows (a glide, a bounce, a page snap) and animated calls are written
 * into one Motion record, which a repeating timer plays through tick(). Offset changes pass
 * through setOffsetInternal() and reach the delegate from boundsDidChange(). Delegate calls may
 * change or release the view, so state is settled before many of them and some methods hold a
 * reference to the view meanwhile.
 */
#include "Platform/UIKit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/AnimatorInternal.h"
#include "Platform/UIKit/GraphicsContext.h"

namespace ui {

namespace {
// The kind decides what the delegate hears when an offset motion ends: kAnimation reports the end
// of a scrolling animation, kGlide the end of decelerating, and kZoomOffset nothing, since the
// zoom it goes with reports for both.
enum MotionKind { kNone = 0, kAnimation = 1, kGlide = 2, kZoomOffset = 3 };

double now() { return foundation::RunLoop::main().now(); }

// Offsets beyond an edge move at half the finger's pace, and ever less.
double rubber(double excess, double dimension) {
  if (dimension <= 0) return excess * 0.5;
  double sign = excess < 0 ? -1 : 1;
  double x = std::fabs(excess);
  // Starts at 0.55 of the excess and flattens out, staying below dimension however far the finger
  // goes: 100 points past the edge of a 480-point view show as about 49.
  return sign * (1.0 - 1.0 / (x * 0.55 / dimension + 1.0)) * dimension;
}
}  // namespace

// One offset motion and one zoom motion, which may run side by side. Starting a new one overwrites
// the fields of the old, so there is no queue. Positions are worked out from the start values and
// the time passed, not added up tick by tick, so a late tick does not change the path.
struct ScrollView::Motion {
  // Offset part.
  int offsetKind = kNone;
  Point fromOffset, toOffset;
  double offsetStart = 0, offsetDuration = 0;
  AnimationCurve offsetCurve = AnimationCurve::EaseOut;
  // A glide with exponential decay (after a flick) instead of a curve.
  bool decay = false;
  Point velocity;  // points per second at the start
  // Zoom part.
  bool zoomActive = false;
  double fromScale = 1, toScale = 1;
  double zoomStart = 0, zoomDuration = 0;
  bool zoomReportsEnd = false;
};

ScrollView::ScrollView(Rect frame) : View(frame) {
  setClipsToBounds(true);
  motion_ = std::make_unique<Motion>();
}

ScrollView::~ScrollView() {
  if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
  if (indicatorTimer_) foundation::RunLoop::main().invalidateTimer(indicatorTimer_);
}

void ScrollView::setContentSize(Size s) {
  if (s == contentSize_) return;
  contentSize_ = s;
  setNeedsDisplay();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
  contentInset_ = inset;
  // Content left outside the new edges moves back within them, unless a
  // finger or a glide is moving it (inside a view animation the move is
  // animated too: a pull-to-refresh band closing).
  if (dragging_ || decelerating_ || zooming_ || motion_->offsetKind != kNone) return;
  Point o = contentOffset();
  Point c = clampOffset(o);
  // Goes through setBounds(), so the delegate is told of this move as of any other scroll.
  if (c != o) setOffsetInternal(c);
}

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The upper limit is held at or above the lower one, which std::clamp() needs in clampOffset().
// Content 200 high in a 480-high view without insets would give -280; it gives 0, so short content
// rests at the top.
Point ScrollView::maxContentOffset() const {
  Rect b = bounds();
  Point mn = minContentOffset();
  return {std::max(mn.x, contentSize_.width + contentInset_.right - b.width()),
          std::max(mn.y, contentSize_.height + contentInset_.bottom - b.height())};
}

Point ScrollView::clampOffset(Point p) const {
  Point mn = minContentOffset(), mx = maxContentOffset();
  return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y)};
}

bool ScrollView::canScrollHorizontally() const {
  // The half point of slack keeps a rounding difference between content and view from making the
  // view scrollable.
  return contentSize_.width + contentInset_.left + contentInset_.right > bounds().width() + 0.5;
}
bool ScrollView::canScrollVertically() const {
  return contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() + 0.5;
}

void ScrollView::boundsDidChange(const Rect& old) {
  // A change of size alone is not a scroll and is not reported.
  if (old.origin != bounds().origin) {
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
  }
}

void ScrollView::setOffsetInternal(Point p) {
  Rect b = bounds();
  if (b.origin == p) return;
  setBounds(Rect(p, b.size));
}

// Inside a recorded view animation the offset is set at once and the glide is left out, so the
// change is not animated twice. The offset is not clamped here; callers that need the limits, such
// as scrollRectToVisible(), clamp first.
void ScrollView::setContentOffset(Point offset, Animated animated) {
  if (animated == Animated::Yes && !detail::animationRecording()) {
    glideTo(offset, kScrollAnimationDuration, kAnimation);
    return;
  }
  // A running offset motion is dropped, or its next tick would overwrite the new offset. The
  // delegate gets no end report for it.
  if (motion_->offsetKind != kNone) {
    motion_->offsetKind = kNone;
    decelerating_ = false;
  }
  setOffsetInternal(offset);
}

// Moves by the least that shows r. With a 480-high view at offset 100, a rectangle from 600 to 650
// gives 650 - 480 = 170. The else branches mean that when r sticks out on both sides, its top or
// left edge wins.
void ScrollView::scrollRectToVisible(const Rect& r, Animated animated) {
  Rect b = bounds();
  Point o = b.origin;
  if (r.minX() < o.x) o.x = r.minX();
  else if (r.maxX() > o.x + b.width()) o.x = r.maxX() - b.width();
  if (r.minY() < o.y) o.y = r.minY();
  else if (r.maxY() > o.y + b.height()) o.y = r.maxY() - b.height();
  o = clampOffset(o);
  if (o == b.origin) return;
  setContentOffset(o, animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return;
  // The horizontal position stays. The top lies above the content by the inset: an inset of 64
  // gives an offset of -64.
  setContentOffset(Point{contentOffset().x, -contentInset_.top}, Animated::Yes);
  if (d) d->scrollViewDidScrollToTop(*this);
}

// --- Motion ---

void ScrollView::ensureTimer() {
  // Offset and zoom motions share one timer, so a second motion joins the one already running. The
  // callback holds the view weakly, so the timer does not keep it alive.
  if (timer_ && foundation::RunLoop::main().isTimerValid(timer_)) return;
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().scheduleTimer(kAnimationFrameInterval, true, [weak] {
    if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->tick();
  }, weak);
}

// Takes the place of any offset motion under way, starting from wherever that one had got to.
// Nothing is moved until the first tick.
void ScrollView::glideTo(Point target, double duration, int kind) {
  auto& m = *motion_;
  m.offsetKind = kind;
  m.fromOffset = contentOffset();
  m.toOffset = target;
  m.offsetStart = now();
  m.offsetDuration = duration;
  // A move asked for by code starts from rest and eases at both ends; one that follows a finger
  // starts at full pace and only slows down.
  m.offsetCurve = kind == kAnimation ? AnimationCurve::EaseInOut : AnimationCurve::EaseOut;
  m.decay = false;
  if (kind == kGlide) decelerating_ = true;
  indicatorsVisibleUntil_ = now() + duration + 0.5;
  ensureTimer();
}

void ScrollView::tick() {
  auto self = shared_from_this();  // a delegate call may release this view
  auto& m = *motion_;
  double t = now();
  // The zoom comes first because it changes the content size, and with it the edges that a
  // decaying glide is clamped to below.
  if (m.zoomActive) {
    double p = m.zoomDuration <= 0 ? 1 : std::clamp((t - m.zoomStart) / m.zoomDuration, 0.0, 1.0);
    applyZoomScale(m.fromScale + (m.toScale - m.fromScale) * applyCurve(AnimationCurve::EaseInOut, p));
    if (p >= 1 - 1e-9) finishZoomMotion();
  }
  if (m.offsetKind != kNone) {
    double p;
    Point pos;
    if (m.decay) {
      // Flick glide: speed decays by the rate each millisecond; the glide
      // ends at the edge or once slower than 10 points per second.
      double ms = (t - m.offsetStart) * 1000;
      double r = decelerationRate_;
      // The sum of the decaying speed in closed form: k is how many seconds at the starting speed
      // cover the same distance. With a rate of 0.998, a flick of 1000 points per second falls to
      // 10 after about 2.3 seconds, when k is 0.495, so it travels some 495 points. The rate must
      // be below 1, since 1 - r divides.
      double k = (1 - std::pow(r, ms)) / (1 - r) / 1000;
      pos = {m.fromOffset.x + m.velocity.x * k, m.fromOffset.y + m.velocity.y * k};
      Point clamped = clampOffset(pos);
      double speed = std::hypot(m.velocity.x, m.velocity.y) * std::pow(r, ms);
      // Meeting an edge on either axis ends the glide on both.
      bool hitEdge = clamped != pos;
      p = (speed < 10 || hitEdge) ? 1 : 0;
      pos = clamped;
      setOffsetInternal(pos);
    } else {
      p = m.offsetDuration <= 0 ? 1 : std::clamp((t - m.offsetStart) / m.offsetDuration, 0.0, 1.0);
      double c = applyCurve(m.offsetCurve, p);
      pos = {m.fromOffset.x + (m.toOffset.x - m.fromOffset.x) * c, m.fromOffset.y + (m.toOffset.y - m.fromOffset.y) * c};
      // The last step takes the target itself, so rounding in the curve cannot leave the offset a
      // fraction short.
      if (p >= 1 - 1e-9) pos = m.toOffset;
      setOffsetInternal(pos);
    }
    if (p >= 1 - 1e-9) finishOffsetMotion();
  }
  // Looked at after the delegate calls above, so a motion started from one of them keeps the timer
  // going.
  if (!m.zoomActive && m.offsetKind == kNone) {
    if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
    timer_ = 0;
    flashIndicators();
  }
}

void ScrollView::finishOffsetMotion() {
  auto& m = *motion_;
  // The kind is copied and the motion cleared before the delegate is called, so that the delegate
  // can start a new motion from its callback without having it wiped here.
  int kind = m.offsetKind;
  m.offsetKind = kNone;
  m.decay = false;
  auto d = delegate();
  if (kind == kAnimation) {
    if (d) d->scrollViewDidEndScrollingAnimation(*this);
  } else if (kind == kGlide) {
    decelerating_ = false;
    if (d) d->scrollViewDidEndDecelerating(*this);
  }
}

void ScrollView::finishZoomMotion() {
  auto& m = *motion_;
  m.zoomActive = false;
  zoomBouncing_ = false;
  if (m.zoomReportsEnd) {
    if (auto d = delegate()) d->scrollViewDidEndZooming(*this, viewForZooming(), zoomScale_);
  }
}

// Halts everything where it stands without any end report to the delegate. A pinch uses it to take
// over from a running glide or bounce.
void ScrollView::stopMotion() {
  motion_->offsetKind = kNone;
  motion_->decay = false;
  motion_->zoomActive = false;
  decelerating_ = false;
  zoomBouncing_ = false;
  if (timer_) foundation::RunLoop::main().invalidateTimer(timer_);
  timer_ = 0;
}

// --- Dragging ---

bool ScrollView::canBeginDrag(Point delta, bool strict) const {
  if (!scrollEnabled_) return false;
  double ax = std::fabs(delta.x), ay = std::fabs(delta.y);
  if (std::max(ax, ay) < kScrollSlop) return false;
  // The larger movement alone picks the axis, and a tie counts as horizontal.
  bool horizontal = ax >= ay;
  Point o = contentOffset(), mn = minContentOffset(), mx = maxContentOffset();
  if (horizontal) {
    bool can = canScrollHorizontally();
    // A strict question asks whether there is room left in the finger's direction. Resting within
    // half a point of the edge counts as being at it: at 999.7 of 1000, an upward drag is refused.
    // Without strict, a view set to bounce may be dragged even when its content fits.
    if (strict) {
      // The finger moving left shows content further right.
      if (!can) return false;
      return delta.x < 0 ? o.x < mx.x - 0.5 : o.x > mn.x + 0.5;
    }
    return can || (bounces_ && alwaysBounceHorizontal_);
  }
  bool can = canScrollVertically();
  if (strict) {
    if (!can) return false;
    return delta.y < 0 ? o.y < mx.y - 0.5 : o.y > mn.y + 0.5;
  }
  return can || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::dragBegan(Point loc, double time) {
  auto self = shared_from_this();
  motion_->offsetKind = kNone;
  decelerating_ = false;
  tracking_ = true;
  dragging_ = true;
  // Offset and finger are both fixed here, and dragMoved() measures from them for the whole drag.
  dragStartOffset_ = contentOffset();
  dragStartFinger_ = convertPointToView(loc, nullptr);
  samples_.clear();
  samples_.push_back({time, dragStartFinger_});
  // Far beyond any clock time, so the indicators stay while the finger is down; glideTo() or
  // flashIndicators() later sets a real end.
  indicatorsVisibleUntil_ = 1e18;
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

Point ScrollView::rubberBand(Point p) const {
  Point mn = minContentOffset(), mx = maxContentOffset();
  Rect b = bounds();
  Point out = p;
  auto axis = [&](double v, double lo, double hi, double dim, bool allowed) {
    if (!allowed) return std::clamp(v, lo, hi);
    if (v < lo) return bounces_ ? lo + rubber(v - lo, dim) : lo;
    if (v > hi) return bounces_ ? hi + rubber(v - hi, dim) : hi;
    return v;
  };
  bool h = canScrollHorizontally() || alwaysBounceHorizontal_;
  bool v = canScrollVertically() || alwaysBounceVertical_;
  // An axis that can neither scroll nor bounce keeps its present offset, so a slanted drag does
  // not pull it sideways.
  out.x = h ? axis(p.x, mn.x, mx.x, b.width(), true) : contentOffset().x;
  out.y = v ? axis(p.y, mn.y, mx.y, b.height(), true) : contentOffset().y;
  return out;
}

void ScrollView::dragMoved(Point loc, double time) {
  if (!dragging_) return;
  Point finger = convertPointToView(loc, nullptr);
  // Locations in this view move with the offset; window points do not.
  Point delta = finger - dragStartFinger_;
  // Measured from the start of the drag, not from the last move: the offset shown may already be
  // rubber-banded, and building on it would damp the same distance again. A finger 30 points up
  // raises the offset by 30.
  Point target = dragStartOffset_ - delta;
  // Samples older than a tenth of a second are dropped, but two are kept, as dragEnded() needs two
  // to find a speed.
  samples_.push_back({time, finger});
  while (samples_.size() > 2 && time - samples_.front().t > 0.1) samples_.erase(samples_.begin());
  setOffsetInternal(rubberBand(target));
}

void ScrollView::dragEnded(Point loc, double time) {
  if (!dragging_) return;
  auto self = shared_from_this();
  // Must run before dragging_ is cleared, or dragMoved() would return at once and the last
  // position would be lost.
  dragMoved(loc, time);
  Point velocity;
  if (samples_.size() >= 2) {
    // Finger speed over the last tenth of a second; the content moves the
    // other way.
    auto& a = samples_.front();
    auto& b = samples_.back();
    double dt = b.t - a.t;
    // A finger that moved up 60 points in 0.1 seconds gives +600 for y. Samples at the same
    // instant leave the velocity at zero instead of dividing by nothing.
    if (dt > 1e-6 && time - b.t < 0.1) velocity = Point{-(b.p.x - a.p.x) / dt, -(b.p.y - a.p.y) / dt};
  }
  if (!canScrollHorizontally() && !alwaysBounceHorizontal_) velocity.x = 0;
  if (!canScrollVertically() && !alwaysBounceVertical_) velocity.y = 0;
  tracking_ = false;
  dragging_ = false;
  Point o = contentOffset();
  Point target = o;
  bool glide = false;
  bool decay = false;
  if (pagingEnabled_) {
    Rect b = bounds();
    Point mn = minContentOffset(), mx = maxContentOffset();
    auto page = [&](double off, double start, double v, double size, double lo, double hi) {
      if (size <= 0) return off;
      // Positions are counted in pages from the lower edge. With 320-point pages, a drag from 320
      // to 400 gives cur 1.25 and from 1: a flick above 200 goes on to page 2 (640), a slow
      // release returns to page 1 (320). The 0.02 keeps a flick that ends just past a page
      // boundary, at 2.01 say, from running on to page 3.
      double cur = (off - lo) / size;
      double from = std::round((start - lo) / size);
      double p;
      if (v > 200) p = std::ceil(cur - 0.02);
      else if (v < -200) p = std::floor(cur + 0.02);
      else p = std::round(cur);
      // One page at most per drag.
      p = std::clamp(p, from - 1, from + 1);
      return std::clamp(lo + p * size, lo, hi);
    };
    target.x = page(o.x, dragStartOffset_.x, velocity.x, b.width(), mn.x, mx.x);
    target.y = page(o.y, dragStartOffset_.y, velocity.y, b.height(), mn.y, mx.y);
    glide = std::hypot(target.x - o.x, target.y - o.y) > 0.01;
  } else {
    Point clamped = clampOffset(o);
    // Being past an edge goes before speed: however fast the flick, the content bounces back.
    if (clamped != o) {
      target = clamped;  // bounce back from past an edge
      glide = true;
    } else if (std::hypot(velocity.x, velocity.y) > 50) {
      glide = true;
      decay = true;
    }
  }
  auto d = delegate();
  // The drag flags are already cleared and no motion has been started, so insets changed in this
  // call or in the hook take effect at once in setContentInset().
  if (d) d->scrollViewDidEndDragging(*this, glide);
  didEndDraggingHook(glide);
  if (glide && !decay && !pagingEnabled_) {
    // The delegate may have changed the insets (a pull-to-refresh header
    // that stays open): the bounce goes to the edge as it is now.
    target = clampOffset(contentOffset());
  }
  if (!glide) {
    flashIndicators();
    return;
  }
  if (d) d->scrollViewWillBeginDecelerating(*this);
  if (decay) {
    // A decaying glide has no target or duration; tick() ends it by its speed or at an edge.
    auto& m = *motion_;
    m.offsetKind = kGlide;
    m.decay = true;
    m.fromOffset = o;
    m.velocity = velocity;
    m.offsetStart = now();
    decelerating_ = true;
    ensureTimer();
  } else {
    // Page snaps and bounces follow a curve but count as glides, so they too end with
    // scrollViewDidEndDecelerating().
    glideTo(target, pagingEnabled_ ? kPagingSnapDuration : kScrollAnimationDuration, kGlide);
  }
}

// --- Wheel ---

void ScrollView::scrollByWheel(Point delta) {
  if (!scrollEnabled_) return;
  if (pagingEnabled_) {
    // One notch turns one page.
    Rect b = bounds();
    // While a page is still turning, the next notch counts from where that turn will end, so quick
    // notches add up: at 100 on the way to 320, another notch heads for 640.
    Point o = motion_->offsetKind == kGlide ? motion_->toOffset : contentOffset();
    Point t = o;
    if (std::fabs(delta.x) > std::fabs(delta.y))
      t.x = std::round(o.x / b.width() + (delta.x > 0 ? 1 : -1)) * b.width();
    else
      t.y = std::round(o.y / b.height() + (delta.y > 0 ? 1 : -1)) * b.height();
    t = clampOffset(t);
    if (t == contentOffset()) return;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    glideTo(t, kPagingSnapDuration, kGlide);
    return;
  }
  // Without paging the wheel moves the content at once and within the edges, with no glide and no
  // bounce.
  motion_->offsetKind = kNone;
  Point t = clampOffset(contentOffset() + delta);
  setOffsetInternal(t);
  flashIndicators();
}

// --- Zooming ---

std::shared_ptr<View> ScrollView::viewForZooming() {
  // The delegate is asked each time and the view is not kept; without a delegate there is no
  // zooming.
  auto d = delegate();
  return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

bool ScrollView::canZoom() { return viewForZooming() && maxZoom_ > minZoom_; }

// The scale is not clamped here, because a pinch may take it past the limits for a while; callers
// that must stay within them clamp beforehand.
void ScrollView::applyZoomScale(double scale) {
  auto v = viewForZooming();
  if (!v || scale <= 0) return;
  zoomScale_ = scale;
  Rect vb = v->bounds();
  v->setTransform(AffineTransform::scale(scale, scale));
  Rect f = v->frame();
  // The content starts at the zooming view's top left corner; a subclass's
  // layout may centre a narrow one.
  v->setCenter(Point{f.width() / 2, f.height() / 2});
  // The transform leaves the view's bounds unscaled, so the content size is worked out from them
  // afresh each time: 320 x 480 at scale 2 gives 640 x 960.
  contentSize_ = {vb.width() * scale, vb.height() * scale};
  setNeedsLayout();
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

// The lower right limit as it will be at a scale not yet applied, so that the end of a zoom can be
// clamped before the zoom starts.
Point ScrollView::maxOffsetAtScale(double scale) const {
  auto self = const_cast<ScrollView*>(this);
  auto v = self->viewForZooming();
  Size cs = v ? Size{v->bounds().width() * scale, v->bounds().height() * scale} : contentSize_;
  Rect b = bounds();
  Point mn = minContentOffset();
  return {std::max(mn.x, cs.width + contentInset_.right - b.width()),
          std::max(mn.y, cs.height + contentInset_.bottom - b.height())};
}

// Scale and offset run over the same time on the same curve. An offset that holds a content point
// still is linear in the scale, so that point also holds still in between, as long as the target
// was not clamped.
void ScrollView::zoomAnimated(double scale, Point offset) {
  auto& m = *motion_;
  m.zoomActive = true;
  m.fromScale = zoomScale_;
  m.toScale = scale;
  m.zoomStart = now();
  m.zoomDuration = kScrollAnimationDuration;
  m.zoomReportsEnd = true;
  m.offsetKind = kZoomOffset;
  m.fromOffset = contentOffset();
  m.toOffset = offset;
  m.offsetStart = now();
  m.offsetDuration = kScrollAnimationDuration;
  m.offsetCurve = AnimationCurve::EaseInOut;
  m.decay = false;
  ensureTimer();
}

void ScrollView::setZoomScale(double scale, Animated animated) {
  if (!viewForZooming()) return;
  scale = std::clamp(scale, minZoom_, maxZoom_);
  Rect b = bounds();
  // Keep the middle of what shows in the middle.
  Point mid{(contentOffset().x + b.width() / 2) / zoomScale_, (contentOffset().y + b.height() / 2) / zoomScale_};
  // From scale 1 to 2 in a 320-wide view at offset 0, the middle is 160 and the new offset 160 * 2
  // - 160 = 160.
  Point off{mid.x * scale - b.width() / 2, mid.y * scale - b.height() / 2};
  Point mx = maxOffsetAtScale(scale), mn = minContentOffset();
  off = {std::clamp(off.x, mn.x, mx.x), std::clamp(off.y, mn.y, mx.y)};
  if (animated == Animated::Yes) {
    zoomAnimated(scale, off);
    return;
  }
  motion_->zoomActive = false;
  // The scale goes first, so that a delegate told of the scroll finds the new scale and content
  // size.
  applyZoomScale(scale);
  setOffsetInternal(off);
}

void ScrollView::zoomToRect(const Rect& rect, Animated animated) {
  if (!viewForZooming() || rect.isEmpty()) return;
  Rect b = bounds();
  // rect is in the zooming view's unscaled coordinates. The smaller ratio lets all of it fit: 100
  // x 100 in a 320 x 480 view asks for 3.2, not 4.8, before the limits apply.
  double scale = std::clamp(std::min(b.width() / rect.width(), b.height() / rect.height()), minZoom_, maxZoom_);
  Point off{rect.midX() * scale - b.width() / 2, rect.midY() * scale - b.height() / 2};
  Point mx = maxOffsetAtScale(scale), mn = minContentOffset();
  off = {std::clamp(off.x, mn.x, mx.x), std::clamp(off.y, mn.y, mx.y)};
  if (animated == Animated::Yes) {
    zoomAnimated(scale, off);
    return;
  }
  motion_->zoomActive = false;
  applyZoomScale(scale);
  setOffsetInternal(off);
}

void ScrollView::pinchBegan(Point centre) {
  auto v = viewForZooming();
  if (!v) return;
  stopMotion();
  zooming_ = true;
  pinchStartScale_ = zoomScale_;
  Point visible = centre - contentOffset();
  // The content point under the fingers, without the scale; pinchChanged() keeps it there. At
  // offset 100 and scale 2, a centre at 260 is 160 into the view and anchors at 130; at scale 3
  // the offset becomes 130 * 3 - 160 = 230.
  pinchAnchor_ = {(contentOffset().x + visible.x) / zoomScale_, (contentOffset().y + visible.y) / zoomScale_};
  if (auto d = delegate()) d->scrollViewWillBeginZooming(*this, v);
}

void ScrollView::pinchChanged(double factor, Point centre) {
  if (!zooming_) return;
  // factor counts from the start of the pinch, not from the last call.
  double s = pinchStartScale_ * factor;
  // With a limit of 4, a pinch to 8 shows 4.6, and the scale stays under 1.3 times the limit. With
  // a lower limit of 1, a pinch to 0.5 shows 0.85, and it stays above 0.7 times the limit.
  if (bouncesZoom_) {
    // Past the limits the scale follows the fingers ever more reluctantly.
    if (s > maxZoom_) s = maxZoom_ * (1 + 0.3 * (1 - 1 / (s / maxZoom_)));
    if (s < minZoom_) s = minZoom_ * (1 - 0.3 * (1 - s / minZoom_));
  } else {
    s = std::clamp(s, minZoom_, maxZoom_);
  }
  // Read before the offset changes below, since centre is given in coordinates that move with the
  // offset.
  Point visible = centre - contentOffset();
  applyZoomScale(s);
  Point off{pinchAnchor_.x * s - visible.x, pinchAnchor_.y * s - visible.y};
  Point mx = maxOffsetAtScale(s), mn = minContentOffset();
  // When bouncing is on, the offset may pass the edges here, and pinchEnded() brings it back.
  if (!bounces_) off = {std::clamp(off.x, mn.x, mx.x), std::clamp(off.y, mn.y, mx.y)};
  setOffsetInternal(off);
}

void ScrollView::pinchEnded() {
  if (!zooming_) return;
  auto self = shared_from_this();
  zooming_ = false;
  double s = std::clamp(zoomScale_, minZoom_, maxZoom_);
  Point mx = maxOffsetAtScale(s), mn = minContentOffset();
  Point off = contentOffset();
  if (s != zoomScale_) {
    // Zoom bounce: back within the limits around the same middle.
    Rect b = bounds();
    Point mid{(off.x + b.width() / 2) / zoomScale_, (off.y + b.height() / 2) / zoomScale_};
    off = {mid.x * s - b.width() / 2, mid.y * s - b.height() / 2};
  }
  off = {std::clamp(off.x, mn.x, mx.x), std::clamp(off.y, mn.y, mx.y)};
  // If anything has to spring back, the end of zooming is reported by finishZoomMotion() once it
  // has; otherwise it is reported below straight away.
  if (s != zoomScale_ || off != contentOffset()) {
    zoomBouncing_ = s != zoomScale_;
    zoomAnimated(s, off);
    return;
  }
  if (auto d = delegate()) d->scrollViewDidEndZooming(*this, viewForZooming(), zoomScale_);
}

void ScrollView::flashIndicators() {
  // Shown for half a second after the last motion, then drawn away.
  indicatorsVisibleUntil_ = now() + 0.5;
  setNeedsDisplay();
  if (!showsHorizontal_ && !showsVertical_) return;
  // Each call restarts the half second. When the timer fires it merely asks for a redraw, in which
  // drawOverSubviews() finds the time passed and leaves the bars out.
  if (indicatorTimer_) foundation::RunLoop::main().invalidateTimer(indicatorTimer_);
  std::weak_ptr<View> weak = weak_from_this();
  indicatorTimer_ = foundation::RunLoop::main().scheduleTimer(0.5, false, [weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    self->indicatorTimer_ = 0;
    self->setNeedsDisplay();
  }, weak);
}

void ScrollView::drawOverSubviews(GraphicsContext& ctx, const Rect&) {
  if (now() > indicatorsVisibleUntil_) return;
  Rect b = bounds();
  Color c = indicatorStyle_ == IndicatorStyle::White ? Color::white(1, 0.5) : Color::white(0, 0.5);
  const double thick = 3, inset = 2;
  if (showsVertical_ && canScrollVertically()) {
    double total = contentSize_.height + contentInset_.top + contentInset_.bottom;
    // The bar is to the view as the view is to the content: 480 of 1920 gives 120, and never less
    // than 12, so it stays visible in very long content.
    double len = std::max(12.0, b.height() * b.height() / total);
    double frac = (contentOffset().y + contentInset_.top) / std::max(1.0, total - b.height());
    // Starts from minY because the drawing coordinates move with the offset. Halfway through, that
    // 120-point bar sits 180 below the top; past an edge the clamp holds it at the end.
    double y = b.minY() + std::clamp(frac, 0.0, 1.0) * (b.height() - len);
    ctx.fillRoundedRect(Rect(b.maxX() - thick - inset, y, thick, len), thick / 2, c);
  }
  if (showsHorizontal_ && canScrollHorizontally()) {
    double total = contentSize_.width + contentInset_.left + contentInset_.right;
    double len = std::max(12.0, b.width() * b.width() / total);
    double frac = (contentOffset().x + contentInset_.left) / std::max(1.0, total - b.width());
    double x = b.minX() + std::clamp(frac, 0.0, 1.0) * (b.width() - len);
    ctx.fillRoundedRect(Rect(x, b.maxY() - thick - inset, len, thick), thick / 2, c);
  }
}

}  // namespace ui
