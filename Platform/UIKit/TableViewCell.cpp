/*
 * Builds a table row from a content view, labels, a picture, an accessory and background views,
 * and keeps its lit look in step with the selection. The parts are made or set at any time and
 * only stored or added then; layoutSubviews later gives them their frames from the cell's bounds.
 * Selecting and highlighting both end in updateSelectionLook, which recolours the labels and
 * pictures, adds or removes the selected background and asks for a redraw. What is not a view
 * (selection fill, accessory marks, separator) is painted by draw, which works out the same lit
 * condition again, so the two must agree.
 */
#include "Platform/UIKit/TableViewCell.h"

#include "Platform/UIKit/GraphicsContext.h"

namespace ui {
namespace {
Color selectionColor(TableViewCellSelectionStyle s) {
  // Anything but Gray gives blue. None does not get this far, as draw asks for a colour only when
  // the row is lit, and lit excludes None.
  return s == TableViewCellSelectionStyle::Gray ? Color::rgb255(190, 190, 190) : Color::rgb255(5, 140, 245);
}
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  // Made here but not yet added to the cell, so the label and picture getters have a parent to
  // fill from the start.
  contentView_ = View::make<View>(bounds());
}

void TableViewCell::attachContent() {
  // Makes repeated calls harmless, which matters because layoutSubviews and several setters call
  // this each time.
  if (contentView_->superview()) return;
  // Under every view the caller put on the cell itself, which take their
  // touches before the content view.
  const bool background = backgroundView_ && backgroundView_->superview().get() == this;
  insertSubview(contentView_, background ? 1 : 0);
}

std::shared_ptr<View> TableViewCell::contentView() {
  attachContent();
  return contentView_;
}

TableViewCell::~TableViewCell() = default;

std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = View::make<Label>();
    textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Subtitle ? 18 : 20));
    // Goes to contentView_ directly rather than through contentView(), so adding the label does
    // not need the cell itself to be held by a shared_ptr yet.
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = View::make<Label>();
    detailTextLabel_->setFont(Font::systemFont(14));
    detailTextLabel_->setTextColor(Color::grayColor());
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = View::make<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  accessoryType_ = type;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  attachContent();
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    attachContent();
    // The content view is already in place, so inserting at 0 pushes it up and leaves this view at
    // the very back.
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
  updateSelectionLook();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateSelectionLook();
}

void TableViewCell::setSelected(bool selected, Animated) {
  if (selected_ == selected) return;
  selected_ = selected;
  updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, Animated) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  updateSelectionLook();
}

void TableViewCell::updateSelectionLook() {
  // Either flag is enough: a selected row whose highlight ends stays lit. With style None the
  // flags still change but the row never looks lit.
  bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  applyHighlightToContent(lit);
  if (selectedBackgroundView_) {
    attachContent();
    if (lit && !selectedBackgroundView_->superview()) {
      selectedBackgroundView_->setFrame(bounds());
      // Just below the content view also means above backgroundView_, which sits at index 0 and
      // would otherwise cover it.
      insertSubviewBelow(selectedBackgroundView_, contentView_);
    } else if (!lit && selectedBackgroundView_->superview()) {
      selectedBackgroundView_->removeFromSuperview();
    }
  }
  setNeedsDisplay();
}

void TableViewCell::applyHighlightToContent(bool on) {
  // The content view's parts and those put on the cell itself, not the
  // backgrounds behind them.
  for (auto& sub : std::vector<std::shared_ptr<View>>(subviews())) {
    if (sub == backgroundView_ || sub == selectedBackgroundView_) continue;
    auto light = [on](const std::shared_ptr<View>& v) {
      if (auto l = std::dynamic_pointer_cast<Label>(v)) l->setHighlighted(on);
      else if (auto iv = std::dynamic_pointer_cast<ImageView>(v)) iv->setHighlighted(on);
    };
    light(sub);
    sub->visitDescendants([&](const std::shared_ptr<View>& v) {
      light(v);
      return true;
    });
  }
}

