/*
 * Keeps the user's list of collected comics and shows it with an edit mode for deleting entries or
 * moving them to the top. collectionDatas_ is the copy in memory, loaded once by the constructor;
 * a change is written to the stored file first, or rolled back if the write fails, so that list
 * and file agree. In edit mode deleteIndexArr_ holds the checked row numbers in the order of
 * tapping, and the two alerts lead to deleteSelection or moveSelectionToTop. Row numbers hold just
 * for the current order, whereas a comic is identified by its url.
 */
#include "Src/Tabs/CollectionViewController.h"

#include <algorithm>

#include "Base/ABC.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/NavigationController.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/TabListParts.h"

using foundation::Value;

namespace {

constexpr const char* kCollectionFile = "collectionData.plist";
constexpr const char* kNothingChecked = "没有选中项哦!";
// A change the user made that could not be written to disk.
constexpr const char* kNotCollected = "收藏失败，请检查存储空间!";
constexpr const char* kNotSaved = "保存失败，请检查存储空间!";

// Used for the list, the delegate's answer and the check button, which has to cover the whole row.
double rowHeight() { return tablist::isPad() ? 80 : 55; }

bool landscapeNow() {
  auto app = AppDelegate::shared();
  return app && app->isHorizontalScreen();
}

}  // namespace

CollectionViewController::CollectionViewController() : TabRootScreen("收藏") {
  const Value stored = FileManager::sharedFileManager()->getCollectionDatas();
  if (stored.isArray()) collectionDatas_ = stored.array();
}

void CollectionViewController::viewDidLoad() {
  // The frame builds the background, the header picture and the title.
  TabRootScreen::viewDidLoad();
  std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
  // Locks the screen anew at each tap and gives null once it is gone. The handlers capture this
  // lambda and with it just a weak pointer, so the buttons do not keep their owner alive.
  auto self = [weakSelf] { return std::static_pointer_cast<CollectionViewController>(weakSelf.lock()); };

  editOrDeleteBtn_ = ui::View::make<ui::Button>();
  tablist::styleHeaderButton(*editOrDeleteBtn_, "编辑");
  editOrDeleteBtn_->addTarget(weakSelf, [self] {
    if (auto s = self()) s->toucheditOrDeleteBtn();
  }, ui::ControlEventTouchUpInside);
  headerView()->addSubview(editOrDeleteBtn_);

  upBtn_ = ui::View::make<ui::Button>();
  tablist::styleHeaderButton(*upBtn_, "置顶");
  upBtn_->setHidden(true);
  upBtn_->addTarget(weakSelf, [self] {
    if (auto s = self()) s->touchTopBtn();
  }, ui::ControlEventTouchUpInside);
  headerView()->addSubview(upBtn_);

  cancelBtn_ = ui::View::make<ui::Button>();
  tablist::styleHeaderButton(*cancelBtn_, "取消");
  cancelBtn_->setHidden(true);
  cancelBtn_->addTarget(weakSelf, [self] {
    if (auto s = self()) s->touchCancelBtn();
  }, ui::ControlEventTouchUpInside);
  headerView()->addSubview(cancelBtn_);

  myTableView_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  tablist::styleList(*myTableView_);
  myTableView_->setRowHeight(rowHeight());
  auto me = self();
  myTableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, me.get()));
  myTableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, me.get()));
  view()->addSubview(myTableView_);

  if (landscapeNow())
    setHFrame();
  else
    setVFrame();
}

// Downloads may have started or ended while another screen was open, so the badges are drawn
// afresh whenever this one appears.
void CollectionViewController::viewDidAppear(ui::Animated) { updateListView(); }

void CollectionViewController::updateListView() {
  if (myTableView_) myTableView_->reloadData();
}

// ---- layout ------------------------------------------------------------------------------

void CollectionViewController::setVFrame() {
  layout(false);
  // Cell frames are computed from the screen width as the cells are filled, so a new orientation
  // needs a reload.
  updateListView();
}

void CollectionViewController::setHFrame() {
  layout(true);
  updateListView();
}

void CollectionViewController::layout(bool landscape) {
  // The frame lays out while it is built, before this screen's own parts exist.
  if (!isViewLoaded() || !headerView() || !myTableView_) return;
  const bool pad = tablist::isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = pad ? 50 : 44;
  headerView()->setFrame({0, 0, w, header});
  bgView()->setFrame({0, header, w, h});
  titleLabel()->setFrame({(w - 95) / 2, pad ? 5.0 : 2.0, 95, 40});
  editOrDeleteBtn_->setFrame({w - (pad ? 70 : 60), 7, 50, 30});
  upBtn_->setFrame({w - (pad ? 140 : 120), 7, 50, 30});
  cancelBtn_->setFrame({pad ? 20.0 : 10.0, 7, 50, 30});
  myTableView_->setFrame({0, header, w, h - (pad ? 100 : 94)});
}

