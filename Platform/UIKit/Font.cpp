#include "Platform/UIKit/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace ui {

// Matches parts of the name, case-sensitively; "Courier" is tested first so that bold Courier
// stays monospaced.
Font Font::named(const std::string& name, double size) {
  if (name.find("Courier") != std::string::npos) {
    return Font{"Monospace", size, name.find("Bold") != std::string::npos};
  }
  if (name.find("Bold") != std::string::npos) return Font{"Sans", size, true};
  return Font{"Sans", size, false};
}

std::string Font::pangoDescription() const {
  // Sizes keep a tenth of a point (12.5 stays 12.5); to_chars writes "." in
  // every locale, as pango reads it.
  char buf[32];
  // 12.34 becomes 12.3, and zero or negative sizes become 0.1, so the description never carries a
  // size of zero.
  double rounded = std::round(std::max(size, 0.1) * 10) / 10;
  auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::general);
  return family + (bold ? " Bold " : " ") + std::string(buf, res.ptr) + "px";
}

void detail::prepareTextContext(PangoContext* context) {
  pango_context_set_language(context, pango_language_from_string("zh-CN"));
  cairo_font_options_t* options = cairo_font_options_create();
  // Cairo reports a failed allocation through the status, not by a null pointer. The context then
  // keeps its former font options.
  if (cairo_font_options_status(options) != CAIRO_STATUS_SUCCESS) {
    cairo_font_options_destroy(options);
    return;
  }
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

namespace {
// Moves back from i to the first byte of its code point.
std::size_t codePointStart(const std::string& s, std::size_t i) {
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// The byte offset after the first n code points of s (s.size() when fewer).
std::size_t afterCodePoints(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// The byte offset before the last n code points of s (0 when fewer).
std::size_t beforeCodePoints(const std::string& s, std::size_t n) {
  std::size_t i = s.size();
  for (std::size_t k = 0; k < n && i > 0; ++k) i = codePointStart(s, i - 1);
  return i;
}
}  // namespace

const std::string& detail::textForBox(const std::string& text, const Font& font, double width, double height,
                                      int lines, bool keepsEnd, std::string& storage) {
  const double size = std::max(font.size, 1.0);
  const double w = width > 0 ? std::min(width, kUnboundedTextExtent) : kUnboundedTextExtent;
  const double h = height > 0 ? std::min(height, kUnboundedTextExtent) : kUnboundedTextExtent;
  // A line is at least the font's size high, a glyph with width at least a
  // fifth of it wide.
  const double rows = lines > 0 ? lines : std::ceil(h / size) + 1;
  const double perRow = std::ceil(w / (0.2 * size)) + 8;
  const auto keep = static_cast<std::size_t>(std::min(rows * perRow, 1e7));
  // Every code point takes at most 4 bytes: shorter texts go whole.
  if (text.size() <= keep) return text;
  const std::size_t head = afterCodePoints(text, keep);
  const std::size_t tail = beforeCodePoints(text, keep);
  if (head >= tail) return text;
  if (keepsEnd) {
    storage.assign(text, 0, head);
    storage.append(text, tail, std::string::npos);
  } else {
    storage.assign(text, 0, head);
  }
  return storage;
}

namespace {
// Measuring needs a pango context only, not a surface to draw on; one per
// thread keeps measurement lock-free.
PangoContext* threadContext() {
  struct Holder {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* ctx = nullptr;
    Holder() {
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      cr = cairo_create(surface);
      ctx = pango_cairo_create_context(cr);
      detail::prepareTextContext(ctx);
    }
    // Runs when the thread ends and releases in reverse order of creation.
    ~Holder() {
      if (ctx) g_object_unref(ctx);
      if (cr) cairo_destroy(cr);
      if (surface) cairo_surface_destroy(surface);
    }
  };
  thread_local Holder holder;
  // The holder keeps ownership: callers must neither unref the context nor hand it to another
  // thread.
  return holder.ctx;
}

PangoEllipsizeMode ellipsizeFor(LineBreak mode) {
  switch (mode) {
    case LineBreak::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreak::TruncateTail: return PANGO_ELLIPSIZE_END;
    case LineBreak::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    default: return PANGO_ELLIPSIZE_NONE;
  }
}
}  // namespace

TextSize measureText(const std::string& text, const Font& font, double maxWidth, double maxHeight,
                     LineBreak mode, int numberOfLines) {
  PangoLayout* layout = pango_layout_new(threadContext());
  if (!layout) return {};
  PangoFontDescription* desc = pango_font_description_from_string(font.pangoDescription().c_str());
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  std::string cut;
  const bool truncatesEarly = mode == LineBreak::TruncateHead || mode == LineBreak::TruncateMiddle;
  const std::string& shown = detail::textForBox(text, font, maxWidth, maxHeight, maxWidth > 0 ? numberOfLines : 1,
                                                truncatesEarly, cut);
  pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
  if (maxWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, mode == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, ellipsizeFor(mode));
    if (maxHeight > 0) pango_layout_set_height(layout, static_cast<int>(maxHeight * PANGO_SCALE));
    if (numberOfLines > 0) pango_layout_set_height(layout, -numberOfLines);
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  TextSize s{static_cast<double>(w), static_cast<double>(h)};
  s.width = std::min(s.width, maxWidth > 0 ? maxWidth : kUnboundedTextExtent);
  s.height = std::min(s.height, maxHeight > 0 ? maxHeight : kUnboundedTextExtent);
  return s;
}

// Line breaks in the text still count, so the widest line decides.
double textWidth(const std::string& text, const Font& font) {
  return measureText(text, font, 0, 0, LineBreak::Clip).width;
}

}  // namespace ui
