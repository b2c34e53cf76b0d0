#pragma once
// A picture redrawn at a given size, stretched to fill it (the aspect ratio is
// not kept), at one pixel per point. Stateless; main thread (as its users).

#include <memory>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/Image.h"

struct ScalImage {
  // Null for a null picture or an empty or oversized size.
  static std::shared_ptr<ui::Image> transformToSize(const std::shared_ptr<ui::Image>& image, ui::Size size);
};
