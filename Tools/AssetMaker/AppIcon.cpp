/*
 * Draws the icon with cairo in a fixed 256-unit square and writes it as a PNG of the requested
 * size. The drawing knows nothing of pixels: the writer sets a scale of size / 256 before calling
 * it, so positions, corner radii and line widths grow or shrink together. The surface and the
 * context are both created and released within one call.
 */
#include "Tools/AssetMaker/AppIcon.h"

#include <cairo.h>

#include "Tools/AssetMaker/Shapes.h"

namespace assets {
namespace {

// An open comic book on a warm tile: two pages of panels, drawn on a 256-unit
// square.
void drawIcon(cairo_t* cr) {
  roundedRect(cr, 8, 8, 240, 240, 44);
  cairo_pattern_t* tile = cairo_pattern_create_linear(0, 8, 0, 248);
  cairo_pattern_add_color_stop_rgb(tile, 0, 0.96, 0.55, 0.20);
  cairo_pattern_add_color_stop_rgb(tile, 1, 0.80, 0.26, 0.18);
  cairo_set_source(cr, tile);
  cairo_fill(cr);
  cairo_pattern_destroy(tile);

  // The pages, slightly raised at the outer corners.
  for (int side = 0; side < 2; ++side) {
    // The spine edge of each page runs from 70 to 206 and the outer edge from 62 to 198. The gap
    // from 126 to 130 is exactly covered by the 4-wide spine at x = 128.
    const double x0 = side == 0 ? 40 : 130, x1 = side == 0 ? 126 : 216;
    cairo_move_to(cr, x0, side == 0 ? 62 : 70);
    cairo_line_to(cr, x1, side == 0 ? 70 : 62);
    cairo_line_to(cr, x1, side == 0 ? 206 : 198);
    cairo_line_to(cr, x0, side == 0 ? 198 : 206);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  }
  // Panels: two on the left page, three on the right.
  cairo_set_source_rgb(cr, 0.23, 0.29, 0.38);
  cairo_set_line_width(cr, 6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double panels[][4] = {{52, 84, 62, 48}, {52, 142, 62, 46}, {142, 82, 62, 34}, {142, 124, 28, 62}, {176, 124, 28, 62}};
  for (const auto& p : panels) {
    cairo_rectangle(cr, p[0], p[1], p[2], p[3]);
    cairo_stroke(cr);
  }
  // The spine.
  cairo_move_to(cr, 128, 66);
  cairo_line_to(cr, 128, 206);
  cairo_set_source_rgb(cr, 0.55, 0.18, 0.12);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

}  // namespace

bool writeAppIcon(int size, const std::string& path, std::string& error) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  cairo_scale(cr, size / 256.0, size / 256.0);
  drawIcon(cr);
  // Cairo keeps the first error on the context, so one check covers the whole drawing, but it has
  // to be read before the context is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(status);
  return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace assets
