/*
 * Keeps one on/off flag, flips it when a touch is released inside, and draws the knob and the word
 * from it. A tap changes the flag before the base class handles the release and sends
 * value-changed after, so actions run at either point already read the new state. setOn changes
 * the same flag without sending.
 */
#include "Platform/UIKit/Switch.h"

#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/PlatformText.h"

namespace ui {

Switch::Switch(Rect frame) : Control(frame) {
  // Like the platform's switch, the size is its own whatever the frame asks.
  setFrame(Rect(frame.origin, kDefaultSize));
}

void Switch::setOn(bool on, Animated) {
  if (on_ == on) return;
  on_ = on;
  setNeedsDisplay();
}

void Switch::touchesEnded(const std::vector<Touch>& touches, const Event& event) {
  // Keeps the switch alive while actions run, since one may release it.
  auto self = shared_from_this();
  bool inside = !touches.empty() && isTouchInside(touches.front().locationInView(this));
  if (inside && isEnabled()) {
    on_ = !on_;
    setNeedsDisplay();
  }
  Control::touchesEnded(touches, event);
  // Enabled is read again here because an action run by the base class may have switched the
  // control off.
  if (inside && isEnabled()) sendActionsForControlEvents(ControlEventValueChanged);
}

std::string Switch::displayedText() const {
  return PlatformText::text(on_ ? PlatformTextKey::SwitchOn : PlatformTextKey::SwitchOff);
}

void Switch::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds().insetBy(0.5, 0.5);
  double r = b.height() / 2;
  g.fillRoundedRect(b, r, on_ ? onTint_ : Color::white(0.93));
  g.strokeRoundedRect(b, r, Color::white(0.6), 1);
  double knob = b.height();
  // At 79 by 27 the inset leaves 78 by 26, so the knob is 26 across and sits at x 0.5 when off and
  // 52.5 when on; the word gets the other 52 points.
  Rect k(on_ ? b.maxX() - knob : b.x(), b.y(), knob, knob);
  Rect label = on_ ? Rect(b.x(), b.y(), b.width() - knob, b.height()) : Rect(b.x() + knob, b.y(), b.width() - knob, b.height());
  g.drawText(displayedText(), label, Font::boldSystemFont(15), on_ ? Color::whiteColor() : Color::white(0.5),
             TextAlignment::Center);
  g.fillEllipse(k, isHighlighted() ? Color::white(0.88) : Color::white(0.98));
  g.strokeRoundedRect(k.insetBy(0.5, 0.5), knob / 2, Color::white(0.6), 1);
}

}  // namespace ui
