#pragma once
// The desktop window: an SDL2 window that shows a ui::Window's pixels and
// turns SDL events into touches (left mouse button), wheel scrolling, pinch
// (Ctrl + wheel), keys and typed text, minimise/restore into life-cycle
// events and F2 into a quarter turn of the device.
//
// It is the main run loop's event source: the loop waits in
// SDL_WaitEventTimeout for events and its next timer together, and wakeUp()
// pushes a user event so another thread can end the wait.
//
// Size: the window opens at the largest size with the drawing's aspect that
// fits the usable area of its display (never above the drawing's own
// pixels), and fits again after a turn. The user may resize it: the drawing
// keeps its pixels and aspect and is shown scaled, centred between black
// bars, and the mouse maps back to the window's points through the same
// placement.
//
// No display: a driver that shows nothing (offscreen, dummy) is refused
// unless SDL_VIDEODRIVER names it, so open() fails at once instead.
//
// Thread-safety: made, used and destroyed on the main thread, except wakeUp().

#include <memory>
#include <string>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Window.h"

namespace ui {

// The window size for a drawing of content pixels in room: the largest of
// the same aspect within room, larger or smaller than content (room empty:
// content).
Size fittedWindowSize(Size content, Size room);
// Where a drawing of content pixels shows in a box of box pixels: as large as
// fits with its aspect, centred.
Rect letterboxRect(Size content, Size box);

class SdlHost : public WindowHost, public foundation::EventSource {
 public:
  // Opens an SDL window for window; null when SDL has no display.
  static std::unique_ptr<SdlHost> open(const std::shared_ptr<Window>& window, const std::string& title);
  ~SdlHost() override;

  // Installs itself as the main run loop's event source (and removes itself
  // on destruction).
  void attachToMainRunLoop();

  void present(cairo_surface_t* surface, const Rect& dirtyPixels) override;
  void resize(int pixelWidth, int pixelHeight) override;
  Rect hostRectForPixels(const Rect& pixels) const override;

  void waitForEvents(double timeoutSeconds) override;
  void wakeUp() override;
  void dispatchEvents() override;

  // Set once the user closed the window (the loop is then stopped).
  bool closeRequested() const { return closeRequested_; }
  // Events handled so far (smoke tests).
  long long eventsHandled() const { return eventsHandled_; }
  // The SDL window id, for tests that push events.
  unsigned windowId() const;
  // The window's size on the desktop, in window coordinates.
  Size windowSize() const;

 private:
  SdlHost() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::weak_ptr<Window> window_;
  bool closeRequested_ = false;
  bool attached_ = false;
  long long eventsHandled_ = 0;
};

}  // namespace ui
