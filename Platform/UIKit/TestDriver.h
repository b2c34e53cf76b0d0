#pragma once
// Drives the program the way a person would, for GoogleTest and for scripted
// runs: taps, drags, pinches, typing, keys, turning the device, advancing the
// clock, snapshots, and finding views by kind, tag or text.
//
// Time: the driver installs a foundation::VirtualClock on the main run loop
// (unless told to keep the real one), so drags and waits are exact and quick.
//
// Script steps (one a line; "#" starts a comment; points are window points):
//   tap X Y                     a single tap
//   doubletap X Y               two taps 0.1 s apart
//   drag X1 Y1 X2 Y2 [SECONDS]  press, move in steps, lift (default 0.3 s)
//   pinch X Y SCALE             Ctrl + wheel style pinch around X Y
//   wheel X Y DX DY             wheel scrolling
//   type TEXT...                text to the first responder
//   key NAME                    return, backspace, escape, tab, left, right, up, down
//   turn [1-4]                  turn the device a quarter, or to an orientation
//   wait SECONDS                advance the clock (runs timers and animations)
//   snapshot FILE.png           write the whole screen as PNG
//   snapshotview TAG FILE.png   write the view with the tag as PNG
//   tapview TAG | taptext TEXT  tap the centre of the view with the tag / text
//   expect text TEXT            fail unless a visible label or button shows TEXT
//   expect tag TAG              fail unless a visible view has the tag
//   log TEXT                    write TEXT to the log
// Thread-safety: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Window.h"

namespace ui {

enum class ClockMode { Virtual, Real };

class TestDriver {
 public:
  // Uses the key window (made when there is none).
  explicit TestDriver(ClockMode mode = ClockMode::Virtual);
  explicit TestDriver(std::shared_ptr<Window> window, ClockMode mode = ClockMode::Virtual);
  ~TestDriver();

  std::shared_ptr<Window> window() const { return window_; }

  void tap(Point p);
  void doubleTap(Point p);
  void tapView(const std::shared_ptr<View>& view);
  void drag(Point from, Point to, double seconds = 0.3, int steps = 0);
  // Press, move and hold without lifting; then release() or cancel.
  void press(Point p);
  void moveTo(Point p, double seconds = 0.05);
  void release();
  void pinch(Point centre, double scale);
  void wheel(Point p, Point delta);
  void typeText(const std::string& text);
  void pressKey(Key key);
  void turnDevice();
  void turnDevice(DeviceOrientation o);

  // Moves the clock (virtual) or runs the loop (real) for seconds; timers,
  // animations and drawing happen on the way.
  void advance(double seconds);
  // On a virtual clock, also lets the same real time pass while advancing,
  // so replies from worker threads and sockets arrive as they would in a
  // real run (scripted runs of the program).
  void setRealTimeWaits(bool on) { realTimeWaits_ = on; }
  // Lays out and draws what is pending.
  void flush();

  std::shared_ptr<Image> snapshot();
  bool snapshotToPng(const std::string& path);
  bool snapshotViewToPng(const std::shared_ptr<View>& view, const std::string& path);

  // Visible views only (the view and every ancestor shown, alpha above 0).
  std::vector<std::shared_ptr<View>> findViewsWithTag(int tag) const;
  std::shared_ptr<View> findViewWithTag(int tag) const;
  // Labels and buttons showing exactly text (or containing it, when partial).
  std::vector<std::shared_ptr<View>> findViewsWithText(const std::string& text, bool partial = false) const;
  std::shared_ptr<View> findViewWithText(const std::string& text, bool partial = false) const;
  template <class T>
  std::vector<std::shared_ptr<T>> findViewsOfKind() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : visibleViews())
      if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    return out;
  }
  std::vector<std::shared_ptr<View>> visibleViews() const;
  static bool isVisible(const View& view);
  // The centre of view in window points.
  static Point centreInWindow(const View& view);

  // Runs one script step; false with a message on a bad or failed step.
  bool runStep(const std::string& line, std::string* error);

 private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<foundation::Clock> previousClock_;
  std::shared_ptr<foundation::VirtualClock> clock_;
  bool pressed_ = false;
  bool realTimeWaits_ = false;
  Point pressPoint_;
};

// Runs a script file against the key window; returns 0 when every step
// passed, else 1 (the failing line is logged). On a virtual main-loop clock
// (installed before launch, so every timer shares its time line) waits move
// it and let real time pass as well; on the real clock they simply run the
// loop.
int runScript(const std::string& path);

}  // namespace ui
