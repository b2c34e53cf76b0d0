#include "Src/Shell/ScalImage.h"

#include <cairo.h>

#include <cmath>

std::shared_ptr<ui::Image> ScalImage::transformToSize(const std::shared_ptr<ui::Image>& image, ui::Size size) {
  if (!image || !image->surface()) return nullptr;
  const int w = static_cast<int>(std::lround(size.width));
  const int h = static_cast<int>(std::lround(size.height));
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > ui::kMaxImagePixels) return nullptr;

  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(target);
    return nullptr;
  }
  cairo_t* cr = cairo_create(target);
  const ui::PixelSize source = image->pixelSize();
  if (source.width > 0 && source.height > 0) {
    cairo_scale(cr, static_cast<double>(w) / source.width, static_cast<double>(h) / source.height);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) {
    cairo_surface_destroy(target);
    return nullptr;
  }
  cairo_surface_flush(target);
  return ui::Image::fromSurface(target, 1);
}
