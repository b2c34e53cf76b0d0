/*
 * Turns touches into control events and runs the actions registered for them. The touch handlers
 * update the tracking and highlight flags first and send the event last, so an action sees the new
 * state. Setters ask for a redraw only when a flag changes, and state() builds the mask from those
 * flags on demand. The handlers and the sender take a shared pointer to the control itself, so it
 * must already be owned by one.
 */
#include "Platform/UIKit/Control.h"

#include <algorithm>

namespace ui {

Control::Control(Rect frame) : View(frame) {}

void Control::addTarget(std::weak_ptr<void> target, std::function<void()> action, unsigned events) {
  if (!action || events == 0) return;
  Action a;
  // Must be read before the move below, which leaves target empty. The flag later tells an action
  // whose target has died from one that never had a target.
  a.hasTarget = !target.expired();
  a.target = std::move(target);
  a.fn = std::move(action);
  a.events = events;
  actions_.push_back(std::move(a));
}

void Control::removeTarget(const void* target, unsigned events) {
  for (auto& a : actions_) {
    if (target && (!a.hasTarget || a.target.lock().get() != target)) continue;
    // Only the named events are cleared: an action for touch down and touch up inside (1 | 64)
    // keeps 1 when 64 is removed, and is erased only once its mask is 0.
    a.events &= ~events;
  }
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Action& a) { return a.events == 0; }),
                 actions_.end());
}

void Control::sendActionsForControlEvents(unsigned events) {
  // A copy: an action may add or remove actions, or release this control.
  auto self = shared_from_this();
  std::vector<Action> due;
  for (auto& a : actions_)
    if (a.events & events) due.push_back(a);
  for (auto& a : due) {
    if (a.hasTarget) {
      // The lock keeps the target alive until its action returns.
      auto keep = a.target.lock();
      if (!keep) continue;  // the target is gone: its action goes with it
      a.fn();
    } else {
      a.fn();
    }
  }
  // Runs after the actions, when self may be the last owner of this control.
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                [](const Action& a) { return a.hasTarget && a.target.expired(); }),
                 actions_.end());
}

bool Control::hasActionsForEvent(unsigned events) const {
  for (auto& a : actions_)
    if (a.events & events) return true;
  return false;
}

void Control::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // Set directly, so an overridden setHighlighted is not called; the redraw below covers both
  // changes.
  if (!e) highlighted_ = false;
  setNeedsDisplay();
}

void Control::setSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  setNeedsDisplay();
}

void Control::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  setNeedsDisplay();
}

// Flags combine: a selected control under a finger gives 1 | 4 = 5.
unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event) {
  if (!enabled_) {
    // A disabled control takes no touches; they pass to what lies beneath.
    return nullptr;
  }
  return View::hitTest(point, event);
}

bool Control::isTouchInside(Point p) const {
  // A finger may stray a little beyond the edges and still count as inside.
  return bounds().insetBy(-30, -30).contains(p);
}

void Control::touchesBegan(const std::vector<Touch>& touches, const Event&) {
  if (touches.empty()) return;
  auto self = shared_from_this();
  const Touch& t = touches.front();
  tracking_ = beginTracking(t);
  inside_ = true;
  setHighlighted(true);
  unsigned ev = ControlEventTouchDown;
  // Both bits go out in one send, so an action registered for both runs once on a double tap.
  if (t.tapCount() > 1) ev |= ControlEventTouchDownRepeat;
  sendActionsForControlEvents(ev);
}

void Control::touchesMoved(const std::vector<Touch>& touches, const Event&) {
  if (touches.empty()) return;
  auto self = shared_from_this();
  const Touch& t = touches.front();
  bool inside = isTouchInside(t.locationInView(this));
  // Once the hook returns false it is not asked again during this touch, but highlight and drag
  // events go on.
  if (tracking_) tracking_ = continueTracking(t);
  inside_ = inside;
  setHighlighted(inside);
  sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const std::vector<Touch>& touches, const Event&) {
  if (touches.empty()) return;
  auto self = shared_from_this();
  const Touch& t = touches.front();
  bool inside = isTouchInside(t.locationInView(this));
  if (tracking_) endTracking(t);
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Unlike the other handlers this one ignores the touch list, so even an empty list ends the
// tracking.
void Control::touchesCancelled(const std::vector<Touch>&, const Event&) {
  auto self = shared_from_this();
  if (tracking_) cancelTracking();
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace ui
