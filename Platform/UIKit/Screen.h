#pragma once
// The device and its screen: phone (320 x 480 points) or tablet (768 x 1024)
// in portrait, swapped in landscape; shown at a scale factor (2 by default).
// The kind comes from the setting "deviceKind" ("phone" or "pad").
//
// Orientation: turning the device (the window's turn key, or the test
// driver) posts kDeviceOrientationDidChangeNotification with the new
// orientation (1 to 4) as its object, but only between
// beginGeneratingDeviceOrientationNotifications() and the matching end.
//
// Thread-safety: main thread only, except Screen::scale().

#include <atomic>
#include <string>

#include "Platform/UIKit/Geometry.h"

namespace ui {

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* kDeviceKindSetting = "deviceKind";

enum class DeviceKind { Phone, Pad };

// Values as the platform numbers them.
enum class DeviceOrientation : int {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

inline bool isLandscape(DeviceOrientation o) {
  return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}
inline bool isPortrait(DeviceOrientation o) {
  return o == DeviceOrientation::Portrait || o == DeviceOrientation::PortraitUpsideDown;
}

class Device {
 public:
  static Device& current();

  DeviceKind kind() const { return kind_; }
  // Reads the kind from the settings (tests may set it directly).
  void loadKindFromSettings();
  void setKind(DeviceKind kind) { kind_ = kind; }
  bool isPad() const { return kind_ == DeviceKind::Pad; }
  std::string model() const { return kind_ == DeviceKind::Pad ? "iPad" : "iPhone"; }
  std::string systemName() const { return "Linux"; }
  std::string systemVersion() const;

  DeviceOrientation orientation() const { return orientation_; }
  // Turns the device: posts the notification while generating is on.
  void setOrientation(DeviceOrientation o);
  // The next orientation of a quarter turn clockwise (1 -> 4 -> 2 -> 3 -> 1).
  static DeviceOrientation nextOrientation(DeviceOrientation o);
  void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
  void endGeneratingDeviceOrientationNotifications() {
    if (generating_ > 0) --generating_;
  }
  bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
  void resetForTesting();

 private:
  Device() = default;
  DeviceKind kind_ = DeviceKind::Phone;
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  int generating_ = 0;
};

class Screen {
 public:
  static Screen& main();
  // Points; portrait or landscape by the interface orientation.
  Rect bounds() const;
  Size portraitSize() const;
  // Where the screens go: the bounds less a 20-point status bar at the top.
  Rect applicationFrame() const;
  // May be read on any thread (pictures loaded off the main thread pick
  // their files by it).
  double scale() const { return scale_.load(std::memory_order_relaxed); }
  void setScale(double s) { scale_.store(s > 0 ? s : 1, std::memory_order_relaxed); }
  // The way the interface is turned (the window's, which may lag the
  // device's when a screen refuses a turn).
  DeviceOrientation interfaceOrientation() const { return interfaceOrientation_; }
  void setInterfaceOrientation(DeviceOrientation o) { interfaceOrientation_ = o; }
  void resetForTesting();

 private:
  Screen() = default;
  std::atomic<double> scale_{2};
  DeviceOrientation interfaceOrientation_ = DeviceOrientation::Portrait;
};

}  // namespace ui
