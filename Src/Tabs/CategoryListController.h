#pragma once
// The root screen of the tab "分类": a title bar and a grouped list of the
// twelve comic categories, each row with its emoji and title. A tap opens
// the paged cover grid of that category at its first page. When the store
// number of the sibling edition is known as the views are built, the title
// bar carries a button that opens that edition's store page.
//
// One instance for the whole run, made by the application delegate with the
// tab frame. Main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/TableView.h"
#include "Src/Shell/TabRootScreen.h"

class CategoryListController : public TabRootScreen, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr int kCategoryCount = 12;
  // The shared category index: titles and emoji in their fixed order; an
  // index outside 0..11 gives "".
  static std::string categoryTitle(int index);
  static std::string categoryIcon(int index);

  CategoryListController();
  static std::shared_ptr<CategoryListController> create() { return ui::ViewController::make<CategoryListController>(); }

  void setVFrame() override;
  void setHFrame() override;

  // The header button's action: the sibling edition's store page.
  void touchBuyGreen();

  // The list.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  std::shared_ptr<ui::TableView> categoryTableView() const { return categoryTableView_; }
  // Null unless the store number was known when the views were built.
  std::shared_ptr<ui::Button> buyGreenButton() const { return buyGreenButton_; }

 protected:
  void viewDidLoad() override;

 private:
  void placeViews(bool landscape);
  std::shared_ptr<ui::TableView> categoryTableView_;
  std::shared_ptr<ui::Button> buyGreenButton_;
};
