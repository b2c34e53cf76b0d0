// Pictures of the demo site, drawn with cairo and pango: covers (JPEG, PNG and
// one animated GIF) and chapter pages (JPEG) that say which comic, chapter and
// page they are, so a person looking at the reader sees what was loaded.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {
namespace {

// Pictures are drawn one at a time: pango's font setup and fontconfig's
// caches are shared by the whole process, and drawing happens only once per
// picture anyway (the server keeps what it drew).
std::mutex g_drawing;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void hueToRgb(double h, double& r, double& g, double& b) {
  h = std::fmod(h, 1.0) * 6;
  double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
  int i = static_cast<int>(h);
  double c = 0.75, m = 0.2;
  double rr[6] = {c, x * c, 0, 0, x * c, c}, gg[6] = {x * c, c, c, x * c, 0, 0}, bb[6] = {0, 0, x * c, c, c, x * c};
  r = rr[i % 6] + m;
  g = gg[i % 6] + m;
  b = bb[i % 6] + m;
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, double width, int sizePt, bool bold) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  if (!layout) return;
  std::string desc = std::string("Sans ") + (bold ? "Bold " : "") + std::to_string(sizePt);
  PangoFontDescription* fd = pango_font_description_from_string(desc.c_str());
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string encodePng(cairo_surface_t* surface) {
  std::string out;
  if (cairo_surface_write_to_png_stream(surface, appendToString, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

// Unpremultiplied RGB rows out of a cairo ARGB32/RGB24 surface.
std::vector<std::uint8_t> rgbPixels(cairo_surface_t* surface, int& w, int& h) {
  cairo_surface_flush(surface);
  w = cairo_image_surface_get_width(surface);
  h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  if (!data) return {};
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = row[x];
      std::size_t o = (static_cast<std::size_t>(y) * w + x) * 3;
      rgb[o] = (p >> 16) & 0xff;
      rgb[o + 1] = (p >> 8) & 0xff;
      rgb[o + 2] = p & 0xff;
    }
  }
  return rgb;
}

std::string encodeJpeg(cairo_surface_t* surface) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb = rgbPixels(surface, w, h);
  if (rgb.empty()) return {};
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, w, h, w * 3, nullptr, nullptr);
  if (!pixbuf) return {};
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "85", nullptr);
  g_object_unref(pixbuf);
  if (!ok) {
    if (error) g_error_free(error);
    return {};
  }
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

Surface newSurface(int w, int h) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

void drawCover(cairo_t* cr, const Comic& comic, int w, int h, double phase) {
  double r, g, b;
  hueToRgb(comic.id * 0.137 + phase, r, g, b);
  cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(pat, 0, r, g, b);
  cairo_pattern_add_color_stop_rgb(pat, 1, r * 0.4, g * 0.4, b * 0.4);
  cairo_set_source(cr, pat);
  cairo_paint(cr);
  cairo_pattern_destroy(pat);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_arc(cr, w * (0.3 + 0.4 * phase), h * 0.35, w * 0.28, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  drawText(cr, comic.title, 6, h * 0.55, w - 12, 13, true);
  drawText(cr, comic.author, 6, h * 0.82, w - 12, 9, false);
}

// A GIF writer small enough to read in one sitting: a 6x6x6 colour cube as
// the global palette and LZW codes kept at 9 bits by a clear code every 250
// literals, which every decoder accepts.
class GifWriter {
 public:
  GifWriter(int w, int h) : w_(w), h_(h) {
    out_ = "GIF89a";
    put16(w);
    put16(h);
    out_ += static_cast<char>(0xF7);  // global table, 8 bits colour, 256 entries
    out_ += '\0';
    out_ += '\0';
    for (int i = 0; i < 256; ++i) {
      int v = i < 216 ? i : 0;
      out_ += static_cast<char>((v / 36) * 51);
      out_ += static_cast<char>(((v / 6) % 6) * 51);
      out_ += static_cast<char>((v % 6) * 51);
    }
    // Loop forever.
    out_ += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    out_ += '\0';
    out_ += '\0';
    out_ += '\0';
  }
  void addFrame(const std::vector<std::uint8_t>& rgb, int delayCs) {
    out_ += "\x21\xF9\x04";
    out_ += '\0';
    put16(delayCs);
    out_ += '\0';
    out_ += '\0';
    out_ += ',';
    put16(0);
    put16(0);
    put16(w_);
    put16(h_);
    out_ += '\0';
    out_ += static_cast<char>(8);  // minimum code size
    std::string data;
    bits_ = 0;
    nbits_ = 0;
    int sinceClear = 0;
    emit(256, data);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      int idx = (rgb[i] * 6 / 256) * 36 + (rgb[i + 1] * 6 / 256) * 6 + rgb[i + 2] * 6 / 256;
      emit(idx, data);
      if (++sinceClear == 250) {
        emit(256, data);
        sinceClear = 0;
      }
    }
    emit(257, data);
    if (nbits_ > 0) data += static_cast<char>(bits_ & 0xff);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out_ += static_cast<char>(n);
      out_.append(data, at, n);
    }
    out_ += '\0';
  }
  std::string finish() { return out_ + ";"; }

 private:
  void put16(int v) {
    out_ += static_cast<char>(v & 0xff);
    out_ += static_cast<char>((v >> 8) & 0xff);
  }
  void emit(int code, std::string& data) {
    bits_ |= static_cast<std::uint32_t>(code) << nbits_;
    nbits_ += 9;
    while (nbits_ >= 8) {
      data += static_cast<char>(bits_ & 0xff);
      bits_ >>= 8;
      nbits_ -= 8;
    }
  }
  int w_, h_;
  std::string out_;
  std::uint32_t bits_ = 0;
  int nbits_ = 0;
};

