#pragma once
// The window: the root of the view tree, the keeper of the dirty areas and
// the dispatcher of touches, wheel, pinch and keys.
//
// Drawing: views report dirty areas here; the window draws them once per turn
// of the run loop (a zero-delay timer) into its cairo surface at the screen's
// scale, and a host (the SDL window, or none when headless) shows the result.
//
// Touches: a touch goes to the view hit-tested where it began and travels up
// the responder chain; a scroll view above it may take it over as a drag
// (see ScrollView). The tap count grows for a touch that begins within
// kDoubleTapInterval and kDoubleTapDistance of the previous tap.
//
// Thread-safety: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/Touch.h"
#include "Platform/UIKit/View.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;
class ScrollView;

enum class LifecycleEvent { WillResignActive, DidEnterBackground, WillEnterForeground, DidBecomeActive };

// What shows the window's pixels: the SDL host, or nothing (headless).
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The pixels changed within rect (pixels) of surface.
  virtual void present(cairo_surface_t* surface, const Rect& dirtyPixels) = 0;
  // The window changed its size (a turn).
  virtual void resize(int pixelWidth, int pixelHeight) = 0;
  // Where an area of the drawing (pixels) shows in the host's own
  // coordinates (the desktop window's, which may show the drawing scaled).
  virtual Rect hostRectForPixels(const Rect& pixels) const { return pixels; }
};

class Window : public View {
 public:
  // The window fills the screen's bounds.
  Window();
  ~Window() override;
  static std::shared_ptr<Window> make();

  // The window the program shows (the last one made key).
  static std::shared_ptr<Window> keyWindow();
  void makeKeyAndVisible();
  bool isKeyWindow() const;

  // The view that fills the window (a controller's view); replaces the old one.
  void setRootView(const std::shared_ptr<View>& view);
  std::shared_ptr<View> rootView() const { return root_.lock(); }

  // A view kept above every view added to the window after it (the status
  // bar strip, which stands over the screens laid out under it). Held
  // weakly.
  void keepOnTop(const std::shared_ptr<View>& view);

  // --- Drawing ---
  void addDirtyRect(const Rect& windowRect);
  // Asks for a layout and drawing pass on the next turn of the run loop.
  void scheduleDisplay();
  bool hasDirtyAreas() const { return !dirty_.empty(); }
  // Lays out and draws the dirty areas now (the run loop does this each turn).
  void displayIfNeeded();
  // Redraws everything.
  void displayAll();
  cairo_surface_t* surface() const { return surface_; }
  double scale() const { return scale_; }
  // The whole window as a picture (draws what is dirty first).
  std::shared_ptr<Image> snapshot();
  bool writePng(const std::string& path);
  void setHost(WindowHost* host);
  // Where an area of the window (points) shows on the host (the input
  // method's candidate box is placed by it).
  Rect hostRectForPoints(const Rect& points) const;
  // How many pixels the last displayIfNeeded() drew (benchmarks, tests).
  long long lastDrawnPixels() const { return lastDrawnPixels_; }

  // --- Input (the host and the test driver call these; points in window) ---
  void touchDown(Point p, int id = 0);
  void touchMove(Point p, int id = 0);
  void touchUp(Point p, int id = 0);
  void touchCancel(int id = 0);
  // Wheel scrolling at p by delta points.
  void wheel(Point p, Point delta);
  // A pinch at p: scale relative to the start; phases begin/change/end.
  void pinchBegin(Point p);
  void pinchChange(Point p, double scale);
  void pinchEnd();
  // A key or typed text from the keyboard: to the first responder (the turn
  // key turns the device).
  void sendKey(const KeyEvent& key);
  void sendText(const std::string& text);
  // The end of the responder chain: keys nobody handled stop here.
  void keyDown(const KeyEvent& key) override {}
  void insertText(const std::string& text) override {}

  // --- Device turning and life cycle ---
  // Turns the device one quarter (or to o) and, when the rotation handler
  // agrees, the window with it.
  void turnDevice();
  void turnDevice(DeviceOrientation o);
  // Asked whether the interface may turn to o (the application's screens
  // answer); none set: portrait only.
  void setRotationHandler(std::function<bool(DeviceOrientation)> handler) { rotationHandler_ = std::move(handler); }
  // Turns the window's interface (swaps the bounds), without asking.
  void setInterfaceOrientation(DeviceOrientation o);
  void setLifecycleHandler(std::function<void(LifecycleEvent)> handler) { lifecycleHandler_ = std::move(handler); }
  void sendLifecycleEvent(LifecycleEvent e);
  bool isMinimized() const { return minimized_; }
  void setMinimized(bool minimized);

  std::shared_ptr<View> hitTest(Point point, const Event* event) override;

 protected:
  void didAddSubview(const std::shared_ptr<View>& subview) override;

 private:
  struct ActiveTouch;
  void ensureSurface();
  void deliver(ActiveTouch& t, TouchPhase phase);
  std::vector<std::shared_ptr<ScrollView>> scrollAncestors(const std::shared_ptr<View>& v) const;
  std::shared_ptr<ScrollView> zoomTargetAt(Point p) const;
  ActiveTouch* findTouch(int id);

  std::weak_ptr<View> root_;
  std::weak_ptr<View> onTop_;
  std::vector<Rect> dirty_;
  cairo_surface_t* surface_ = nullptr;
  double scale_ = 2;
  bool displayScheduled_ = false;
  std::uint64_t displayTimer_ = 0;
  double lastDisplay_ = -1e9;
  WindowHost* host_ = nullptr;
  long long lastDrawnPixels_ = 0;
  std::vector<std::unique_ptr<ActiveTouch>> touches_;
  double lastTapTime_ = -1e9;
  Point lastTapPoint_;
  int lastTapCount_ = 0;
  std::weak_ptr<ScrollView> pinchTarget_;
  double lastWheelPinch_ = 1;
  std::function<bool(DeviceOrientation)> rotationHandler_;
  std::function<void(LifecycleEvent)> lifecycleHandler_;
  bool minimized_ = false;
};

// Draws view and its subviews (as they are drawn now) into a new picture of
// its bounds size at scale; the view need not be in a window.
std::shared_ptr<Image> renderView(View& view, double scale = 2);
bool renderViewToPng(View& view, const std::string& path, double scale = 2);

}  // namespace ui
