/*
 * Draws a row of equal-width segments and turns a released touch into a selection. The number of
 * segments is the size of titles_, and their rectangles follow from that and the current bounds,
 * so nothing has to be laid out again when either changes. touchesEnded and draw both go through
 * segmentRect, which keeps the lit area and the tappable area the same. Drawing also records which
 * titles were cut short, for wasTitleTruncated to report.
 */
#include "Platform/UIKit/SegmentedControl.h"

#include <algorithm>

#include "Platform/UIKit/GraphicsContext.h"

namespace ui {
namespace {
// Room kept between a title and its segment's edges (the divider is 1 point).
constexpr double kTitleMargin = 2;
}  // namespace

// Starts 44 high and 60 wide per item, counting at least one: three items give 180, none gives 60.
// The base class is built before titles_, so the size is read before items is moved from.
SegmentedControl::SegmentedControl(std::vector<std::string> items)
    : Control(Rect(0, 0, 60.0 * std::max<std::size_t>(items.size(), 1), 44)), titles_(std::move(items)) {}

std::string SegmentedControl::titleForSegmentAtIndex(int i) const {
  if (i < 0 || i >= numberOfSegments()) return "";
  return titles_[static_cast<std::size_t>(i)];
}

void SegmentedControl::setTitle(const std::string& title, int i) {
  if (i < 0 || i >= numberOfSegments()) return;
  titles_[static_cast<std::size_t>(i)] = title;
  setNeedsDisplay();
}

// An index outside the row lands at the nearest end. The selection stays with its title: with 1
// selected, inserting at 1 moves it to 2 and inserting at 2 leaves it. kNoSegment is -1, below any
// clamped index, so it stays as it is.
void SegmentedControl::insertSegmentWithTitle(const std::string& title, int at, Animated) {
  at = std::clamp(at, 0, numberOfSegments());
  titles_.insert(titles_.begin() + at, title);
  if (selected_ >= at) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  titles_.clear();
  selected_ = kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
  selected_ = (i >= 0 && i < numberOfSegments()) ? i : kNoSegment;
  setNeedsDisplay();
}

Rect SegmentedControl::segmentRect(int i) const {
  int n = numberOfSegments();
  // Also catches an empty control, where n is 0 and the division below would have nothing to
  // divide by.
  if (i < 0 || i >= n) return {};
  double w = bounds().width() / n;
  return Rect(w * i, 0, w, bounds().height());
}

Rect SegmentedControl::titleRect(int i) const { return segmentRect(i).insetBy(kTitleMargin, 0); }

Font SegmentedControl::titleFont() const {
  return Font::boldSystemFont(style_ == SegmentedControlStyle::Bar ? 12 : 13);
}

// Checked against truncated_, not the titles: the flags are sized by draw, so before the first
// drawing, or for a segment added since, the answer is false.
bool SegmentedControl::wasTitleTruncated(int i) const {
  return i >= 0 && i < static_cast<int>(truncated_.size()) && truncated_[static_cast<std::size_t>(i)];
}

int SegmentedControl::segmentAtPoint(Point p) const {
  if (!bounds().contains(p)) return kNoSegment;
  for (int i = 0; i < numberOfSegments(); ++i) {
    if (segmentRect(i).contains(p)) return i;
  }
  return kNoSegment;
}

void SegmentedControl::touchesEnded(const std::vector<Touch>& touches, const Event& event) {
  // Holds the control through the calls below, since an action may release its last other owner.
  auto self = shared_from_this();
  // Taken before the base class handles the release, so the tap counts for the segment that was
  // under the finger at that moment.
  int hit = touches.empty() ? kNoSegment : segmentAtPoint(touches.front().locationInView(this));
  Control::touchesEnded(touches, event);
  if (hit == kNoSegment || !isEnabled()) return;
  // A momentary control reports each tap on a segment and leaves selected_ alone, so repeated taps
  // on one segment all send.
  if (momentary_) {
    sendActionsForControlEvents(ControlEventValueChanged);
    return;
  }
  if (hit == selected_) return;
  selected_ = hit;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds().insetBy(0.5, 0.5);
  bool bar = style_ == SegmentedControlStyle::Bar;
  double radius = bar ? 4 : 8;
  Color base = bar ? tint_ : Color::whiteColor();
  Color lit = bar ? Color::rgba(tint_.r * 0.6, tint_.g * 0.6, tint_.b * 0.6, 1) : Color::rgb255(38, 128, 235);
  // Gives each title a fresh flag, so the loop can write by index even after segments were added
  // or removed.
  truncated_.assign(titles_.size(), false);
  g.save();
  g.clipToRoundedRect(b, radius);
  g.fillRect(b, base);
  for (int i = 0; i < numberOfSegments(); ++i) {
    Rect r = segmentRect(i);
    bool on = i == selected_;
    if (on) g.fillRect(r, lit);
    if (i > 0) g.fillRect(Rect(r.x(), r.y(), 1, r.height()), Color::white(0.45, 0.8));
    Color text = (on || bar) ? Color::whiteColor() : Color::white(0.3);
    truncated_[static_cast<std::size_t>(i)] = g.drawText(titles_[static_cast<std::size_t>(i)], titleRect(i), titleFont(),
                                                         text, TextAlignment::Center, LineBreak::TruncateMiddle);
  }
  // The clip must go before the outline is stroked, or it would cut off the outer half of the
  // line.
  g.restore();
  g.strokeRoundedRect(b, radius, Color::white(0.4), 1);
}

}  // namespace ui
