/*
 * Draws shapes, pictures and text through one cairo context, cr_, whose current transform and clip
 * apply to every call. Callers bracket changes of transform or clip with save() and restore(). The
 * shape methods set the source colour, build a path and consume it by filling or stroking.
 * Pictures are copied pixel for pixel where the transform is upright, and are otherwise resampled
 * while painting. Text is trimmed to what its box can show, laid out by pango, reported to an
 * observer if one is set, and painted clipped to the box.
 */
#include "Platform/UIKit/GraphicsContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/ScaledImageCache.h"

namespace ui {

namespace {
void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedPath(cairo_t* cr, const Rect& r, double radius) {
  // Half the shorter side is the limit, beyond which the corner arcs would overlap: a 40 x 20
  // rectangle with radius 15 gets 10 and becomes a pill.
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  // Without a new sub-path, cairo would join the first arc to any current point with a line. The
  // arcs then run clockwise from the top right corner, and cairo adds the straight sides between
  // them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

PangoAlignment pangoAlignment(TextAlignment a) {
  switch (a) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
  }
}
}  // namespace

void GraphicsContext::save() { cairo_save(cr_); }
void GraphicsContext::restore() { cairo_restore(cr_); }
void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::concat(const AffineTransform& t) {
  cairo_matrix_t m;
  // The argument order fits cairo's own (xx, yx, xy, yy, x0, y0), so b is yx and c is xy.
  // cairo_transform lets t act before the transform already set, so nested calls work in the inner
  // coordinates.
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}
void GraphicsContext::clipToRect(const Rect& r) {
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  // A clip only intersects the one in force; restoring a state saved earlier is how it becomes
  // wider again.
  cairo_clip(cr_);
}
void GraphicsContext::clipToRoundedRect(const Rect& r, double radius) {
  roundedPath(cr_, r, radius);
  cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r, const Color& c) {
  if (c.a <= 0) return;
  setColor(cr_, c);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_fill(cr_);
}

void GraphicsContext::fillRoundedRect(const Rect& r, double radius, const Color& c) {
  if (c.a <= 0) return;
  setColor(cr_, c);
  roundedPath(cr_, r, radius);
  cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const Rect& r, const Color& c, double w) { strokeRoundedRect(r, 0, c, w); }

void GraphicsContext::strokeRoundedRect(const Rect& r, double radius, const Color& c, double w) {
  if (c.a <= 0 || w <= 0) return;
  setColor(cr_, c);
  cairo_set_line_width(cr_, w);
  // The stroke straddles its path, so the path moves in by half the line width to keep the ink
  // inside r. With w = 2 and a width of 100, the path is 98 wide and the ink covers exactly 100.
  // The radius applies to the middle of the line.
  roundedPath(cr_, r.insetBy(w / 2, w / 2), radius);
  cairo_stroke(cr_);
}

void GraphicsContext::fillEllipse(const Rect& r, const Color& c) {
  // The empty test also keeps a zero factor from cairo_scale, which would put the context into an
  // error state.
  if (c.a <= 0 || r.isEmpty()) return;
  cairo_save(cr_);
  cairo_translate(cr_, r.midX(), r.midY());
  cairo_scale(cr_, r.width() / 2, r.height() / 2);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  // Restoring drops the scale but keeps the path, as cairo does not save paths with the state. The
  // unit circle stays an ellipse in the caller's coordinates.
  cairo_restore(cr_);
  setColor(cr_, c);
  cairo_fill(cr_);
}

void GraphicsContext::strokeLine(Point a, Point b, const Color& c, double w) {
  setColor(cr_, c);
  // The width lies half on either side of the line from a to b; nothing is inset here.
  cairo_set_line_width(cr_, w);
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  cairo_stroke(cr_);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha, int frame) {
  // The surface is borrowed from the image and not released here, unlike the scaled copy below.
  cairo_surface_t* s = image.frameSurface(frame);
  if (!s || r.isEmpty() || alpha <= 0) return;
  PixelSize px = image.pixelSize();
  if (px.width <= 0 || px.height <= 0) return;
  auto paint = [&] {
    if (alpha >= 1)
      cairo_paint(cr_);
    else
      cairo_paint_with_alpha(cr_, alpha);
  };
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Any rotation, skew or mirroring goes to the general path further down.
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
    // Upright: the picture lands on whole device pixels, so pixels that
    // already match are copied, and others are scaled once for this size.
    const double dw = r.width() * m.xx, dh = r.height() * m.yy;
    PixelSize target{static_cast<int>(std::lround(dw)), static_cast<int>(std::lround(dh))};
    // A difference of up to one pixel on both axes counts as a match, so rounding in the layout
    // does not cause a rescale. At scale 2, a frame of 50 x 50 points is 100 x 100 pixels, and a
    // picture of 99 x 101 is copied as it is.
    if (std::fabs(dw - px.width) <= 1 && std::fabs(dh - px.height) <= 1) target = px;
    cairo_surface_t* copy = nullptr;
    if (target.width > 0 && target.height > 0 && !(target == px))
      copy = ScaledImageCache::shared().surfaceFor(image, frame, target, foundation::RunLoop::main().now());
    // Without a copy, or with a target rounded to zero, control falls through to the general path.
    if (target == px || copy) {
      // The origin is taken to device pixels and rounded, 10.3 points at scale 2 becoming 21. The
      // transform is then reset so that these numbers are used as they stand.
      const double x = std::round(r.x() * m.xx + m.x0), y = std::round(r.y() * m.yy + m.y0);
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, x, y, target.width, target.height);
      cairo_clip(cr_);
      cairo_set_source_surface(cr_, copy ? copy : s, x, y);
      // Source and device pixels now match one to one, so no filtering is needed.
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
      paint();
      cairo_restore(cr_);
      // The copy belongs to this call and is released once painted; the context gave up its own
      // reference on restore.
      if (copy) cairo_surface_destroy(copy);
      return;
    }
  }
  // Only paints that resample on the spot reach this count.
  countScaledImagePaint();
  cairo_save(cr_);
  // The clip is set in the caller's coordinates, before the scale. It is needed because the padded
  // pattern below has no end of its own and would paint beyond r.
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr_);
  cairo_translate(cr_, r.x(), r.y());
  cairo_scale(cr_, r.width() / px.width, r.height() / px.height);
  cairo_set_source_surface(cr_, s, 0, 0);
  // Smooth scaling costs far more when shrinking a lot; "good" picks a
  // suitable filter by the scale.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  // Repeats the border pixels outward, so the filter does not blend the edges with transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  paint();
  cairo_restore(cr_);
}

