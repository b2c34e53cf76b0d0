#pragma once
// A row of segments with titles, one of them selected. A tap on another
// segment selects it and sends value-changed; setting the selection in code
// sends nothing. Thread-safety: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Control.h"
#include "Platform/UIKit/Font.h"

namespace ui {

enum class SegmentedControlStyle { Plain, Bordered, Bar, Bezeled };

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  explicit SegmentedControl(std::vector<std::string> items = {});

  int numberOfSegments() const { return static_cast<int>(titles_.size()); }
  std::string titleForSegmentAtIndex(int i) const;
  void setTitle(const std::string& title, int i);
  void insertSegmentWithTitle(const std::string& title, int at, Animated animated = Animated::No);
  void removeAllSegments();

  int selectedSegmentIndex() const { return selected_; }
  // kNoSegment, or an index outside the segments, clears the selection.
  void setSelectedSegmentIndex(int i);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool m) { momentary_ = m; }

  SegmentedControlStyle segmentedControlStyle() const { return style_; }
  void setSegmentedControlStyle(SegmentedControlStyle s) { style_ = s; setNeedsDisplay(); }
  Color tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; setNeedsDisplay(); }

  // The segment at x (own coordinates), or kNoSegment.
  int segmentAtPoint(Point p) const;
  Rect segmentRect(int i) const;
  // Where a segment's title is drawn (the segment less a small margin each
  // side), and in what font: a title no wider than this is drawn whole.
  Rect titleRect(int i) const;
  Font titleFont() const;
  // Whether the last drawing cut segment i's title short (tests).
  bool wasTitleTruncated(int i) const;

  void touchesEnded(const std::vector<Touch>& touches, const Event& event) override;
  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  std::vector<std::string> titles_;
  std::vector<bool> truncated_;
  int selected_ = kNoSegment;
  bool momentary_ = false;
  SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
  Color tint_ = Color::rgb255(110, 130, 160);
};

using SegmentedControlPtr = std::shared_ptr<SegmentedControl>;

}  // namespace ui
