/*
 * Draws an imitation comic page from a seed and encodes it as JPEG, in memory or into a file.
 * writePageJpeg takes its bytes from pageJpeg, which has drawPage paint a cairo surface, then
 * copies the pixels into a GdkPixbuf for encoding. The random generator lives inside one drawPage
 * call, so calls share no state. Every draw advances that one sequence, so adding, removing or
 * reordering a draw changes what follows it. Failure comes back as an empty string or false.
 */
#include "Tools/PageArt/PageArt.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

namespace pageart {

namespace {

// Draws in page units: the page is 1000 units wide, whatever its pixels, so
// every size shows the same drawing, only finer.
void drawPage(cairo_t* cr, int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  // A 1600x2400 page gives unit 1.6 and pageH 1500. The drawing matches across sizes only when the
  // proportions match, since rowH follows pageH.
  const double unit = width / 1000.0;
  const double pageH = height / unit;
  // Ink lines keep their width in pixels: a larger page is drawn finer, as
  // a scan at a higher resolution is.
  const double fine = std::min(1.0, 800.0 / width);
  // At width 1600 fine is 0.5, so a 1.0 stroke covers 1.0 * 0.5 * 1.6 = 0.8 pixels, the same as at
  // width 800. Below 800 fine stays 1 and strokes thin out with the page.
  cairo_scale(cr, unit, unit);
  cairo_set_source_rgb(cr, 0.97, 0.96, 0.93);
  cairo_paint(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  // Three to four rows of one or two panels.
  const int rows = 3 + static_cast<int>(rng() % 2);
  const double margin = 40, gutter = 18;
  // With pageH 1500 and four rows this is (1500 - 80 - 54) / 4 = 341.5.
  const double rowH = (pageH - 2 * margin - (rows - 1) * gutter) / rows;
  for (int row = 0; row < rows; ++row) {
    const int cols = 1 + static_cast<int>(rng() % 2);
    const double split = cols == 1 ? 1 : uniform(0.35, 0.65);
    double x = margin;
    for (int col = 0; col < cols; ++col) {
      // Two panels share 1000 - 80 - 18 = 902 units: split 0.4 gives 360.8 and 541.2, and the
      // second ends at 960, exactly one margin from the edge.
      const double w = (cols == 1 ? 1000 - 2 * margin : (col == 0 ? split : 1 - split) * (1000 - 2 * margin - gutter));
      const double y = margin + row * (rowH + gutter);
      cairo_save(cr);
      cairo_rectangle(cr, x, y, w, rowH);
      cairo_clip(cr);
      // Screen tone: a dot grid over part of the panel.
      if (rng() % 3 == 0) {
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        const double tx = x + uniform(0, w / 2), ty = y + uniform(0, rowH / 2);
        const double tw = uniform(w / 4, w / 2), th = uniform(rowH / 4, rowH / 2);
        // Odd grid rows shift by half a step: dy 100 gives 25, odd, so 2 units; dy 104 gives 26,
        // so none.
        for (double dy = ty; dy < ty + th; dy += 4)
          for (double dx = tx + (static_cast<int>(dy / 4) % 2) * 2; dx < tx + tw; dx += 4) {
            cairo_arc(cr, dx, dy, 0.9, 0, 2 * M_PI);
            cairo_fill(cr);
          }
      }
      // Hatching: bundles of thin parallel strokes with a little wobble.
      cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
      const int bundles = 3 + static_cast<int>(rng() % 4);
      for (int b = 0; b < bundles; ++b) {
        const double cx = x + uniform(0, w), cy = y + uniform(0, rowH);
        const double angle = uniform(0, M_PI), len = uniform(30, 160);
        const double ca = std::cos(angle), sa = std::sin(angle);
        const int lines = 8 + static_cast<int>(rng() % 20);
        cairo_set_line_width(cr, uniform(0.6, 1.4) * fine);
        for (int l = 0; l < lines; ++l) {
          // (ca, sa) runs along the strokes and (-sa, ca) across them. The spacing is drawn anew
          // for each stroke, so the gaps come out uneven.
          const double off = (l - lines / 2.0) * uniform(2.2, 3.5);
          const double sx = cx - sa * off, sy = cy + ca * off;
          const double part = len * uniform(0.6, 1.0);
          cairo_move_to(cr, sx - ca * part / 2, sy - sa * part / 2);
          // The control points sit a third of the way in from each end, so without the wobble the
          // stroke would be straight: for part 120 the ends are at -60 and 60, the controls at -20
          // and 20.
          cairo_curve_to(cr, sx - ca * part / 6 + uniform(-2, 2), sy - sa * part / 6 + uniform(-2, 2),
                         sx + ca * part / 6 + uniform(-2, 2), sy + sa * part / 6 + uniform(-2, 2), sx + ca * part / 2,
                         sy + sa * part / 2);
        }
        cairo_stroke(cr);
      }
      // Figures: long flowing ink curves of varying weight.
      const int strokes = 20 + static_cast<int>(rng() % 15);
      for (int s = 0; s < strokes; ++s) {
        double px = x + uniform(0, w), py = y + uniform(0, rowH);
        cairo_set_line_width(cr, uniform(1.0, 3.0) * fine);
        cairo_move_to(cr, px, py);
        // Each pass starts where the last ended, making one continuous line. It may wander out of
        // the panel, where the clip cuts it off.
        for (int k = 0; k < 3; ++k) {
          const double nx = px + uniform(-90, 90), ny = py + uniform(-90, 90);
          cairo_curve_to(cr, px + uniform(-60, 60), py + uniform(-60, 60), nx + uniform(-60, 60),
                         ny + uniform(-60, 60), nx, ny);
          px = nx;
          py = ny;
        }
        cairo_stroke(cr);
      }
      // A speech balloon with lines of "text" (short dark dashes).
      if (rng() % 3 != 0) {
        const double bw = uniform(120, 220), bh = uniform(70, 130);
        // The floor of 1 keeps the range valid when the balloon is taller than the row: rowH 66.5
        // and bh 120 would otherwise give an upper bound of -53.5.
        const double bx = x + uniform(0, std::max(1.0, w - bw)), by = y + uniform(0, std::max(1.0, rowH - bh));
        cairo_save(cr);
        cairo_translate(cr, bx + bw / 2, by + bh / 2);
        cairo_scale(cr, bw / 2, bh / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path survives the restore, but the pen takes its shape from the scale in force when
        // stroking. Stroking before this would stretch the outline's width by the balloon's radii.
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.4);
        // For bh 100 the lines fall at 30, 41, 52, 63 and 74 units below the top, five in all.
        for (double ly = by + bh * 0.3; ly < by + bh * 0.75; ly += 11)
          for (double lx = bx + bw * 0.25; lx < bx + bw * 0.75; lx += uniform(9, 13)) {
            cairo_move_to(cr, lx, ly + uniform(-2, 2));
            cairo_line_to(cr, lx + 6, ly + uniform(-2, 2));
            cairo_move_to(cr, lx + 3, ly - 4);
            cairo_line_to(cr, lx + 3, ly + 4);
          }
        cairo_stroke(cr);
      }
      // Drops the clip first, or the outer half of the frame's line would be cut away.
      cairo_restore(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 3);
      cairo_rectangle(cr, x, margin + row * (rowH + gutter), w, rowH);
      cairo_stroke(cr);
      x += w + gutter;
    }
  }
}

}  // namespace

// Returns the JPEG bytes, or an empty string for a size that is not positive or when a step fails.
std::string pageJpeg(int width, int height, unsigned seed, int quality) {
  if (width <= 0 || height <= 0) return {};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // cairo reports failure through an error surface, not null, and that still has to be released.
    cairo_surface_destroy(surface);
    return {};
  }
  cairo_t* cr = cairo_create(surface);
  drawPage(cr, width, height, seed);
  cairo_destroy(cr);
  // Finishes pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) {
    cairo_surface_destroy(surface);
    return {};
  }
  const unsigned char* src = cairo_image_surface_get_data(surface);
  const int srcStride = cairo_image_surface_get_stride(surface);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  const int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Each pixel is a native-endian word, 0x00RRGGBB, so the shifts work in either byte order.
    // Both images may pad their rows, hence the separate strides.
    const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(y) * srcStride);
    guchar* out = dst + static_cast<std::size_t>(y) * dstStride;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = static_cast<guchar>(row[x] >> 16);
      out[3 * x + 1] = static_cast<guchar>(row[x] >> 8);
      out[3 * x + 2] = static_cast<guchar>(row[x]);
    }
  }
  cairo_surface_destroy(surface);
  gchar* buffer = nullptr;
  gsize size = 0;
  // A quality of 0 or less picks 75 for pages wider than 1200 and 85 otherwise; 150 becomes 100.
  const std::string q = std::to_string(quality > 0 ? std::min(quality, 100) : width > 1200 ? 75 : 85);
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr);
  g_object_unref(pixbuf);
  if (error) g_error_free(error);
  if (!ok || !buffer) return {};
  // The encoder's buffer belongs to the caller, so it is copied and then freed with g_free.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

bool writePageJpeg(const std::string& path, int width, int height, unsigned seed, int quality) {
  const std::string bytes = pageJpeg(width, height, seed, quality);
  // Checked before the file is opened, so a failed drawing leaves an existing file intact.
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error into the result; a failed open also ends up false.
  return static_cast<bool>(out.flush());
}

}  // namespace pageart
