#pragma once
// A row of the more-applications list: a rounded icon, the application's
// name and its description. Main thread only.

#include <memory>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableViewCell.h"

class AppCell : public ui::TableViewCell {
 public:
  AppCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
  static std::shared_ptr<AppCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = ui::View::make<AppCell>(style, reuseIdentifier);
    cell->buildViews();
    return cell;
  }

  // Fills the row from the application delegate's three ";"-joined texts; a
  // row past the end of any of them stays as it is.
  void setCellwithIndex(int row);

  // The name under which the icon is looked up in the file cache: the text
  // as published, with ".png" added unless it ends in ".png" or ".jpg".
  static std::string iconName(const std::string& iconText);

  std::shared_ptr<ui::View> iconImageView() const { return iconImageView_; }
  std::shared_ptr<ui::ImageView> sImgView() const { return sImgView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Label> authorLabel() const { return authorLabel_; }

 private:
  // The content view exists only once the cell is owned, so the views are
  // built right after the cell is made.
  void buildViews();
  std::shared_ptr<ui::View> iconImageView_;
  std::shared_ptr<ui::ImageView> sImgView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> authorLabel_;
};
