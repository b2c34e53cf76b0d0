#pragma once
// A label that takes touches and runs its tap handler when a touch ends
// inside it: the one-tap recognizer of the settings rows. A touch that ends
// outside, or a handler that was cleared, does nothing. Main thread only.

#include <functional>
#include <memory>

#include "Platform/UIKit/Label.h"

class TapLabel : public ui::Label {
 public:
  explicit TapLabel(ui::Rect frame = {});
  void setTapHandler(std::function<void()> handler) { tap_ = std::move(handler); }
  bool hasTapHandler() const { return static_cast<bool>(tap_); }

  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

 private:
  std::function<void()> tap_;
};