// ---- opening a comic and coming back -----------------------------------------------------

void CollectionViewController::detailViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setDetailViewController(nullptr);
}

void CollectionViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // In edit mode the check button over the row takes the tap.
  if (editing_) return;
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= collectionDatas_.size()) return;
  const Value& entry = collectionDatas_[row];
  auto detail = std::make_shared<DetailViewController>();
  auto self = std::static_pointer_cast<CollectionViewController>(shared_from_this());
  detail->setDelegate(std::shared_ptr<DetailViewControllerDelegate>(self, self.get()));
  detail->setHidesBottomBarWhenPushed(true);
  // addCollectionData finds the open detail screen through the application delegate to show its
  // messages there. The reference is dropped in detailViewControllerDidEnterBackButton.
  if (auto app = AppDelegate::shared()) app->setDetailViewController(detail);
  detail->getDetailData(entry.get("url").stringValue(), entry.get("imgUrl").stringValue());
  if (auto nav = navigationController()) nav->pushViewController(detail, ui::Animated::Yes);
}

// ---- rows --------------------------------------------------------------------------------

int CollectionViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(collectionDatas_.size());
}

double CollectionViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return rowHeight(); }

// The url ties an entry to its downloads and its stored record. A row past the end gives an empty
// string.
std::string CollectionViewController::entryUrl(std::size_t row) const {
  return row < collectionDatas_.size() ? collectionDatas_[row].get("url").stringValue() : std::string();
}

std::shared_ptr<ui::TableViewCell> CollectionViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
  const bool pad = tablist::isPad();
  const double w = screenSize(landscapeNow()).width;
  const std::string identifier = tablist::rowIdentifier(indexPath.section, indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = tablist::makeRowCell(identifier, kCoverFrameTag, kCoverPictureTag);
    auto title = ui::View::make<ui::Label>();
    title->setTag(kTitleLabelTag);
    title->setFont(ui::Font::systemFont(14));
    title->setTextColor(ui::Color::blackColor());
    title->setBackgroundColor(ui::Color::clearColor());
    title->setTextAlignment(ui::TextAlignment::Left);
    cell->contentView()->addSubview(title);
  }
  // The loop walks a copy of the subviews because removing one changes the original list. It has
  // to run before the viewWithTag lookups, since check buttons carry row numbers as tags and these
  // could match one of the fixed tags. Buttons are removed by type, so a permanent button cannot
  // be kept in the content view.
  auto content = cell->contentView();
  // Check buttons and badges are added anew on every call; the old ones go.
  for (auto& v : std::vector<std::shared_ptr<ui::View>>(content->subviews()))
    if (v->isKindOf<ui::Button>() || v->tag() == kBadgeTag) v->removeFromSuperview();

  // A new cell gets the cover frame and picture from makeRowCell and the title above, and the loop
  // leaves them in place, so the three are used without null checks.
  auto frame = content->viewWithTag(kCoverFrameTag);
  auto picture = std::dynamic_pointer_cast<ui::ImageView>(content->viewWithTag(kCoverPictureTag));
  auto title = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(kTitleLabelTag));
  frame->setFrame(pad ? ui::Rect{55, 6, 67, 67} : ui::Rect{18, 2, 51, 51});
  picture->setFrame(frame->bounds());
  title->setFrame(pad ? ui::Rect{142, 27, w - 203, 25} : ui::Rect{89, 15, w - 126, 25});

  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row < collectionDatas_.size()) {
    const Value& entry = collectionDatas_[row];
    const std::string cover = entry.get("imgUrl").stringValue();
    if (!cover.empty()) tablist::showCover(picture, tablist::siteRoot() + cover);
    title->setText(entry.get("label").stringValue());
  }

  if (editing_) {
    // The button spans the row and takes its taps. Its tag carries the row number to
    // touchCheckBtn, which makes a reload necessary after a change of order.
    auto check = ui::View::make<ui::Button>(ui::Rect{0, 0, w, rowHeight()});
    check->setTag(indexPath.row);
    const bool checked =
        std::find(deleteIndexArr_.begin(), deleteIndexArr_.end(), indexPath.row) != deleteIndexArr_.end();
    auto mark = ui::View::make<ui::ImageView>(ui::Image::imageNamed(checked ? "check_yes.png" : "check_no.png"));
    mark->setTag(kCheckPictureTag);
    mark->setFrame(pad ? ui::Rect{w - 110, 32.5, 15, 15} : ui::Rect{w - 53, 20, 15, 15});
    // Lets a tap on the picture fall through to the button beneath.
    mark->setUserInteractionEnabled(false);
    check->addSubview(mark);
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ui::Button> weakCheck = check;
    check->addTarget(weakSelf, [weakSelf, weakCheck] {
      auto self = std::static_pointer_cast<CollectionViewController>(weakSelf.lock());
      auto button = weakCheck.lock();
      if (self && button) self->touchCheckBtn(*button);
    }, ui::ControlEventTouchUpInside);
    content->addSubview(check);
  }

  auto app = AppDelegate::shared();
  if (row < collectionDatas_.size() && app && app->isDownloadingBook(entryUrl(row))) {
    auto badge = ui::View::make<ui::ImageView>(ui::Image::imageNamed("downloading.png"));
    badge->setTag(kBadgeTag);
    // The badge stays clear of the check mark: on a phone 320 wide the mark spans 267 to 282 and
    // the badge 282 to 302; on an iPad 768 wide, 658 to 673 and 625 to 653.
    badge->setFrame(pad ? ui::Rect{w - 143, 26, 28, 28} : ui::Rect{w - 38, 17, 20, 20});
    content->addSubview(badge);
  }
  return cell;
}

