#pragma once
// An on/off switch. A tap flips it and sends value-changed; setOn() in code
// sends nothing. Thread-safety: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/Control.h"

namespace ui {

class Switch : public Control {
 public:
  static constexpr Size kDefaultSize{79, 27};
  explicit Switch(Rect frame = {});

  bool isOn() const { return on_; }
  void setOn(bool on, Animated animated = Animated::No);
  void setOnTintColor(const Color& c) { onTint_ = c; setNeedsDisplay(); }

  // The word shown beside the knob, in the program's language.
  std::string displayedText() const override;
  void touchesEnded(const std::vector<Touch>& touches, const Event& event) override;
  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  bool on_ = false;
  Color onTint_ = Color::rgb255(0, 127, 234);
};

using SwitchPtr = std::shared_ptr<Switch>;

}  // namespace ui
