// Pictures of the demo site, drawn with cairo and pango: covers (JPEG, PNG and
// one animated GIF) and chapter pages (JPEG) that say which comic, chapter and
// page they are, so a person looking at the reader sees what was loaded.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// After <cstdio>: the library's header needs FILE.
#include <jpeglib.h>

#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {
namespace {

// Text is drawn one picture at a time: pango's font setup and fontconfig's
// caches are shared by the whole process. Pictures with text are drawn once
// anyway (the server keeps what it drew); the line art of chapter pages,
// which has none, is drawn beside them.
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

// ---- chapter pages --------------------------------------------------------------------
//
// Chapter pages are the size comic sites serve (800 x 1200 and 1600 x 2400,
// mixed within a chapter) and weigh what real pages weigh: fine line art,
// hatching, screentone and lettered balloons. Drawing and encoding such a page
// takes a tenth of a second or more, so the line art is drawn once per
// process for a few artworks per size, and each page is that artwork with a
// header band of its own (comic, chapter, page) spliced in as JPEG data: both
// are encoded with the same tables and a restart marker after every row of
// blocks, so the band's rows simply take the place of the artwork's first
// rows. A page costs the band only, and every page is still a picture of its
// own that says what it is.

namespace {

constexpr int kArtworksPerSize = 4;
constexpr int kBlockRows = 16;  // the height of one row of blocks with 2 x 2 chroma subsampling

struct PageSize {
  int width, height, band;  // the band's height is a whole number of block rows
  int quality;
  double detail;  // the spacing of hatching and tone in the page's own scale (1 = the small page's)
};
// A large scan carries finer detail per page but less per pixel, as real
// ones do: 150 to 600 KB both.
constexpr PageSize kPageSizes[2] = {{800, 1200, 128, 85, 1.0}, {1600, 2400, 256, 60, 1.8}};

// Encodes RGB24 rows with the settings every page piece shares; empty on
// failure.
std::string encodeBaselineJpeg(cairo_surface_t* surface, int quality) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || w <= 0 || h <= 0) return {};

  struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf escape;
  };
  jpeg_compress_struct cinfo{};
  ErrorManager error{};
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<ErrorManager*>(c->err)->escape, 1); };
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
  if (setjmp(error.escape)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // The standard Huffman tables (no per-image optimisation) and one restart
  // interval per block row make the pieces of two encodings interchangeable.
  cinfo.optimize_coding = FALSE;
  cinfo.restart_in_rows = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(cinfo.next_scanline) * stride);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<JSAMPLE>((src[x] >> 16) & 0xff);
      row[x * 3 + 1] = static_cast<JSAMPLE>((src[x] >> 8) & 0xff);
      row[x * 3 + 2] = static_cast<JSAMPLE>(src[x] & 0xff);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), outSize);
  std::free(out);
  return bytes;
}

// A baseline JPEG cut at its restart markers: everything up to the entropy
// data (tables, frame, scan header) and the data of each restart interval.
struct JpegPieces {
  std::string header;
  std::vector<std::string> intervals;
};

bool splitAtRestarts(const std::string& jpeg, JpegPieces& pieces) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return false;
    const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    at += 2 + length;
    if (marker == 0xDA) break;  // start of scan: entropy data follows
  }
  if (at >= jpeg.size()) return false;
  pieces.header = jpeg.substr(0, at);
  std::size_t from = at;
  for (std::size_t i = at; i + 1 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) continue;
    const unsigned next = static_cast<unsigned char>(jpeg[i + 1]);
    if (next == 0x00) continue;  // a stuffed data byte
    if ((next >= 0xD0 && next <= 0xD7) || next == 0xD9) {
      pieces.intervals.push_back(jpeg.substr(from, i - from));
      if (next == 0xD9) return true;
      from = i + 2;
      ++i;
    }
  }
  return false;
}

// Pseudo-random numbers that are the same on every platform.
struct Scribble {
  std::uint64_t state;
  explicit Scribble(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double next() {  // [0, 1)
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
  }
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// Screentone: a grid of dots, as printed comics shade with.
void screentone(cairo_t* cr, double x, double y, double w, double h, double pitch, double radius) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  for (double yy = y; yy < y + h; yy += pitch)
    for (double xx = x + (static_cast<int>((yy - y) / pitch) % 2) * pitch / 2; xx < x + w; xx += pitch) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, xx, yy, radius, 0, 2 * M_PI);
    }
  cairo_fill(cr);
  cairo_restore(cr);
}

