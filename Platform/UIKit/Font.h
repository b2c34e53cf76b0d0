#pragma once
// Fonts and text measurement with pango. Texts are laid out with the language
// zh-CN, so Chinese glyph forms are chosen, and fall back to the CJK fonts.
//
// Thread-safety: measurement may run on any thread (each call uses its own
// layout); fonts are plain values.

#include <string>

typedef struct _PangoContext PangoContext;

namespace ui {

struct Font {
  std::string family = "Sans";  // "Sans" is the system font
  double size = 17;             // points
  bool bold = false;

  static Font systemFont(double size) { return Font{"Sans", size, false}; }
  static Font boldSystemFont(double size) { return Font{"Sans", size, true}; }
  // Named fonts the program asks for; unknown names fall back to a face
  // of the same character ("CourierNewPS-BoldMT" becomes a bold monospace).
  static Font named(const std::string& name, double size);
  // The pango description text ("Sans Bold 17px").
  std::string pangoDescription() const;
  bool operator==(const Font&) const = default;
};

enum class LineBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct TextSize {
  double width = 0;
  double height = 0;
};

// The size of text laid out in font within a box of maxWidth x maxHeight
// points (a non-positive maxWidth means one unbounded line).
TextSize measureText(const std::string& text, const Font& font, double maxWidth, double maxHeight,
                     LineBreak mode = LineBreak::WordWrap, int numberOfLines = 0);
// The width of text on one line.
double textWidth(const std::string& text, const Font& font);

namespace detail {
// Measuring and drawing lay text out alike: language zh-CN, and glyph
// advances that do not snap to the pixels of the surface, so that a width
// measured here holds when the text is drawn at any scale.
void prepareTextContext(PangoContext* context);
}  // namespace detail

}  // namespace ui
