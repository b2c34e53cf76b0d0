/*
 * Lays out and fills one table row with an icon and two labels. The subviews are built once with
 * fixed frames, and filling then only replaces their image and texts, so a cell can be filled
 * again for another row. Each fill splits the delegate's three lists anew and takes the same
 * position from each.
 */
#include "Src/More/AppCell.h"

#include "Base/ABC.h"
#include "Platform/UIKit/Screen.h"
#include "Src/More/MoreViewControler.h"
#include "Src/Shell/AppDelegate.h"

AppCell::AppCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
  setBackgroundColor(ui::Color::white(1, 0.65));
}

void AppCell::buildViews() {
  const bool pad = ui::Device::current().isPad();
  const double icon = pad ? 46 : 41;
  iconImageView_ = ui::View::make<ui::View>(ui::Rect{2, 2, icon, icon});
  iconImageView_->setCornerRadius(5);
  // Clipping makes the image view inside follow the rounded corners; the radius alone would leave
  // its square corners showing.
  iconImageView_->setClipsToBounds(true);
  sImgView_ = ui::View::make<ui::ImageView>(iconImageView_->bounds());
  iconImageView_->addSubview(sImgView_);
  contentView()->addSubview(iconImageView_);

  // A new cell is as wide as the platform's default cell.
  const double cellWidth = 320;
  const double x = 2 + icon + 10;
  // Both layouts end at 312 of the 320 width: 58 + 254 on a pad, 53 + 259 otherwise.
  titleLabel_ = ui::View::make<ui::Label>(pad ? ui::Rect{x, 4, cellWidth - icon - 20, 50.0 / 3}
                                              : ui::Rect{x, 3, cellWidth - icon - 20, 15});
  titleLabel_->setFont(ui::Font::systemFont(14));
  titleLabel_->setTextColor(ui::Color::blackColor());
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  contentView()->addSubview(titleLabel_);

  authorLabel_ = ui::View::make<ui::Label>(pad ? ui::Rect{x, 50.0 / 3 + 8, 763 - icon - 135, 38 - 50.0 / 3}
                                               : ui::Rect{x, 21, 315 - icon - 55, 21});
  // Zero lifts the line limit, but the fixed frame height still bounds the visible text.
  authorLabel_->setNumberOfLines(0);
  authorLabel_->setLineBreakMode(ui::LineBreak::WordWrap);
  authorLabel_->setFont(ui::Font::systemFont(12));
  authorLabel_->setTextColor(ui::Color::blackColor());
  authorLabel_->setBackgroundColor(ui::Color::clearColor());
  contentView()->addSubview(authorLabel_);
}

std::string AppCell::iconName(const std::string& iconText) {
  // Only the text after the last dot counts, and case matters: "a.b.png" stays, while "a.PNG"
  // becomes "a.PNG.png".
  const auto dot = iconText.rfind('.');
  if (dot != std::string::npos) {
    const std::string suffix = iconText.substr(dot + 1);
    if (suffix == "png" || suffix == "jpg") return iconText;
  }
  return iconText + ".png";
}

void AppCell::setCellwithIndex(int row) {
  auto app = AppDelegate::shared();
  // A negative row must be turned away before the cast below makes it a huge index.
  if (!app || row < 0) return;
  const auto icons = MoreViewControler::split(app->moreAppIcons(), ";");
  const auto names = MoreViewControler::split(app->moreAppNames(), ";");
  const auto descriptions = MoreViewControler::split(app->moreAppDiscriptions(), ";");
  const std::size_t i = static_cast<std::size_t>(row);
  // Checked before any view changes, so a row never mixes entries of different positions.
  if (i >= icons.size() || i >= names.size() || i >= descriptions.size()) return;

  const std::string icon = iconName(icons[i]);
  auto abc = ABC::sharedABC();
  if (!abc->showCachedImage(sImgView_, icon)) abc->loadImage({sImgView_, icon, {}}, true);
  titleLabel_->setText(names[i]);
  authorLabel_->setText(descriptions[i]);
}
