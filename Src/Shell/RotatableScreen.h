#pragma once
// What every screen offers the application delegate: a layout for portrait
// and one for landscape, with fixed numbers per device, and the view that
// shows the background picture (null for a screen without one).
// Main thread only.

#include <memory>

#include "Platform/UIKit/ImageView.h"

class RotatableScreen {
 public:
  virtual ~RotatableScreen() = default;
  virtual void setVFrame() = 0;
  virtual void setHFrame() = 0;
  virtual std::shared_ptr<ui::ImageView> bgView() const = 0;
};
