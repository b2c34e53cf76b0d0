/*
 * Keeps titles, colours, fonts and pictures per control state and shows those of the current state
 * through one label and one image view. The setters store a value and call refresh, which resolves
 * each map through lookup, updates the two subviews and asks for layout and drawing.
 * layoutSubviews then sets image and title side by side within the content insets, while draw
 * paints the background picture and the pressed effects. A state change shows only once refresh
 * has run, which is why the enabled, selected and highlighted setters are overridden.
 */
#include "Platform/UIKit/Button.h"

#include <cairo.h>

#include <algorithm>

#include "Platform/UIKit/GraphicsContext.h"

namespace ui {

Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
  // Both subviews are made once and stay outside the view tree until refresh finds a title or
  // picture to show.
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::boldSystemFont(type == ButtonType::Custom ? 15 : 15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreak::TruncateMiddle);
  imageView_ = std::make_shared<ImageView>();
  // With a normal colour present from the start, the lookup of a title colour has an entry to fall
  // back on in any state.
  titleColors_[ControlStateNormal] =
      type == ButtonType::RoundedRect ? Color::rgba(0.2, 0.3, 0.5, 1) : Color::whiteColor();
  if (type == ButtonType::RoundedRect) {
    // White, to be read against the blue that draw fills in while a rounded button is pressed.
    titleColors_[ControlStateHighlighted] = Color::whiteColor();
    setBackgroundColor(Color::whiteColor());
    setCornerRadius(8);
    setBorder(1, Color::rgba(0.55, 0.55, 0.6, 1));
  }
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  // The small icon types come with a size of their own; the others start at zero and need a frame
  // from the caller.
  Size s = type == ButtonType::InfoLight || type == ButtonType::InfoDark || type == ButtonType::ContactAdd
               ? Size{18, 19}
               : Size{0, 0};
  return std::make_shared<Button>(Rect(Point{}, s), type);
}

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  // The exact state first, then its most telling part, then normal.
  if (auto it = m.find(state); it != m.end()) return &it->second;
  // With entries for normal and selected only, a state of highlighted plus selected misses the
  // exact match and highlighted, then finds selected. An entry stored under a combination is found
  // only by that exact state. A stored empty title or null picture still counts as found, so it
  // hides the normal one instead of falling back to it.
  for (unsigned part : {ControlStateHighlighted, ControlStateSelected, ControlStateDisabled}) {
    if (state & part)
      if (auto it = m.find(part); it != m.end()) return &it->second;
  }
  if (auto it = m.find(ControlStateNormal); it != m.end()) return &it->second;
  return nullptr;
}

void Button::setTitle(const std::string& title, unsigned state) {
  titles_[state] = title;
  refresh();
}
void Button::setTitleColor(const Color& color, unsigned state) {
  titleColors_[state] = color;
  refresh();
}
void Button::setTitleShadowColor(const Color& color, unsigned state) {
  shadowColors_[state] = color;
  refresh();
}
void Button::setTitleFont(const Font& font, unsigned state) {
  fonts_[state] = font;
  refresh();
}
void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
  images_[state] = std::move(image);
  refresh();
}
void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
  backgrounds_[state] = std::move(image);
  refresh();
}

std::string Button::titleForState(unsigned state) const {
  auto* t = lookup(titles_, state);
  return t ? *t : std::string();
}
Color Button::titleColorForState(unsigned state) const {
  auto* c = lookup(titleColors_, state);
  return c ? *c : Color::whiteColor();
}
std::shared_ptr<Image> Button::imageForState(unsigned state) const {
  auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}
std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
  auto* i = lookup(backgrounds_, state);
  return i ? *i : nullptr;
}

void Button::setTitleEdgeInsets(const EdgeInsets& e) {
  titleInsets_ = e;
  setNeedsLayout();
}
void Button::setImageEdgeInsets(const EdgeInsets& e) {
  imageInsets_ = e;
  setNeedsLayout();
}
void Button::setContentEdgeInsets(const EdgeInsets& e) {
  contentInsets_ = e;
  setNeedsLayout();
}

void Button::setEnabled(bool e) {
  // The base setter goes first because refresh reads state(), which has to reflect the new flag
  // already.
  Control::setEnabled(e);
  refresh();
}
void Button::setSelected(bool s) {
  Control::setSelected(s);
  refresh();
}
void Button::setHighlighted(bool h) {
  Control::setHighlighted(h);
  refresh();
}

void Button::refresh() {
  unsigned s = state();
  std::string title = titleForState(s);
  titleLabel_->setText(title);
  titleLabel_->setTextColor(titleColorForState(s));
  // Until a font is given for some state, the label's font is left untouched.
  if (!fonts_.empty()) {
    // The label's own font stands for every state without one.
    if (!fonts_.count(ControlStateNormal)) fonts_[ControlStateNormal] = titleLabel_->font();
    // The dereference relies on the normal entry ensured just above: with it, lookup cannot return
    // null.
    titleLabel_->setFont(*lookup(fonts_, s));
  }
  if (auto* sc = lookup(shadowColors_, s)) titleLabel_->setShadow(*sc, {0, -1});
  auto img = imageForState(s);
  imageView_->setImage(img);
  bool showTitle = !title.empty();
  bool showImage = img != nullptr;
  if (showTitle && !titleLabel_->superview()) addSubview(titleLabel_);
  if (!showTitle && titleLabel_->superview()) titleLabel_->removeFromSuperview();
  // Index 0 puts the picture beneath the title where the two overlap.
  if (showImage && !imageView_->superview()) insertSubview(imageView_, 0);
  if (!showImage && imageView_->superview()) imageView_->removeFromSuperview();
  setNeedsLayout();
  setNeedsDisplay();
}

