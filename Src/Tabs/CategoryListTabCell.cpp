/*
 * Builds one table row from an icon label and a title label, and keeps the title's colour in step
 * with the row's touch and selection state. initWithStyle() makes the cell and then runs build(),
 * which creates both labels but fills only the title from the record; the icon's text is left to
 * the user of iconLabel(). Later state changes arrive through setHighlighted() and setSelected(),
 * which both end in setFontColor().
 */
#include "Src/Tabs/CategoryListTabCell.h"

#include "Platform/UIKit/Screen.h"

namespace {
ui::Color titleBlue() { return ui::Color::rgb255(32, 90, 177); }
}  // namespace

CategoryListTabCell::CategoryListTabCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                         foundation::Value data)
    : ui::TableViewCell(style, reuseIdentifier), dataItem_(std::move(data)) {}

std::shared_ptr<CategoryListTabCell> CategoryListTabCell::initWithStyle(ui::TableViewCellStyle style,
                                                                        const std::string& reuseIdentifier,
                                                                        const foundation::Value& andData) {
  // The constructor only stores the record; the labels stay null until build() has run, so the two
  // calls belong together.
  auto cell = ui::View::make<CategoryListTabCell>(style, reuseIdentifier, andData);
  cell->build();
  return cell;
}

void CategoryListTabCell::build() {
  const bool pad = ui::Device::current().isPad();
  setBackgroundColor(ui::Color::white(1, 0.65));
  setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);

  iconLabel_ = ui::View::make<ui::Label>(pad ? ui::Rect{55, 2, 61, 61} : ui::Rect{18, 2, 36, 36});
  iconLabel_->setNumberOfLines(1);
  iconLabel_->setFont(ui::Font::boldSystemFont(20));
  iconLabel_->setTextAlignment(ui::TextAlignment::Center);
  iconLabel_->setBackgroundColor(ui::Color::clearColor());
  contentView()->addSubview(iconLabel_);

  cellTitle_ = ui::View::make<ui::Label>(pad ? ui::Rect{128, 2, 708, 61} : ui::Rect{66, 2, 297, 36});
  cellTitle_->setNumberOfLines(1);
  cellTitle_->setFont(ui::Font::systemFont(16));
  cellTitle_->setTextAlignment(ui::TextAlignment::Left);
  cellTitle_->setBackgroundColor(ui::Color::clearColor());
  cellTitle_->setText(dataItem_.get("title").stringValue());
  contentView()->addSubview(cellTitle_);
  // Has to follow the creation of the title label, since setFontColor() returns without effect
  // while there is none.
  setFontColor(false);
}

void CategoryListTabCell::setFontColor(bool white) {
  if (!cellTitle_) return;
  const ui::Color colour = white ? ui::Color::whiteColor() : titleBlue();
  cellTitle_->setTextColor(colour);
  // The row's own highlighting would paint the label's highlight colour
  // instead; keep the two the same.
  cellTitle_->setHighlightedTextColor(colour);
}

// A row that is still selected keeps its white title when a touch on it
// ends or is cancelled, and a row still under the finger when its
// selection goes.
void CategoryListTabCell::setHighlighted(bool highlighted, ui::Animated animated) {
  ui::TableViewCell::setHighlighted(highlighted, animated);
  setFontColor(highlighted || isSelected());
}

// Mirrors setHighlighted(): each passes its own new value and asks the base class for the other
// state, so the title turns blue only when both are off.
void CategoryListTabCell::setSelected(bool selected, ui::Animated animated) {
  ui::TableViewCell::setSelected(selected, animated);
  setFontColor(selected || isHighlighted());
}
