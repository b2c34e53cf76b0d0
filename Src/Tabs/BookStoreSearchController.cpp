/*
 * Runs the search tab: takes a search text, opens its results screen and keeps the earlier texts
 * in memory and on disk. The constructor loads them into _tableData before there are views;
 * viewDidLoad then builds the views, and layout places them for the current orientation. Beginning
 * to edit moves the bar into the navigation controller's view and darkens the screen, and
 * endEditing reverses both. Code that changes _tableData has to reload the table, which reads it
 * directly.
 */
#include "Src/Tabs/BookStoreSearchController.h"

#include "Base/ABC.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TableViewCell.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Tabs/SearchResultController.h"

namespace {

bool isPad() { return ui::Device::current().isPad(); }
bool isLandscape() {
  auto app = AppDelegate::shared();
  return app && app->isHorizontalScreen();
}
constexpr int kLeftTag = 11;
constexpr int kRightTag = 12;

}  // namespace

// A stored list without entries leaves _tableData unset, the same state that clickedButtonAtIndex
// restores after clearing the history.
BookStoreSearchController::BookStoreSearchController() : TabRootScreen("搜索") {
  const foundation::Value stored = ABC::readFromFileWithName(kHistoryFile, foundation::Value::Type::Array);
  if (stored.count() > 0) {
    std::vector<std::string> entries;
    for (const auto& v : stored.array()) {
      if (entries.size() == kHistoryCap) break;
      entries.push_back(v.stringValue());
    }
    _tableData = std::move(entries);
  }
}

BookStoreSearchController::~BookStoreSearchController() = default;

void BookStoreSearchController::viewDidLoad() {
  auto app = AppDelegate::shared();
  auto self = std::static_pointer_cast<BookStoreSearchController>(shared_from_this());
  std::weak_ptr<BookStoreSearchController> weakSelf = self;

  // The common frame: background, title bar and title.
  TabRootScreen::viewDidLoad();

  deleteHistoryBt_ = ui::View::make<ui::Button>();
  deleteHistoryBt_->setBackgroundImage(ui::Image::imageNamed("but_dhl_ys.png"));
  deleteHistoryBt_->setBackgroundImage(ui::Image::imageNamed("but_dhl_jj.png"), ui::ControlStateHighlighted);
  deleteHistoryBt_->setTitle("清除历史");
  deleteHistoryBt_->setTitleColor(ui::Color::whiteColor());
  deleteHistoryBt_->setTitleFont(ui::Font::boldSystemFont(12));
  // The handler looks the screen up at tap time through a weak pointer, so a button owned by the
  // screen does not keep that screen alive in a cycle.
  deleteHistoryBt_->addTarget(weakSelf, [weakSelf] {
    if (auto s = weakSelf.lock()) s->touchDeleteBtn(*s->deleteHistoryBt_);
  }, ui::ControlEventTouchUpInside);
  headerView()->addSubview(deleteHistoryBt_);

  _searchBar = ui::View::make<ui::SearchBar>();
  _searchBar->setPlaceholder("请输入作品标题或者作者名");
  _searchBar->setDelegate(weakSelf);
  view()->addSubview(_searchBar);

  _table = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  _table->setDataSource(weakSelf);
  _table->setDelegate(weakSelf);
  _table->setAllowsSelection(false);
  _table->setSeparatorColor(ui::Color::rgb255(128, 128, 128));
  _table->setBackgroundColor(ui::Color::clearColor());
  if (isPad()) _table->setBackgroundView(nullptr);
  view()->addSubview(_table);

  // Has to be created last: layout takes a non-null _alphaView as the sign that the button, the
  // bar and the table exist too.
  _alphaView = ui::View::make<ui::View>();
  _alphaView->setBackgroundColor(ui::Color::blackColor());
  _alphaView->setAlpha(0);
  view()->addSubview(_alphaView);

  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

void BookStoreSearchController::viewWillAppear(ui::Animated) {}

void BookStoreSearchController::setVFrame() { layout(false); }
void BookStoreSearchController::setHFrame() { layout(true); }

void BookStoreSearchController::layout(bool landscape) {
  if (landscape)
    TabRootScreen::setHFrame();
  else
    TabRootScreen::setVFrame();
  // The common frame calls this while it is being built, before the rest is.
  if (!_alphaView) return;
  const bool pad = isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = pad ? 50 : 44;
  titleLabel()->setFrame({(w - 95) / 2, pad ? 5.0 : 2.0, 95, 40});
  deleteHistoryBt_->setFrame({w - (pad ? 70 : 60), 7, 60, 30});
  // While the bar is being edited it sits over the title bar; it comes back
  // to its place when the editing ends.
  if (!_searchBar->isEditing()) _searchBar->setFrame({0, header, w, 44});
  // The list starts under the bar and ends 54 points above the bottom on both devices: on a phone
  // 480 high it runs from 88 to 88 + 338 = 426.
  _table->setFrame({0, header + 44, w, h - (pad ? 148 : 142)});
  _alphaView->setFrame({0, 0, w, h - 44});
  // Cells take their button widths from the screen width when they are filled, so a rotation needs
  // a reload to resize them.
  _table->reloadData();
}

void BookStoreSearchController::searchResultControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setSearchResultController(nullptr);
}

