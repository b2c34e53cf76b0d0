/*
 * Shows the fixed table of comic categories as a list and opens the cover grid for the one tapped.
 * The row number is the category index throughout: it picks the title and icon here and is passed
 * to BookShowController as the category. viewDidLoad builds the views on top of the common frame,
 * and placeViews sets their frames, at the end of viewDidLoad and again whenever setVFrame or
 * setHFrame is called.
 */
#include "Src/Tabs/CategoryListController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Shell/StorePage.h"
#include "Src/Tabs/BookShowController.h"
#include "Src/Tabs/CategoryListTabCell.h"

namespace {

struct CategoryRow {
  const char* title;
  const char* icon;
};

// The position in this table is the category number sent to showComicListView, so reordering the
// rows would put titles on other categories' pages. The array size is fixed by kCategoryCount:
// surplus rows do not compile, but missing ones would leave null titles.
constexpr CategoryRow kCategories[CategoryListController::kCategoryCount] = {
    {"已完结", "🎯"},   {"连载中", "🎬"},   {"浪漫爱情", "💘"}, {"武侠格斗", "👊"},
    {"魔幻冒险", "🎇"}, {"滑稽搞笑", "😄"}, {"侦探推理", "🔫"}, {"另类恐怖", "⚡"},
    {"体育竞技", "🏀"}, {"耽美BL", "✨"},   {"战争灾难", "🚀"}, {"其他分类", "🍡"},
};

bool inTable(int index) { return index >= 0 && index < CategoryListController::kCategoryCount; }

}  // namespace

std::string CategoryListController::categoryTitle(int index) { return inTable(index) ? kCategories[index].title : ""; }
std::string CategoryListController::categoryIcon(int index) { return inTable(index) ? kCategories[index].icon : ""; }

CategoryListController::CategoryListController() : TabRootScreen("分类") {}

void CategoryListController::viewDidLoad() {
  // The background, the title bar and its title.
  TabRootScreen::viewDidLoad();
  const bool pad = ui::Device::current().isPad();
  auto app = AppDelegate::shared();

  // Known only when the remote configuration answered before the tab was
  // first shown; a number that arrives later adds no button.
  if (app && !app->myInfo().empty()) {
    // Centres the button, 35 high, in the title bar: (44 - 35) / 2 = 4.5 on a phone, (50 - 35) / 2
    // = 7.5 on the iPad. placeViews leaves it alone, as its place on the left does not depend on
    // the width.
    buyGreenButton_ = ui::View::make<ui::Button>(pad ? ui::Rect{20, 7.5, 70, 35} : ui::Rect{5, 4.5, 70, 35});
    buyGreenButton_->setBackgroundImage(ui::Image::imageNamed("but_dhl_ys.png"), ui::ControlStateNormal);
    buyGreenButton_->setBackgroundImage(ui::Image::imageNamed("but_dhl_jj.png"), ui::ControlStateHighlighted);
    buyGreenButton_->setTitle("购买绿色版");
    buyGreenButton_->setTitleColor(ui::Color::whiteColor());
    buyGreenButton_->setTitleFont(ui::Font::boldSystemFont(12));
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    buyGreenButton_->addTarget(
        weakSelf,
        [weakSelf] {
          if (auto self = std::static_pointer_cast<CategoryListController>(weakSelf.lock())) self->touchBuyGreen();
        },
        ui::ControlEventTouchUpInside);
    view()->addSubview(buyGreenButton_);
  }

  categoryTableView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  // In both branches the list's own background is made invisible so that the screen's background
  // shows around the rows.
  if (pad) {
    if (auto background = categoryTableView_->backgroundView()) background->setAlpha(0);
  } else {
    categoryTableView_->setBackgroundColor(ui::Color::clearColor());
  }
  categoryTableView_->setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  // The same heights as in heightForRowAtIndexPath; change both together.
  categoryTableView_->setRowHeight(pad ? 65 : 40);
  auto self = std::static_pointer_cast<CategoryListController>(shared_from_this());
  categoryTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  categoryTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  view()->addSubview(categoryTableView_);

  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void CategoryListController::setVFrame() {
  TabRootScreen::setVFrame();
  placeViews(false);
}

void CategoryListController::setHFrame() {
  TabRootScreen::setHFrame();
  placeViews(true);
}

// Does nothing until the list exists, so a call that comes while the base class is still building
// has no effect; viewDidLoad does the layout at its end.
void CategoryListController::placeViews(bool landscape) {
  if (!isViewLoaded() || !categoryTableView_) return;
  const bool pad = ui::Device::current().isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = pad ? 50 : 44;
  headerView()->setFrame({0, 0, w, header});
  bgView()->setFrame({0, header, w, h});
  titleLabel()->setFrame({(w - 95) / 2, pad ? 5.0 : 2.0, 95, 40});
  // The list ends 50 points above the bottom: 44 + (480 - 94) = 430 on a phone 480 high.
  categoryTableView_->setFrame({0, header, w, h - (pad ? 100 : 94)});
}

void CategoryListController::touchBuyGreen() {
  auto app = AppDelegate::shared();
  if (!app) return;
  openStorePage(siblingEditionStoreAddress(app->myInfo()));
}

int CategoryListController::numberOfRowsInSection(ui::TableView&, int) { return kCategoryCount; }

double CategoryListController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return ui::Device::current().isPad() ? 65 : 40;
}

std::shared_ptr<ui::TableViewCell> CategoryListController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
  // One identifier per row: a cell only ever comes back for its own row.
  const std::string identifier = std::to_string(indexPath.section) + std::to_string(indexPath.row);
  // Rows outside the table get a plain cell, so the two lookups below can index kCategories
  // without a check.
  if (!inTable(indexPath.row)) return std::make_shared<ui::TableViewCell>(identifier);
  auto cell = std::dynamic_pointer_cast<CategoryListTabCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell)
    cell = CategoryListTabCell::initWithStyle(ui::TableViewCellStyle::Default, identifier,
                                              foundation::Value::dict({{"title", ""}}));
  cell->cellTitle()->setText(kCategories[indexPath.row].title);
  cell->iconLabel()->setText(kCategories[indexPath.row].icon);
  return cell;
}

void CategoryListController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // The row stays selected (white title) until another is chosen.
  auto grid = ui::ViewController::make<BookShowController>();
  // Called before the push, so the category, page and title are in place when the grid builds its
  // views. Pages count from 0.
  grid->showComicListView(indexPath.row, 0);
  if (auto nav = navigationController()) nav->pushViewController(grid, ui::Animated::Yes);
  // The application delegate keeps the grid until its back button.
  if (auto app = AppDelegate::shared()) app->setBookShowController(grid);
}