namespace {
DrawnTextObserver& drawnTextObserver() {
  // Built on first use and shared by all contexts.
  static DrawnTextObserver observer;
  return observer;
}
}  // namespace

void GraphicsContext::setDrawnTextObserver(DrawnTextObserver observer) {
  COMIC_ASSERT_MAIN_THREAD();
  drawnTextObserver() = std::move(observer);
}

// Must run before drawText() clips to the box, so that the visible part reflects the caller's
// clip. It calls the observer without a test; drawText() makes that test first.
void GraphicsContext::reportDrawnText(const std::string& text, std::size_t laidOut, const Rect& r, const Font& font,
                                      const Color& color, int numberOfLines, Size ink, bool ellipsized) {
  // Device space is in pixels: back to points of the surface.
  auto toPoints = [this](double x0, double y0, double x1, double y1) {
    // All four corners are mapped, as under a rotation two opposite ones would not give the
    // bounding box.
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
      cairo_user_to_device(cr_, &xs[i], &ys[i]);
      minX = std::min(minX, xs[i]);
      maxX = std::max(maxX, xs[i]);
      minY = std::min(minY, ys[i]);
      maxY = std::max(maxY, ys[i]);
    }
    return Rect(minX / scale_, minY / scale_, (maxX - minX) / scale_, (maxY - minY) / scale_);
  };
  DrawnText d;
  d.text = text;
  d.laidOutBytes = laidOut;
  d.font = font;
  d.numberOfLines = numberOfLines;
  d.box = toPoints(r.x(), r.y(), r.maxX(), r.maxY());
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  d.visible = d.box.intersection(toPoints(cx0, cy0, cx1, cy1));
  d.inkSize = ink;
  d.ellipsized = ellipsized;
  d.color = color;
  drawnTextObserver()(d);
}

