#include "Src/More/TapLabel.h"

#include "Platform/UIKit/Touch.h"

TapLabel::TapLabel(ui::Rect frame) : ui::Label(frame) { setUserInteractionEnabled(true); }

void TapLabel::touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) {
  if (!tap_ || touches.empty()) {
    ui::Label::touchesEnded(touches, event);
    return;
  }
  if (!bounds().contains(touches.front().locationInView(this))) return;
  // The handler may release this label's row; keep it until the call ends.
  auto keep = shared_from_this();
  auto handler = tap_;
  handler();
}