std::string drawAnimatedGif(int width, int height, int frames, unsigned seed);

}  // namespace

std::string coverImage(const Comic& comic, int index) {
  std::lock_guard<std::mutex> lock(g_drawing);
  const int w = 120, h = 160;
  if (comic.coverPath.size() > 4 && comic.coverPath.compare(comic.coverPath.size() - 4, 4, ".gif") == 0)
    return drawAnimatedGif(w, h, 4, static_cast<unsigned>(comic.id));
  Surface s = newSurface(w, h);
  if (!s) return {};
  Context cr(cairo_create(s.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return {};
  drawCover(cr.get(), comic, w, h, 0);
  cr.reset();
  bool png = comic.coverPath.size() > 4 && comic.coverPath.compare(comic.coverPath.size() - 4, 4, ".png") == 0;
  return png ? encodePng(s.get()) : encodeJpeg(s.get());
}

std::string animatedGif(int width, int height, int frames, unsigned seed) {
  std::lock_guard<std::mutex> lock(g_drawing);
  return drawAnimatedGif(width, height, frames, seed);
}

namespace {
std::string drawAnimatedGif(int width, int height, int frames, unsigned seed) {
  GifWriter gif(width, height);
  Comic stand;
  stand.id = static_cast<int>(seed);
  stand.title = "动图封面";
  stand.author = "演示";
  for (int f = 0; f < frames; ++f) {
    Surface s = newSurface(width, height);
    if (!s) return {};
    Context cr(cairo_create(s.get()));
    drawCover(cr.get(), stand, width, height, static_cast<double>(f) / frames);
    cr.reset();
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb = rgbPixels(s.get(), w, h);
    if (rgb.empty()) return {};
    gif.addFrame(rgb, 25);
  }
  return gif.finish();
}
}  // namespace

std::string chapterImage(const Comic& comic, int chapterNumber, int pageNumber, int pageCount) {
  std::lock_guard<std::mutex> lock(g_drawing);
  const int w = 480, h = 720;
  Surface s = newSurface(w, h);
  if (!s) return {};
  Context cr(cairo_create(s.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return {};
  cairo_set_source_rgb(cr.get(), 0.97, 0.96, 0.92);
  cairo_paint(cr.get());
  // Comic panels: a frame grid whose shading moves with the page.
  cairo_set_line_width(cr.get(), 4);
  for (int row = 0; row < 3; ++row) {
    double r, g, b;
    hueToRgb(comic.id * 0.137 + chapterNumber * 0.05 + pageNumber * 0.11 + row * 0.2, r, g, b);
    cairo_rectangle(cr.get(), 20, 130 + row * 190, w - 40, 170);
    cairo_set_source_rgba(cr.get(), r, g, b, 0.35);
    cairo_fill_preserve(cr.get());
    cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.1);
    cairo_stroke(cr.get());
  }
  cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.1);
  drawText(cr.get(), comic.title, 10, 20, w - 20, 22, true);
  drawText(cr.get(), "第" + std::to_string(chapterNumber) + "话", 10, 62, w - 20, 18, false);
  drawText(cr.get(), std::to_string(pageNumber) + " / " + std::to_string(pageCount), 10, 330, w - 20, 48, true);
  drawText(cr.get(), "第" + std::to_string(pageNumber) + "页", 10, 640, w - 20, 16, false);
  cr.reset();
  return encodeJpeg(s.get());
}

}  // namespace demosite
