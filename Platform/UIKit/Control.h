#pragma once
// The base of buttons and the other controls: states, touch tracking and
// target-actions. A target is held weakly: once it is gone its actions are
// dropped without being called. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/View.h"

namespace ui {

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1 << 0,
  ControlStateDisabled = 1 << 1,
  ControlStateSelected = 1 << 2,
};

enum ControlEvent : unsigned {
  ControlEventTouchDown = 1 << 0,
  ControlEventTouchDownRepeat = 1 << 1,
  ControlEventTouchDragInside = 1 << 2,
  ControlEventTouchDragOutside = 1 << 3,
  ControlEventTouchUpInside = 1 << 6,
  ControlEventTouchUpOutside = 1 << 7,
  ControlEventTouchCancel = 1 << 8,
  ControlEventValueChanged = 1 << 12,
  ControlEventEditingDidBegin = 1 << 16,
  ControlEventEditingChanged = 1 << 17,
  ControlEventEditingDidEnd = 1 << 18,
  ControlEventEditingDidEndOnExit = 1 << 19,
  ControlEventAllTouchEvents = 0x00000FFF,
  ControlEventAllEvents = 0xFFFFFFFF,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  explicit Control(Rect frame = {});

  // Adds an action for the events (a mask). target: the object whose life
  // bounds the action (may be empty: the action lives as long as the control).
  void addTarget(std::weak_ptr<void> target, std::function<void()> action, unsigned events);
  // Removes target's actions for the events (every target when target is null).
  void removeTarget(const void* target, unsigned events);
  // Runs the actions registered for any of events.
  void sendActionsForControlEvents(unsigned events);
  bool hasActionsForEvent(unsigned events) const;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  bool isTracking() const { return tracking_; }
  unsigned state() const;

  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsDisplay(); }
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsDisplay(); }

  std::shared_ptr<View> hitTest(Point point, const Event* event) override;
  void touchesBegan(const std::vector<Touch>& touches, const Event& event) override;
  void touchesMoved(const std::vector<Touch>& touches, const Event& event) override;
  void touchesEnded(const std::vector<Touch>& touches, const Event& event) override;
  void touchesCancelled(const std::vector<Touch>& touches, const Event& event) override;

 protected:
  // Tracking hooks for controls that follow the finger (sliders, switches).
  virtual bool beginTracking(const Touch& touch) { return true; }
  virtual bool continueTracking(const Touch& touch) { return true; }
  virtual void endTracking(const Touch& touch) {}
  virtual void cancelTracking() {}
  // Whether a finger at p (own coordinates) still counts as inside.
  bool isTouchInside(Point p) const;

 private:
  struct Action {
    std::weak_ptr<void> target;
    bool hasTarget = false;
    std::function<void()> fn;
    unsigned events = 0;
  };
  std::vector<Action> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool inside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
