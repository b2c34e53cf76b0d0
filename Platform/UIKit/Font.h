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
// points (a non-positive maxWidth means one unbounded line). Like drawing,
// measuring lays out only what can show in the box (see
// detail::textForBox): a box that no text fills is measured to at most
// kUnboundedTextExtent points in its open directions.
TextSize measureText(const std::string& text, const Font& font, double maxWidth, double maxHeight,
                     LineBreak mode = LineBreak::WordWrap, int numberOfLines = 0);
// The width of text on one line.
double textWidth(const std::string& text, const Font& font);

// How far an unbounded box reaches, in points, when a text is measured or
// drawn in it.
inline constexpr double kUnboundedTextExtent = 8192;

namespace detail {
// The part of text that can show in a box of width x height points (a
// non-positive width or height: kUnboundedTextExtent) with at most lines
// lines (0: as many as the height holds): text itself when it is short
// enough, else a copy in storage cut at code points. The cut keeps more than
// any line of glyphs with width can show (a glyph is at least a fifth of the
// font's size wide), so what shows is what the whole text would show: its
// beginning, and with keepsEnd its end as well (for truncation at the head
// or in the middle, and a right-aligned line that shows its end).
const std::string& textForBox(const std::string& text, const Font& font, double width, double height, int lines,
                              bool keepsEnd, std::string& storage);

// Measuring and drawing lay text out alike: language zh-CN, and glyph
// advances that do not snap to the pixels of the surface, so that a width
// measured here holds when the text is drawn at any scale.
void prepareTextContext(PangoContext* context);
}  // namespace detail

}  // namespace ui