// Parallel hatching lines across a box at an angle.
void hatching(cairo_t* cr, Scribble& rnd, double x, double y, double w, double h, double gap, double angle) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  const double dx = std::cos(angle), dy = std::sin(angle), reach = w + h;
  for (double t = -reach; t < reach; t += gap) {
    const double cx = x + w / 2 - dy * t, cy = y + h / 2 + dx * t;
    const double jitter = rnd.range(-0.3, 0.3) * gap;
    cairo_move_to(cr, cx - dx * reach + jitter, cy - dy * reach);
    cairo_line_to(cr, cx + dx * reach, cy + dy * reach + jitter);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A speech balloon lettered with strokes shaped like hand-written glyphs.
void balloon(cairo_t* cr, Scribble& rnd, double cx, double cy, double rx, double ry, double unit) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  cairo_set_line_width(cr, unit * 0.9);
  cairo_stroke(cr);
  // Vertical columns of glyphs, right to left, as the pages are lettered.
  const double glyph = unit * 5.5;
  cairo_set_line_width(cr, unit * 0.55);
  for (double gx = cx + rx * 0.5; gx > cx - rx * 0.55; gx -= glyph * 1.25)
    for (double gy = cy - ry * 0.6; gy < cy + ry * 0.55; gy += glyph * 1.15) {
      const int strokes = 3 + static_cast<int>(rnd.next() * 5);
      for (int k = 0; k < strokes; ++k) {
        const double x0 = gx + rnd.range(-0.5, 0.5) * glyph, y0 = gy + rnd.range(-0.5, 0.5) * glyph;
        cairo_move_to(cr, x0, y0);
        cairo_curve_to(cr, x0 + rnd.range(-0.5, 0.5) * glyph, y0 + rnd.range(-0.5, 0.5) * glyph,
                       x0 + rnd.range(-0.5, 0.5) * glyph, y0 + rnd.range(-0.5, 0.5) * glyph,
                       gx + rnd.range(-0.5, 0.5) * glyph, gy + rnd.range(-0.5, 0.5) * glyph);
      }
    }
  cairo_stroke(cr);
}

// A figure of loose ink strokes: a head, a body and speed lines.
void figure(cairo_t* cr, Scribble& rnd, double x, double y, double w, double h, double unit) {
  const double cx = x + w * rnd.range(0.3, 0.7), top = y + h * rnd.range(0.15, 0.3), head = std::min(w, h) * 0.12;
  cairo_set_line_width(cr, unit * 0.8);
  for (int k = 0; k < 14; ++k) {
    const double a = rnd.range(0, 2 * M_PI);
    cairo_arc(cr, cx + rnd.range(-1, 1) * unit, top + head + rnd.range(-1, 1) * unit, head * rnd.range(0.95, 1.05), a,
              a + rnd.range(1.5, 3.5));
    cairo_new_sub_path(cr);
  }
  for (int k = 0; k < 40; ++k) {
    const double sx = cx + rnd.range(-1.2, 1.2) * head, sy = top + head * rnd.range(2.0, 2.4);
    cairo_move_to(cr, sx, sy);
    cairo_curve_to(cr, sx + rnd.range(-1, 1) * head, sy + head, sx + rnd.range(-2, 2) * head, sy + head * 2.5,
                   cx + rnd.range(-2, 2) * head, std::min(y + h, sy + head * rnd.range(3, 5)));
  }
  cairo_stroke(cr);
}

Surface drawArtwork(const PageSize& size, int variant) {
  const int w = size.width, h = size.height;
  Surface s = newSurface(w, h);
  if (!s) return nullptr;
  Context owner(cairo_create(s.get()));
  cairo_t* cr = owner.get();
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return nullptr;
  Scribble rnd(static_cast<std::uint64_t>(variant) * 7919 + static_cast<std::uint64_t>(w));
  const double unit = w / 400.0;  // one point of the page's own drawing scale
  const double fine = unit * size.detail;
  cairo_set_source_rgb(cr, 0.98, 0.97, 0.94);
  cairo_paint(cr);

  // Panels below the band: rows of one to three panels with gutters.
  const double margin = 8 * unit, gutter = 5 * unit, bandBottom = size.band;
  double top = bandBottom + gutter;
  const int rows = 3 + variant % 2;
  const double rowHeight = (h - top - margin - gutter * (rows - 1)) / rows;
  for (int r = 0; r < rows; ++r, top += rowHeight + gutter) {
    const int columns = 1 + static_cast<int>(rnd.next() * 3);
    double left = margin;
    const double rowWidth = w - 2 * margin - gutter * (columns - 1);
    for (int c = 0; c < columns; ++c) {
      const double pw = c == columns - 1 ? w - margin - left : rowWidth / columns * rnd.range(0.8, 1.2);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      cairo_set_line_width(cr, 0.35 * fine);
      // Hatching shades part of the panel, the rest stays paper.
      const double hw = pw * rnd.range(0.4, 0.8), hh = rowHeight * rnd.range(0.4, 0.8);
      hatching(cr, rnd, left + (pw - hw) * rnd.next(), top + (rowHeight - hh) * rnd.next(), hw, hh,
               rnd.range(2.2, 3.5) * fine, rnd.range(0, M_PI));
      cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
      screentone(cr, left + pw * rnd.range(0, 0.4), top + rowHeight * rnd.range(0, 0.4), pw * 0.6, rowHeight * 0.6,
                 2.6 * fine, 0.75 * fine);
      cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
      figure(cr, rnd, left, top, pw, rowHeight, unit);
      if (rnd.next() < 0.8)
        balloon(cr, rnd, left + pw * rnd.range(0.3, 0.7), top + rowHeight * rnd.range(0.25, 0.45),
                std::min(pw * 0.3, 60 * unit), rowHeight * 0.22, unit);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1.6 * unit);
      cairo_rectangle(cr, left, top, pw, rowHeight);
      cairo_stroke(cr);
      left += pw + gutter;
    }
  }
  owner.reset();
  return s;
}

