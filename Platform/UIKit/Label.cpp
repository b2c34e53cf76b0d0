/*
 * Keeps a text with its style and draws it in the view's bounds. The setters store a value and ask
 * for a redraw; draw then derives font and colour afresh, so nothing fitted is cached.
 */
#include "Platform/UIKit/Label.h"

#include <cmath>

namespace ui {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  setNeedsDisplay();
}
void Label::setFont(const Font& f) {
  font_ = f;
  setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}
void Label::setHighlightedTextColor(const Color& c) {
  highlightedTextColor_ = c;
  if (highlighted_) setNeedsDisplay();
}
void Label::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
  // Negative counts become 0, which sets no fixed number of lines.
  numberOfLines_ = std::max(0, n);
  setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreak m) {
  lineBreak_ = m;
  setNeedsDisplay();
}
void Label::setShadow(const Color& c, Size offset) {
  shadowColor_ = c;
  shadowOffset_ = offset;
  setNeedsDisplay();
}
void Label::setAdjustsFontSizeToFitWidth(bool adjust, double minimumFontSize) {
  adjustsFontSize_ = adjust;
  minimumFontSize_ = minimumFontSize;
  setNeedsDisplay();
}
void Label::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}

// Steps the size down by one until the text fits the width, the last step clamped to the minimum:
// 9.5 goes to 8.5, then 8. At the minimum the text may still be too wide, and lineBreak_ then
// applies in draw. A font already below the minimum is left alone.
Font Label::fittedFont() const {
  if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.empty()) return font_;
  Font f = font_;
  double w = bounds().width();
  while (f.size > minimumFontSize_ && textWidth(text_, f) > w) f.size = std::max(minimumFontSize_, f.size - 1);
  return f;
}

// Measures with font_, not the shrunken font, and rounds up so that a width of 40.2 asks for 41. A
// single line ignores the offered width.
Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  if (numberOfLines_ == 1) {
    TextSize t = measureText(text_, font_, 0, 0, LineBreak::Clip);
    return {std::ceil(t.width), std::ceil(t.height)};
  }
  double maxW = size.width > 0 ? size.width : 0;
  TextSize t = measureText(text_, font_, maxW, 0, LineBreak::WordWrap, numberOfLines_);
  return {std::ceil(t.width), std::ceil(t.height)};
}

void Label::draw(GraphicsContext& ctx, const Rect&) {
  // Reset before the early return, so an emptied label doesn't keep an old result.
  truncated_ = false;
  if (text_.empty()) return;
  Font f = fittedFont();
  Color c = highlighted_ ? highlightedTextColor_ : textColor_;
  // Scales the colour's own alpha: 0.8 becomes 0.36.
  if (!enabled_) c = c.withAlpha(c.a * 0.45);
  Rect b = bounds();
  // Drawn first so the text lies over it; only the text's own drawing sets truncated_.
  if (shadowColor_.a > 0)
    ctx.drawText(text_, b.offsetBy(shadowOffset_.width, shadowOffset_.height), f, shadowColor_, alignment_, lineBreak_,
                 numberOfLines_);
  truncated_ = ctx.drawText(text_, b, f, c, alignment_, lineBreak_, numberOfLines_);
}

}  // namespace ui
