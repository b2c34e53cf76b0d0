#pragma once
// Touches and events as the window delivers them. A touch is a value copied
// into every delivery; it refers to its view and window weakly, so a handler
// may keep one without keeping the view alive. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Geometry.h"

namespace ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  TouchPhase phase() const { return phase_; }
  // The location in view's coordinates; nullptr: the window's.
  Point locationInView(const View* view) const;
  Point locationInView(const std::shared_ptr<View>& view) const { return locationInView(view.get()); }
  Point previousLocationInView(const View* view) const;
  Point previousLocationInView(const std::shared_ptr<View>& view) const {
    return previousLocationInView(view.get());
  }
  // 1 for a single tap; 2 when it began within the double-tap interval and
  // distance of the previous tap's end.
  int tapCount() const { return tapCount_; }
  double timestamp() const { return timestamp_; }
  // The view the touch began in (hit-tested), or null once released.
  std::shared_ptr<View> view() const { return view_.lock(); }
  int identifier() const { return id_; }

  // Filled by the window (and by tests that feed views directly).
  TouchPhase phase_ = TouchPhase::Began;
  Point windowLocation_;
  Point previousWindowLocation_;
  int tapCount_ = 1;
  double timestamp_ = 0;
  int id_ = 0;
  std::weak_ptr<View> view_;
  std::weak_ptr<View> window_;  // the root the locations are measured in
};

enum class EventType { Touches, Scroll, Pinch, Key };

struct Event {
  EventType type = EventType::Touches;
  double timestamp = 0;
  std::vector<Touch> allTouches;
};

// Keys the window passes on; text arrives separately as typed text.
enum class Key { Unknown, Return, Backspace, Delete, Escape, Tab, Left, Right, Up, Down, Home, End, TurnDevice };

struct KeyEvent {
  Key key = Key::Unknown;
  bool ctrl = false;
  bool shift = false;
  double timestamp = 0;
};

// Seconds within which a second tap counts as a double tap, and how far (in
// points) it may land from the first.
constexpr double kDoubleTapInterval = 0.35;
constexpr double kDoubleTapDistance = 22.0;

}  // namespace ui