// ---- search bar --------------------------------------------------------------------------

void BookStoreSearchController::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
  bar.setShowsCancelButton(true, ui::Animated::Yes);
  const double w = view()->bounds().width();
  // Adding the bar to the navigation controller's view takes it out of this screen's view, so it
  // can lie over the title bar while the dimming layer covers the rest.
  auto barPtr = _searchBar;
  auto nav = navigationController();
  auto host = nav ? nav->view() : view();
  host->addSubview(barPtr);
  barPtr->setFrame({0, 44, w, 44});
  ui::View::beginAnimations("_searchBar");
  ui::View::setAnimationDuration(0.2);
  ui::View::setAnimationCurve(ui::AnimationCurve::EaseOut);
  barPtr->setFrame({0, 20, w, 44});
  _alphaView->setAlpha(0.7);
  ui::View::commitAnimations();
  view()->bringSubviewToFront(_alphaView);
}

void BookStoreSearchController::searchBarCancelButtonClicked(ui::SearchBar&) { endEditing(); }

// Shared end of editing for the cancel key, the search key and a touch on the dimmed area. The bar
// must return to this screen's view, because one left in the navigation controller's view would
// stay visible over the pushed results screen.
void BookStoreSearchController::endEditing() {
  _searchBar->setShowsCancelButton(false, ui::Animated::Yes);
  _searchBar->resignFirstResponder();
  const double w = view()->bounds().width();
  view()->addSubview(_searchBar);
  _searchBar->setFrame({0, 0, w, 44});
  ui::View::beginAnimations("_searchBar");
  ui::View::setAnimationDuration(0.2);
  ui::View::setAnimationCurve(ui::AnimationCurve::EaseIn);
  _searchBar->setFrame({0, isPad() ? 50.0 : 44.0, w, 44});
  _alphaView->setAlpha(0);
  ui::View::commitAnimations();
  // Puts the list above the now transparent layer again, undoing the bringSubviewToFront made when
  // editing began, so that the entry buttons get the touches.
  view()->bringSubviewToFront(_table);
}

void BookStoreSearchController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  std::string text = bar.text();
  if (text == "<null>") text.clear();
  if (!text.empty()) {
    auto results = SearchResultController::initWithData(text);
    results->setDelegate(std::static_pointer_cast<BookStoreSearchController>(shared_from_this()));
    if (auto nav = navigationController()) nav->pushViewController(results, ui::Animated::Yes);
    if (auto app = AppDelegate::shared()) app->setSearchResultController(results);

    std::vector<std::string> history = _tableData.value_or(std::vector<std::string>{});
    // A repeated text moves to the front instead of appearing twice: searching b with the history
    // a, b, c gives b, a, c. std::erase removes every equal entry, so the loop can stop at the
    // first match.
    for (std::size_t i = 0; i < history.size(); ++i) {
      if (history[i] == text) {
        std::erase(history, text);
        break;
      }
    }
    history.insert(history.begin(), text);
    _tableData = std::move(history);
    _table->reloadData();
    ABC::writeToFile(foundation::Value::strings(*_tableData), kHistoryFile);
  }
  endEditing();
}

// ---- actions -----------------------------------------------------------------------------

void BookStoreSearchController::touchDeleteBtn(ui::Button&) {
  auto alert = ui::AlertView::create("温馨提示", "确认清除搜索历史纪录？",
                                     std::static_pointer_cast<BookStoreSearchController>(shared_from_this()), "",
                                     {"确认", "取消"});
  alert->show();
}

