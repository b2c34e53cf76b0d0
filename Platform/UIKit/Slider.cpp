/*
 * Maps a value in a range to a thumb position along a track, and a drag of the thumb back to a
 * value. The setters and the drag all pass through clampValue, which keeps value_ finite and
 * within the range. thumbRect derives the position from the value at each call, so hit testing and
 * drawing agree without a stored position. A drag works from the finger position and value saved
 * in beginTracking, which must therefore accept the touch before continueTracking runs.
 */
#include "Platform/UIKit/Slider.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/GraphicsContext.h"

namespace ui {
namespace {
constexpr double kDefaultThumb = 23;
}

Slider::Slider(Rect frame) : Control(frame) {}

// NaN or infinity becomes the lower end. The limits are put in order first because std::clamp
// needs low no greater than high.
void Slider::clampValue() {
  double lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (!std::isfinite(value_)) value_ = lo;
  value_ = std::clamp(value_, lo, hi);
}

void Slider::setValue(double value, Animated) {
  value_ = value;
  clampValue();
  setNeedsDisplay();
}

// A minimum above the maximum pulls the maximum along: 0..1 given a minimum of 5 becomes 5..5, and
// the value follows to 5.
void Slider::setMinimumValue(double v) {
  min_ = std::isfinite(v) ? v : 0;
  if (max_ < min_) max_ = min_;
  clampValue();
  setNeedsDisplay();
}

void Slider::setMaximumValue(double v) {
  max_ = std::isfinite(v) ? v : 1;
  if (min_ > max_) min_ = max_;
  clampValue();
  setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state) {
  if (image) thumbs_[state] = std::move(image);
  else thumbs_.erase(state);
  setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const {
  if (auto it = thumbs_.find(state); it != thumbs_.end()) return it->second;
  if (auto it = thumbs_.find(ControlStateNormal); it != thumbs_.end()) return it->second;
  return nullptr;
}

Size Slider::thumbSize() const {
  if (auto img = currentThumbImage()) return img->size();
  return Size{kDefaultThumb, kDefaultThumb};
}

// How far the thumb's left edge can travel: 200 wide with a 23-point thumb leaves 177. A thumb
// wider than the slider leaves 0.
double Slider::trackLength() const { return std::max(0.0, bounds().width() - thumbSize().width); }

Rect Slider::thumbRect() const {
  Size t = thumbSize();
  double range = max_ - min_;
  // An empty range puts the thumb at the left end instead of dividing by zero.
  double f = range > 0 ? (value_ - min_) / range : 0;
  return Rect(f * trackLength(), (bounds().height() - t.height) / 2, t.width, t.height);
}

bool Slider::beginTracking(const Touch& touch) {
  valueAtTouchDown_ = value_;
  Point p = touch.locationInView(this);
  // A finger needs some slack around a small thumb.
  if (!thumbRect().insetBy(-10, -10).contains(p)) return false;
  dragStartX_ = p.x;
  dragStartValue_ = value_;
  setNeedsDisplay();
  return true;
}

bool Slider::continueTracking(const Touch& touch) {
  double len = trackLength();
  if (len <= 0) return true;
  double dx = touch.locationInView(this).x - dragStartX_;
  double old = value_;
  // Measured from the start of the drag, not from the last move, so clamping loses nothing: a
  // finger that overshoots the end must come back as far before the thumb moves. With 177 points
  // of travel over 0..1, 88.5 points to the right add 0.5.
  value_ = dragStartValue_ + dx / len * (max_ - min_);
  clampValue();
  if (value_ != old) {
    setNeedsDisplay();
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
  }
  return true;
}

void Slider::endTracking(const Touch& touch) {
  // Applies the final finger position first, so the comparison below sees the value the drag ended
  // on.
  continueTracking(touch);
  if (!continuous_ && value_ != valueAtTouchDown_) sendActionsForControlEvents(ControlEventValueChanged);
  setNeedsDisplay();
}

void Slider::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds();
  Rect thumb = thumbRect();
  double h = 9;
  double y = (b.height() - h) / 2;
  double half = thumb.width() / 2;
  // The track reaches half its height beyond the thumb's centre at either end: 200 wide with a
  // 23-point thumb, it runs from 7 to 193.
  Rect track(half - h / 2, y, std::max(0.0, b.width() - thumb.width() + h), h);
  g.fillRoundedRect(track, h / 2, maxTrack_);
  // Never narrower than its height, so the rounded ends keep their shape when the thumb is at the
  // far left.
  g.fillRoundedRect(Rect(track.x(), y, std::max(h, thumb.midX() - track.x()), h), h / 2, minTrack_);
  g.strokeRoundedRect(track.insetBy(0.5, 0.5), h / 2, Color::white(0.5, 0.6), 1);
  if (auto img = currentThumbImage()) {
    g.drawImage(*img, thumb, isEnabled() ? 1.0 : 0.5);
  } else {
    g.fillEllipse(thumb, isHighlighted() ? Color::white(0.9) : Color::whiteColor());
    g.strokeRoundedRect(thumb.insetBy(0.5, 0.5), thumb.width() / 2, Color::white(0.55), 1);
  }
}

}  // namespace ui