void TableViewCell::layoutSubviews() {
  attachContent();
  Rect b = bounds();
  bool accessory = accessoryView_ || accessoryType_ != TableViewCellAccessoryType::None;
  double contentWidth = b.width() - (accessory ? kAccessoryWidth : 0);
  // The bounds may start past 0 (a grouped table's inset row): the content
  // view covers the drawn row.
  contentView_->setFrame(Rect(b.x(), b.y(), contentWidth, b.height()));
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  if (accessoryView_) {
    Size s = accessoryView_->bounds().size;
    accessoryView_->setFrame(Rect(b.maxX() - s.width - 10, b.y() + (b.height() - s.height) / 2, s.width, s.height));
  }
  // From here on x is measured inside the content view, which already starts at b.x(), so the
  // inset is not added again.
  double x = 10;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    // Pictures taller than the row shrink in proportion, smaller ones keep their size. An 88 by 88
    // picture in a 44 point row becomes 44 by 44 and moves the text to x = 64.
    double h = std::min(s.height, b.height());
    double w = s.height > 0 ? s.width * h / s.height : 0;
    imageView_->setFrame(Rect(x, (b.height() - h) / 2, w, h));
    x += w + 10;
  }
  // For a 320 point row with an accessory and no picture, 290 - 10 - 10 leaves 270 for text;
  // Value1 splits that into 162 and 108. The floor of 0 keeps narrow rows from getting a negative
  // width.
  double w = std::max(0.0, contentWidth - x - 10);
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame(Rect(x, 2, w, b.height() * 0.55 - 2));
    detailTextLabel_->setFrame(Rect(x, b.height() * 0.55, w, b.height() * 0.45 - 2));
  } else if (style_ == TableViewCellStyle::Value1 && detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, w * 0.6, b.height()));
    detailTextLabel_->setFrame(Rect(x + w * 0.6, 0, w * 0.4, b.height()));
    detailTextLabel_->setTextAlignment(TextAlignment::Right);
  } else {
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, b.height()));
    if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, 0, w, b.height()));
  }
}

void TableViewCell::draw(GraphicsContext& g, const Rect&) {
  Rect b = bounds();
  bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  // A selected background view replaces this fill, as it already shows the lit state.
  if (lit && !selectedBackgroundView_) g.fillRect(b, selectionColor(selectionStyle_));
  Color mark = lit ? Color::whiteColor() : Color::rgb255(128, 128, 128);
  double cx = b.maxX() - kAccessoryWidth / 2 - 4, cy = b.midY();
  // An accessory view takes precedence over the type, so no mark is painted beneath it.
  switch (accessoryView_ ? TableViewCellAccessoryType::None : accessoryType_) {
    case TableViewCellAccessoryType::DisclosureIndicator:
      g.strokeLine({cx - 3, cy - 5}, {cx + 2, cy}, mark, 2.5);
      g.strokeLine({cx + 2, cy}, {cx - 3, cy + 5}, mark, 2.5);
      break;
    case TableViewCellAccessoryType::DetailDisclosureButton:
      g.fillEllipse(Rect(cx - 10, cy - 10, 20, 20), lit ? Color::whiteColor() : Color::rgb255(36, 112, 216));
      g.strokeLine({cx - 2, cy - 4}, {cx + 2, cy}, lit ? Color::rgb255(36, 112, 216) : Color::whiteColor(), 2);
      g.strokeLine({cx + 2, cy}, {cx - 2, cy + 4}, lit ? Color::rgb255(36, 112, 216) : Color::whiteColor(), 2);
      break;
    case TableViewCellAccessoryType::Checkmark: {
      Color c = lit ? Color::whiteColor() : Color::rgb255(50, 79, 133);
      g.strokeLine({cx - 6, cy}, {cx - 2, cy + 5}, c, 2.5);
      g.strokeLine({cx - 2, cy + 5}, {cx + 6, cy - 6}, c, 2.5);
      break;
    }
    case TableViewCellAccessoryType::None:
      break;
  }
  // Painted last so that the line stays visible over the selection fill; in a 44 point row it
  // covers y 43 to 44.
  if (!separatorColor_.isClear()) g.fillRect(Rect(b.x(), b.maxY() - 1, b.width(), 1), separatorColor_);
}

}  // namespace ui