void BookStoreSearchController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
  if (buttonIndex != 0) return;
  ABC::removeFileWithName(kHistoryFile);
  _tableData.reset();
  _table->reloadData();
}

// Puts the tapped entry into the bar without searching yet. Focusing the bar also leads to
// searchBarTextDidBeginEditing, which moves it and dims the screen.
void BookStoreSearchController::touchLableBtn(ui::Button& sender) {
  _searchBar->setText(sender.titleForState(ui::ControlStateNormal));
  _searchBar->becomeFirstResponder();
}

// ---- touches -----------------------------------------------------------------------------

void BookStoreSearchController::touchesBegan(const std::vector<ui::Touch>&, const ui::Event&) {}
void BookStoreSearchController::touchesMoved(const std::vector<ui::Touch>&, const ui::Event&) {}

void BookStoreSearchController::touchesEnded(const std::vector<ui::Touch>&, const ui::Event&) {
  // The layer's alpha serves as the editing flag: 0.7 once editing has begun, 0 after endEditing.
  // Touches at other times do nothing.
  if (_alphaView && _alphaView->alpha() > 0) searchBarCancelButtonClicked(*_searchBar);
}

// ---- list --------------------------------------------------------------------------------

int BookStoreSearchController::numberOfRowsInSection(ui::TableView&, int) {
  if (!_tableData) return 0;
  // Rounds up so that an odd last entry gets its own row: five entries give (5 + 1) / 2 = 3 rows.
  return static_cast<int>((_tableData->size() + 1) / 2);
}

std::string BookStoreSearchController::titleForHeaderInSection(ui::TableView&, int section) {
  return section == 0 ? "搜索历史" : "搜索热词";
}

void BookStoreSearchController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {}

std::shared_ptr<ui::Button> BookStoreSearchController::entryButton(int tag) {
  auto button = ui::View::make<ui::Button>();
  button->setTag(tag);
  button->setTitleColor(ui::Color::blackColor());
  std::weak_ptr<BookStoreSearchController> weakSelf =
      std::static_pointer_cast<BookStoreSearchController>(shared_from_this());
  // A strong pointer here would make the button own itself through its handler. The title is read
  // at tap time, so a reused cell passes on the entry it shows now.
  std::weak_ptr<ui::Button> weakButton = button;
  button->addTarget(weakSelf, [weakSelf, weakButton] {
    auto s = weakSelf.lock();
    auto b = weakButton.lock();
    if (s && b) s->touchLableBtn(*b);
  }, ui::ControlEventTouchUpInside);
  return button;
}

std::shared_ptr<ui::TableViewCell> BookStoreSearchController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
  const std::string identifier = "cell_" + std::to_string(indexPath.section) + std::to_string(indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = ui::View::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->contentView()->setBackgroundColor(ui::Color::clearColor());
    cell->setBackgroundColor(ui::Color::white(1, 0.65));
    cell->contentView()->addSubview(entryButton(kLeftTag));
    cell->contentView()->addSubview(entryButton(kRightTag));
  }
  const bool pad = isPad();
  const double w = screenSize(isLandscape()).width;
  // Half of the row's inner width: (320 - 26) / 2 = 147 on a phone 320 wide, (768 - 104) / 2 = 332
  // on an iPad 768 wide.
  const double b = pad ? (w - 104) / 2 : (w - 26) / 2;
  // Indexes past the end give an empty title. With five entries, row 2 shows entry 4 on the left
  // and blanks the right button at index 5, which also wipes a title left in a reused cell.
  auto entry = [this](std::size_t i) -> std::string {
    return _tableData && i < _tableData->size() ? (*_tableData)[i] : std::string();
  };
  const std::size_t row = static_cast<std::size_t>(indexPath.row);
  if (auto left = std::dynamic_pointer_cast<ui::Button>(cell->viewWithTag(kLeftTag))) {
    left->setFrame({0, 0, b, 44});
    left->setTitle(entry(2 * row));
  }
  if (auto right = std::dynamic_pointer_cast<ui::Button>(cell->viewWithTag(kRightTag))) {
    right->setFrame({b, 0, b, 44});
    right->setTitle(entry(2 * row + 1));
  }
  return cell;
}