// The artworks, each drawn and encoded once per process on first use;
// artworks of different pages are drawn at the same time on the server's
// threads (no text: pango stays out of it).
struct Artwork {
  std::once_flag drawn;
  JpegPieces pieces;
  bool ok = false;
};
Artwork g_artworks[2][kArtworksPerSize];

const Artwork* artwork(int sizeIndex, int variant) {
  Artwork& a = g_artworks[sizeIndex][variant];
  std::call_once(a.drawn, [&] {
    Surface s = drawArtwork(kPageSizes[sizeIndex], variant);
    if (!s) return;
    a.ok = splitAtRestarts(encodeBaselineJpeg(s.get(), kPageSizes[sizeIndex].quality), a.pieces);
  });
  return a.ok ? &a : nullptr;
}

std::string drawBand(const Comic& comic, int chapterNumber, int pageNumber, int pageCount, const PageSize& size) {
  const int w = size.width, h = size.band;
  Surface s = newSurface(w, h);
  if (!s) return {};
  Context cr(cairo_create(s.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return {};
  const double unit = w / 400.0;
  double r, g, b;
  hueToRgb(comic.id * 0.137 + chapterNumber * 0.05 + pageNumber * 0.11, r, g, b);
  cairo_set_source_rgb(cr.get(), r, g, b);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0.05, 0.05, 0.05);
  {
    std::lock_guard<std::mutex> lock(g_drawing);
    const int pt = static_cast<int>(9 * unit);
    drawText(cr.get(), comic.title + "  第" + std::to_string(chapterNumber) + "话", 4 * unit, 3 * unit, w - 8 * unit, pt,
             true);
    drawText(cr.get(), std::to_string(pageNumber) + " / " + std::to_string(pageCount) + "  第" +
                           std::to_string(pageNumber) + "页",
             4 * unit, 3 * unit + pt * 1.9, w - 8 * unit, static_cast<int>(pt * 1.1), true);
  }
  cr.reset();
  return encodeBaselineJpeg(s.get(), size.quality);
}

}  // namespace

std::string chapterImage(const Comic& comic, int chapterNumber, int pageNumber, int pageCount) {
  // Both sizes in most chapters, as sites mix scans of different sources.
  const int sizeIndex = (chapterNumber + pageNumber) % 3 == 0 ? 1 : 0;
  const int variant = static_cast<int>((static_cast<unsigned>(comic.id) * 31u + static_cast<unsigned>(chapterNumber) * 7u +
                                        static_cast<unsigned>(pageNumber)) % kArtworksPerSize);
  const PageSize& size = kPageSizes[sizeIndex];
  const Artwork* art = artwork(sizeIndex, variant);
  JpegPieces band;
  if (!art || !splitAtRestarts(drawBand(comic, chapterNumber, pageNumber, pageCount, size), band)) return {};
  const std::size_t bandRows = band.intervals.size();
  if (bandRows != static_cast<std::size_t>(size.band / kBlockRows) || art->pieces.intervals.size() <= bandRows) return {};
  std::string out = art->pieces.header;
  const std::size_t total = art->pieces.intervals.size();
  for (std::size_t i = 0; i < total; ++i) {
    out += i < bandRows ? band.intervals[i] : art->pieces.intervals[i];
    if (i + 1 < total) {
      out += static_cast<char>(0xFF);
      out += static_cast<char>(0xD0 + i % 8);
    }
  }
  out += "\xFF\xD9";
  return out;
}

}  // namespace demosite
