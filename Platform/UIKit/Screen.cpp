/*
 * Holds two objects shared by the whole program: the device with its kind and orientation, and the
 * screen with its scale and interface orientation. The screen's sizes are worked out on each call
 * from the device kind and the interface orientation, so a change of either shows in the next
 * bounds(). Turning the device leaves the screen's own orientation alone.
 */
#include "Platform/UIKit/Screen.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace ui {

Device& Device::current() {
  // The kind is read once, at first use; the setting names the device the
  // program lays itself out for.
  static Device d = [] {
    Device made;
    made.loadKindFromSettings();
    return made;
  }();
  return d;
}

void Device::loadKindFromSettings() {
  std::string kind = foundation::UserDefaults::standard().stringForKey(kDeviceKindSetting);
  // Any other value, the empty string included, gives a phone.
  kind_ = (kind == "pad" || kind == "tablet") ? DeviceKind::Pad : DeviceKind::Phone;
}

std::string Device::systemVersion() const { return "5.0"; }

void Device::setOrientation(DeviceOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  // The new orientation is kept even when nothing is posted.
  if (!isGeneratingDeviceOrientationNotifications()) return;
  foundation::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification,
                                                       foundation::Value(static_cast<long long>(o)));
}

DeviceOrientation Device::nextOrientation(DeviceOrientation o) {
  switch (o) {
    case DeviceOrientation::Portrait: return DeviceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight: return DeviceOrientation::PortraitUpsideDown;
    case DeviceOrientation::PortraitUpsideDown: return DeviceOrientation::LandscapeLeft;
    // LandscapeLeft closes the circle here; Unknown, FaceUp and FaceDown also lead to Portrait.
    default: return DeviceOrientation::Portrait;
  }
}

void Device::resetForTesting() {
  kind_ = DeviceKind::Phone;
  orientation_ = DeviceOrientation::Portrait;
  generating_ = 0;
}

Screen& Screen::main() {
  static Screen s;
  return s;
}

Size Screen::portraitSize() const {
  return Device::current().isPad() ? Size{768, 1024} : Size{320, 480};
}

Rect Screen::bounds() const {
  Size p = portraitSize();
  if (isLandscape(interfaceOrientation_)) return Rect(0, 0, p.height, p.width);
  return Rect(0, 0, p.width, p.height);
}

Rect Screen::applicationFrame() const {
  Rect b = bounds();
  // A phone in portrait gives 320 x 460 at y 20, in landscape 480 x 300.
  return Rect(0, 20, b.width(), b.height() - 20);
}

void Screen::resetForTesting() {
  scale_ = 2;
  interfaceOrientation_ = DeviceOrientation::Portrait;
}

}  // namespace ui
