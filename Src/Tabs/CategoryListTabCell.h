#pragma once
// A row of the category list: the category's emoji and its title, blue on a
// light see-through white, white while the row is highlighted or selected.
// Main thread only.

#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableViewCell.h"

class CategoryListTabCell : public ui::TableViewCell {
 public:
  // The record the cell is made with: {"title": initial title text}.
  CategoryListTabCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier, foundation::Value data);
  static std::shared_ptr<CategoryListTabCell> initWithStyle(ui::TableViewCellStyle style,
                                                            const std::string& reuseIdentifier,
                                                            const foundation::Value& andData);

  // YES: white title; NO: the list's blue.
  void setFontColor(bool white);
  void setHighlighted(bool highlighted, ui::Animated animated) override;
  void setSelected(bool selected, ui::Animated animated) override;

  std::shared_ptr<ui::Label> iconLabel() const { return iconLabel_; }
  std::shared_ptr<ui::Label> cellTitle() const { return cellTitle_; }
  const foundation::Value& dataItem() const { return dataItem_; }

 private:
  void build();
  std::shared_ptr<ui::Label> iconLabel_;
  std::shared_ptr<ui::Label> cellTitle_;
  foundation::Value dataItem_;
};