// ---- edit mode ---------------------------------------------------------------------------

void CollectionViewController::setEditing(bool on) {
  // Switches the flag and the header buttons; callers reload the rows and clear the checks
  // themselves.
  editing_ = on;
  editOrDeleteBtn_->setTitle(on ? "删除" : "编辑", ui::ControlStateNormal);
  cancelBtn_->setHidden(!on);
  upBtn_->setHidden(!on);
}

// The array keeps the order of tapping, which moveSelectionToTop uses. Unchecking and checking
// again puts a row last: 2, 5 becomes 5, 2. The picture is swapped in place, so no reload is
// needed.
void CollectionViewController::touchCheckBtn(ui::Button& sender) {
  const int row = sender.tag();
  auto at = std::find(deleteIndexArr_.begin(), deleteIndexArr_.end(), row);
  const bool nowChecked = at == deleteIndexArr_.end();
  if (nowChecked)
    deleteIndexArr_.push_back(row);
  else
    deleteIndexArr_.erase(at);
  if (auto mark = std::dynamic_pointer_cast<ui::ImageView>(sender.viewWithTag(kCheckPictureTag)))
    mark->setImage(ui::Image::imageNamed(nowChecked ? "check_yes.png" : "check_no.png"));
}

// One button with two jobs: the first tap enters edit mode with no row checked, later taps ask
// what to do with the checked rows. The mode lasts until touchCancelBtn, even after a delete or a
// move.
void CollectionViewController::toucheditOrDeleteBtn() {
  if (!editing_) {
    deleteIndexArr_.clear();
    setEditing(true);
    updateListView();
    return;
  }
  if (deleteIndexArr_.empty()) {
    tablist::showToast(*view(), kNothingChecked, 2);
    return;
  }
  auto self = std::static_pointer_cast<CollectionViewController>(shared_from_this());
  auto alert = ui::AlertView::create("温馨提示", "删除收藏后，是删除下载的漫画，还是保留？",
                                     std::shared_ptr<ui::AlertViewDelegate>(self, self.get()), "",
                                     {"删除", "保留", "取消"});
  alert->setTag(kDeleteAlertTag);
  alert->show();
}

void CollectionViewController::touchCancelBtn() {
  setEditing(false);
  updateListView();
  deleteIndexArr_.clear();
}

void CollectionViewController::touchTopBtn() {
  if (!editing_) return;
  if (deleteIndexArr_.empty()) {
    tablist::showToast(*view(), kNothingChecked, 2);
    return;
  }
  auto self = std::static_pointer_cast<CollectionViewController>(shared_from_this());
  auto alert = ui::AlertView::create("温馨提示", "确认按选中顺序将选定的作品移动到顶端？",
                                     std::shared_ptr<ui::AlertViewDelegate>(self, self.get()), "",
                                     {"确认", "取消"});
  alert->setTag(kTopAlertTag);
  alert->show();
}

void CollectionViewController::alertView(ui::AlertView& alert, int clickedButtonAtIndex) {
  if (alert.tag() == kDeleteAlertTag) {
    // Button 0 deletes the downloads too, button 1 keeps them, and button 2 cancels, so it does
    // nothing here.
    if (clickedButtonAtIndex == 0 || clickedButtonAtIndex == 1) deleteSelection(clickedButtonAtIndex == 0);
  } else if (alert.tag() == kTopAlertTag) {
    if (clickedButtonAtIndex == 0) moveSelectionToTop();
  }
}

