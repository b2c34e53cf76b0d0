#pragma once
// A text label drawn with pango (language zh-CN, so Chinese forms and the
// CJK and emoji fonts are used). Any number of lines (0: as many as fit),
// word wrap, head/middle/tail truncation; vertically centred like the
// platform's labels. Main thread only.

#include <string>

#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/View.h"

namespace ui {

class Label : public View {
 public:
  explicit Label(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  Color highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& c);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int n);
  LineBreak lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreak mode);
  // A shadow drawn under the text (clear: none).
  void setShadow(const Color& color, Size offset);
  // Shrinks the font (down to minimumFontSize) until one line fits.
  void setAdjustsFontSizeToFitWidth(bool adjust, double minimumFontSize = 8);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);

  std::string displayedText() const override { return text_; }
  // Whether the last drawing cut the text short with an ellipsis (tests
  // check that only a text wider than its room is).
  bool wasTextTruncated() const { return truncated_; }
  Size sizeThatFits(Size size) const override;
  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  Font fittedFont() const;
  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  Color highlightedTextColor_ = Color::whiteColor();
  Color shadowColor_ = Color::clearColor();
  Size shadowOffset_{0, -1};
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreak lineBreak_ = LineBreak::TruncateTail;
  int numberOfLines_ = 1;
  bool highlighted_ = false;
  bool adjustsFontSize_ = false;
  double minimumFontSize_ = 8;
  bool enabled_ = true;
  bool truncated_ = false;
};

}  // namespace ui
