#pragma once
// A drawing context over cairo, in points. Views draw their content through
// it; cairo() gives the raw context for anything not wrapped here.
// Main thread only (one context per surface being drawn).

#include <functional>
#include <string>

#include "Platform/UIKit/Color.h"
#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/Geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class Image;

enum class TextAlignment { Left, Center, Right };

// One text as drawText laid it out, for checks of what is drawn.
struct DrawnText {
  std::string text;
  std::size_t laidOutBytes = 0;  // how much of text was laid out: what can show in box
  Font font;
  int numberOfLines = 1;
  Rect box;         // the box it was laid out in, in points of the surface (window points for a window)
  Rect visible;     // the part of box inside the clip
  Size inkSize;     // what the layout takes, which may exceed box when nothing shortens it
  bool ellipsized = false;  // an ellipsis stands for part of the text
  Color color;              // what it was drawn in
};
using DrawnTextObserver = std::function<void(const DrawnText&)>;

class GraphicsContext {
 public:
  // scale: pixels per point of the surface behind cr.
  GraphicsContext(cairo_t* cr, double scale) : cr_(cr), scale_(scale) {}
  cairo_t* cairo() const { return cr_; }
  double scale() const { return scale_; }

  void save();
  void restore();
  void translate(double x, double y);
  void concat(const AffineTransform& t);
  void clipToRect(const Rect& r);
  void clipToRoundedRect(const Rect& r, double radius);

  void fillRect(const Rect& r, const Color& c);
  void fillRoundedRect(const Rect& r, double radius, const Color& c);
  void strokeRect(const Rect& r, const Color& c, double lineWidth);
  void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth);
  void fillEllipse(const Rect& r, const Color& c);
  void strokeLine(Point a, Point b, const Color& c, double lineWidth);
  // Draws frame frame of image into r, with the given opacity. A picture
  // whose pixels match the device pixels r covers is copied as it is, at
  // whole pixels; one of another size is scaled once for that size and the
  // copy kept (ScaledImageCache), so redrawing or moving it costs a copy.
  void drawImage(const Image& image, const Rect& r, double alpha = 1.0, int frame = 0);
  // Lays text out within r (wrapping and truncating as asked) and draws it,
  // vertically centred in r. A text whose one line is no wider than r, as
  // textWidth() measures it, is never truncated. Only the part of text that
  // can show in r is laid out (detail::textForBox). Returns whether the text
  // was cut short with an ellipsis.
  bool drawText(const std::string& text, const Rect& r, const Font& font, const Color& color,
                TextAlignment alignment = TextAlignment::Left, LineBreak mode = LineBreak::TruncateTail,
                int numberOfLines = 1);

  // Sees every text drawn from now on, on any context (an empty function
  // stops it). Main thread only; for tests of what a window shows.
  static void setDrawnTextObserver(DrawnTextObserver observer);

 private:
  void reportDrawnText(const std::string& text, std::size_t laidOut, const Rect& r, const Font& font,
                       const Color& color, int numberOfLines, Size ink, bool ellipsized);
  cairo_t* cr_;
  double scale_;
};

}  // namespace ui
