/*
 * Rounds the size to whole pixels, rejects bad input and redraws the picture's surface into a new
 * image of scale 1.
 */
#include "Src/Shell/ScalImage.h"

#include <cmath>

#include "Platform/UIKit/ScaledImageCache.h"

std::shared_ptr<ui::Image> ScalImage::transformToSize(const std::shared_ptr<ui::Image>& image, ui::Size size) {
  if (!image || !image->surface()) return nullptr;
  const int w = static_cast<int>(std::lround(size.width));
  const int h = static_cast<int>(std::lround(size.height));
  // The 64-bit product keeps two large sides from overflowing int before the limit is tested.
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > ui::kMaxImagePixels) return nullptr;
  return ui::Image::fromSurface(ui::scaleSurface(image->surface(), image->pixelSize(), {w, h}), 1);
}
