#pragma once
// What every screen offers the application delegate: a layout for portrait
// and one for landscape, with fixed numbers per device, and the view that
// shows the background picture (null for a screen without one).
// Main thread only.

#include <memory>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Screen.h"

// The numbers every layout starts from: W, the screen's width, and H, its
// height below the 20-point status bar: 768 x 1004 / 1024 x 748 on a tablet
// (the pad idiom), 320 x 460 / 480 x 300 on a phone.
inline ui::Size screenSize(bool landscape) {
  if (ui::Device::current().isPad()) return landscape ? ui::Size{1024, 748} : ui::Size{768, 1004};
  return landscape ? ui::Size{480, 300} : ui::Size{320, 460};
}

class RotatableScreen {
 public:
  virtual ~RotatableScreen() = default;
  virtual void setVFrame() = 0;
  virtual void setHFrame() = 0;
  virtual std::shared_ptr<ui::ImageView> bgView() const = 0;
};
