#pragma once
// A horizontal slider: a thumb on a track between minimumValue and
// maximumValue. Dragging the thumb sends value-changed while it moves
// (continuous, the default) or once at the release; the release itself sends
// touch-up-inside or touch-up-outside. setValue() moves the thumb without
// sending anything. Only a touch that begins on the thumb moves it.
//
// Thread-safety: main thread only.

#include <map>
#include <memory>

#include "Platform/UIKit/Control.h"
#include "Platform/UIKit/Image.h"

namespace ui {

class Slider : public Control {
 public:
  explicit Slider(Rect frame = {});

  double value() const { return value_; }
  // Clamped to the range; sends no event.
  void setValue(double value, Animated animated = Animated::No);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }

  void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
  std::shared_ptr<Image> thumbImageForState(unsigned state) const;
  std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }
  void setMinimumTrackTintColor(const Color& c) { minTrack_ = c; setNeedsDisplay(); }
  void setMaximumTrackTintColor(const Color& c) { maxTrack_ = c; setNeedsDisplay(); }

  // Where the thumb is drawn now, in own coordinates.
  Rect thumbRect() const;
  Size thumbSize() const;

  void draw(GraphicsContext& context, const Rect& dirty) override;

 protected:
  bool beginTracking(const Touch& touch) override;
  bool continueTracking(const Touch& touch) override;
  void endTracking(const Touch& touch) override;

 private:
  double trackLength() const;
  void clampValue();

  double value_ = 0;
  double min_ = 0;
  double max_ = 1;
  bool continuous_ = true;
  std::map<unsigned, std::shared_ptr<Image>> thumbs_;
  Color minTrack_ = Color::rgb255(38, 128, 235);
  Color maxTrack_ = Color::white(0.85);
  double dragStartX_ = 0;
  double dragStartValue_ = 0;
  double valueAtTouchDown_ = 0;
};

using SliderPtr = std::shared_ptr<Slider>;

}  // namespace ui