// The proposed size is ignored. A title of 60 x 18 beside a picture of 20 x 24, with content
// insets of 5 on each side, gives 90 x 34. A button with nothing but a background picture takes
// that picture's size, without the insets.
Size Button::sizeThatFits(Size) const {
  Size t = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
  auto img = currentImage();
  Size i = img ? img->size() : Size{};
  if (auto bg = currentBackgroundImage(); bg && t.width == 0 && i.width == 0) return bg->size();
  return {t.width + i.width + contentInsets_.left + contentInsets_.right,
          std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom};
}

void Button::layoutSubviews() {
  Rect content = bounds().inset(contentInsets_);
  auto img = imageView_->image();
  // The image with its insets takes what it needs of the content area, up to
  // all of it: a larger image is shrunk to fit, keeping its aspect, so that
  // what is seen is what the button's bounds take touches for.
  Size is;
  // Both sides must be positive, since they are divisors below; a picture without area keeps an
  // empty size.
  if (img && img->size().width > 0 && img->size().height > 0) {
    Size natural = img->size();
    double roomW = content.width() - imageInsets_.left - imageInsets_.right;
    double roomH = content.height() - imageInsets_.top - imageInsets_.bottom;
    // The 1.0 keeps small pictures from being enlarged, and the 0.0 catches insets larger than the
    // room. A 60 x 60 picture in 100 x 40 without insets gets k = 40 / 60 and is laid out at 40 x
    // 40.
    double k = std::max(0.0, std::min({1.0, roomW / natural.width, roomH / natural.height}));
    is = {natural.width * k, natural.height * k};
  }
  Size imageBox = img ? Size{is.width + imageInsets_.left + imageInsets_.right,
                             is.height + imageInsets_.top + imageInsets_.bottom}
                      : Size{};
  // The title's insets are room around it, like the image's: they count once,
  // so a title that fits beside them is never truncated.
  Size ts = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
  const double titleInsetsWidth = titleInsets_.left + titleInsets_.right;
  // The picture has taken its share first, and the title gets what remains: beside a 40-wide image
  // box in 100 points, a title of natural width 80 is cut to 60.
  ts.width = std::min(ts.width, std::max(0.0, content.width() - imageBox.width - titleInsetsWidth));
  // Without a title its insets count for nothing, so they do not push a lone picture off its
  // place.
  Size titleBox = titleLabel_->text().empty() ? Size{} : Size{ts.width + titleInsetsWidth,
                                                              ts.height + titleInsets_.top + titleInsets_.bottom};
  // The two boxes are aligned as one run: boxes of 24 and 56 centred in content from 0 to 200
  // start at x = 100 - 40 = 60, with the title at 84.
  double total = imageBox.width + titleBox.width;
  double x;
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x = content.minX(); break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: x = content.midX() - total / 2; break;
  }
  // Each box is aligned by its own height, so a low title stands centred beside a tall picture.
  auto yFor = [&](double h) {
    switch (contentVerticalAlignment()) {
      case ContentVerticalAlignment::Top: return content.minY();
      case ContentVerticalAlignment::Bottom: return content.maxY() - h;
      default: return content.midY() - h / 2;
    }
  };
  if (img) {
    Rect r(x, yFor(imageBox.height), imageBox.width, imageBox.height);
    // Filling applies to a picture without a title: its box becomes the whole content area, with
    // the image insets still taken off.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && ts.width == 0) r = content;
    imageView_->setFrame(r.inset(imageInsets_));
  }
  if (!titleLabel_->text().empty()) {
    Rect r(x + imageBox.width, yFor(titleBox.height), titleBox.width, titleBox.height);
    titleLabel_->setFrame(r.inset(titleInsets_));
  }
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
  unsigned s = state();
  if (auto bg = backgroundImageForState(s)) ctx.drawImage(*bg, bounds());
  // Only entries stored under exactly the highlighted state count as a pressed picture of the
  // button's own.
  bool ownHighlight = images_.count(ControlStateHighlighted) || backgrounds_.count(ControlStateHighlighted);
  if (isHighlighted() && adjustsImageWhenHighlighted_ && !ownHighlight &&
      (currentImage() || currentBackgroundImage() || type_ == ButtonType::RoundedRect)) {
    // Darkened while pressed when no pressed picture was given.
    if (type_ == ButtonType::RoundedRect)
      ctx.fillRoundedRect(bounds(), cornerRadius(), Color::rgba(0.1, 0.4, 0.9, 1));
    else
      ctx.fillRect(bounds(), Color::rgba(0, 0, 0, 0.3));
  }
  if (isHighlighted() && showsTouchWhenHighlighted_) {
    Rect b = bounds();
    // Used as a diameter: bounds of 100 x 50 give a glow 30 points across, centred.
    double r = std::min(b.width(), b.height()) * 0.6;
    ctx.fillEllipse(Rect(b.midX() - r / 2, b.midY() - r / 2, r, r), Color::white(1, 0.5));
  }
  if (type_ == ButtonType::InfoLight || type_ == ButtonType::InfoDark) {
    Rect b = bounds();
    Color c = type_ == ButtonType::InfoLight ? Color::whiteColor() : Color::darkGrayColor();
    // Again a diameter, from the shorter side; the corner radius of r / 2 turns the square outline
    // into a circle.
    double r = std::min(b.width(), b.height());
    Rect circle(b.midX() - r / 2, b.midY() - r / 2, r, r);
    ctx.strokeRoundedRect(circle, r / 2, c, 1.5);
    ctx.drawText("i", circle, Font::boldSystemFont(r * 0.7), c, TextAlignment::Center, LineBreak::Clip, 1);
  }
  if (!isEnabled()) ctx.fillRect(bounds(), Color::rgba(1, 1, 1, 0));
}

}  // namespace ui