void CollectionViewController::deleteSelection(bool removeDownloads) {
  if (deleteIndexArr_.empty()) {
    updateListView();
    return;
  }
  // This first pass changes nothing, so a refusal leaves list, downloads and checks as they were.
  auto app = AppDelegate::shared();
  // A comic with chapters still queued refuses the whole delete.
  for (int row : deleteIndexArr_) {
    if (row < 0 || static_cast<std::size_t>(row) >= collectionDatas_.size()) continue;
    if (app && app->isWaitDownloadOfBook(entryUrl(static_cast<std::size_t>(row)))) {
      tablist::showToast(*view(), "包含正在下载到文件，不能删除!", 2);
      return;
    }
  }
  std::vector<std::size_t> rows;
  for (int row : deleteIndexArr_)
    if (row >= 0 && static_cast<std::size_t>(row) < collectionDatas_.size()) rows.push_back(static_cast<std::size_t>(row));

  std::vector<std::string> urls;
  for (std::size_t row : rows) urls.push_back(entryUrl(row));
  if (removeDownloads) {
    auto store = FileManager::sharedFileManager();
    for (const auto& url : urls) {
      store->removeAllImgAndUrlsWithBook(url);
      store->removeAllDownloadedRecordWithBook(url);
    }
  }
  // The list follows the file: entries that could not be removed from it
  // stay listed and checked.
  if (!FileManager::sharedFileManager()->removeCollectionInFIle(urls)) {
    tablist::showToast(*view(), kNotSaved, 2);
    return;
  }
  // Erasing from the highest row down keeps the remaining numbers valid. With rows 1 and 3 of a,
  // b, c, d, e, first d goes, then b; the other way round, removing b would shift e to position 3
  // and e would be lost.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (std::size_t row : rows) collectionDatas_.erase(collectionDatas_.begin() + static_cast<std::ptrdiff_t>(row));
  updateListView();
  deleteIndexArr_.clear();
}

void CollectionViewController::moveSelectionToTop() {
  // The checked numbers refer to this order, so entries are picked from the copy while
  // collectionDatas_ is being rearranged. It is also what is restored when the write fails.
  // Example: with a, b, c, d and d checked before b, b moves first, giving b, a, c, d, then d,
  // giving d, b, a, c.
  const foundation::Array before = collectionDatas_;
  // From the last checked to the first, each goes to the top: the first
  // checked ends at the very top.
  for (auto it = deleteIndexArr_.rbegin(); it != deleteIndexArr_.rend(); ++it) {
    if (*it < 0 || static_cast<std::size_t>(*it) >= before.size()) continue;
    const Value& taken = before[static_cast<std::size_t>(*it)];
    const std::string url = taken.get("url").stringValue();
    // Searched by url, because earlier moves may have shifted the entry from its row.
    auto same = std::find_if(collectionDatas_.begin(), collectionDatas_.end(),
                             [&url](const Value& e) { return e.get("url").stringValue() == url; });
    if (same != collectionDatas_.end()) collectionDatas_.erase(same);
    collectionDatas_.insert(collectionDatas_.begin(), taken);
  }
  // The file cache writes atomically: the old file stays whole until the new
  // one replaces it, so it is not removed first.
  if (!ABC::writeToFile(Value(collectionDatas_), kCollectionFile)) {
    // The list on screen has not been reloaded yet, so putting the old order back is enough; the
    // checks stay for another try.
    collectionDatas_ = before;
    tablist::showToast(*view(), kNotSaved, 2);
    return;
  }
  deleteIndexArr_.clear();
  updateListView();
  if (!collectionDatas_.empty())
    myTableView_->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Middle, ui::Animated::Yes);
}

// ---- adding ------------------------------------------------------------------------------

bool CollectionViewController::addCollectionData(const Value& entry, bool hit) {
  // True means the comic is in the list, whether newly added or there before; false means an entry
  // that is not a dictionary or a failed write. hit switches the two confirmations, while a failed
  // write is reported either way.
  if (!entry.isDictionary()) return false;
  auto app = AppDelegate::shared();
  // Messages go on the open detail screen; without one they are left out.
  auto detailView = [&app]() -> std::shared_ptr<ui::View> {
    auto detail = app ? app->detailViewController() : nullptr;
    return detail ? detail->view() : nullptr;
  };
  const std::string url = entry.get("url").stringValue();
  const bool listed = std::any_of(collectionDatas_.begin(), collectionDatas_.end(),
                                  [&url](const Value& e) { return e.get("url").stringValue() == url; });
  if (listed) {
    if (hit)
      if (auto v = detailView()) tablist::showToast(*v, "作品已经收藏了!", 1);
    return true;
  }
  // The file comes first, so an entry that could not be stored does not show up in the list.
  if (!FileManager::sharedFileManager()->addACollectionInFileWithData(entry)) {
    if (auto v = detailView()) tablist::showToast(*v, kNotCollected, 2);
    return false;
  }
  collectionDatas_.push_back(entry);
  updateListView();
  if (hit)
    if (auto v = detailView()) tablist::showToast(*v, "收藏成功!", 1);
  return true;
}