// Returns true only when pango put in an ellipsis. Text cut off by the clip alone gives false, as
// does a call that draws nothing; such a call is not reported either.
bool GraphicsContext::drawText(const std::string& text, const Rect& r, const Font& font, const Color& color,
                               TextAlignment alignment, LineBreak mode, int numberOfLines) {
  if (text.empty() || color.a <= 0 || r.width() <= 0) return false;
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  if (!layout) return false;
  detail::prepareTextContext(pango_layout_get_context(layout));
  // The layout was created before its context got the language and font options, so it must be
  // told to drop what it derived from the old ones.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = pango_font_description_from_string(font.pangoDescription().c_str());
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  bool oneLine = numberOfLines == 1;
  bool truncating = mode == LineBreak::TruncateHead || mode == LineBreak::TruncateMiddle || mode == LineBreak::TruncateTail;
  // Only what can show in the box is laid out: a name of a megabyte costs
  // what a line of it costs.
  std::string kept;
  // The end must survive trimming when it can show: after an ellipsis at the head or in the
  // middle, or when a centred or right-aligned line overflows to the left.
  const bool keepsEnd = mode == LineBreak::TruncateHead || mode == LineBreak::TruncateMiddle ||
                        (alignment != TextAlignment::Left && (oneLine || mode == LineBreak::Clip));
  const std::string& shown = detail::textForBox(text, font, r.width(), r.height(), numberOfLines, keepsEnd, kept);
  pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
  pango_layout_set_width(layout, static_cast<int>(r.width() * PANGO_SCALE));
  pango_layout_set_alignment(layout, pangoAlignment(alignment));
  // A text is cut short only when its one line, measured as textWidth()
  // measures it, is wider than the box: a box made to its measured width
  // never shows an ellipsis, nor wraps at a blank ("下  载").
  bool fitsOnOneLine =
      truncating && shown.find('\n') == std::string::npos && textWidth(shown, font) <= r.width();
  // Wrapping modes with several lines take the other branch, so a text too tall for its box ends
  // in an ellipsis.
  if (mode == LineBreak::Clip || (oneLine && !truncating) || fitsOnOneLine) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    // A width of -1 turns wrapping off; pango then has no box to align in, and the position is
    // worked out below.
    if (oneLine || fitsOnOneLine) pango_layout_set_width(layout, -1);
  } else {
    PangoEllipsizeMode e = mode == LineBreak::TruncateHead     ? PANGO_ELLIPSIZE_START
                           : mode == LineBreak::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                               : PANGO_ELLIPSIZE_END;
    pango_layout_set_ellipsize(layout, e);
  }
  pango_layout_set_wrap(layout, mode == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  // Pango reads a negative height as a number of lines per paragraph and a positive one as a
  // distance in its own units. It heeds either only while ellipsizing.
  if (numberOfLines > 0)
    pango_layout_set_height(layout, -numberOfLines);
  else
    pango_layout_set_height(layout, static_cast<int>(r.height() * PANGO_SCALE));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = r.x();
  if (pango_layout_get_width(layout) < 0) {
    // One unbounded line: align it by hand, clipped to the box.
    if (alignment == TextAlignment::Center) x = r.x() + (r.width() - w) / 2;
    // An overflowing line starts left of the box: 140 wide in a box 100 wide from x = 10 gives x =
    // -30, so its end shows.
    if (alignment == TextAlignment::Right) x = r.maxX() - w;
  }
  // Centres the block vertically. One taller than the box loses equal parts at top and bottom: 30
  // in a height of 20 starts 5 above it.
  double y = r.y() + (r.height() - h) / 2;
  if (drawnTextObserver()) reportDrawnText(text, shown.size(), r, font, color, numberOfLines, {double(w), double(h)},
                                            pango_layout_is_ellipsized(layout) != 0);
  cairo_save(cr_);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr_);
  setColor(cr_, color);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  // Read before the layout is released.
  bool cut = pango_layout_is_ellipsized(layout);
  g_object_unref(layout);
  return cut;
}

}  // namespace ui
