#include "Src/Tabs/ComicUpdateView.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Image.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Site/FileManager.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/TabListParts.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::Value;

namespace {

constexpr const char* kShowDateFormat = "MM-dd HH:mm:ss";
// The parallel arrays that grow when an earlier day is appended. "lastUpdateUrl" is left out
// because it is replaced by the newer link, not extended.
constexpr const char* kListKeys[] = {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"};

// Every piece between separators, empty ones included ("a/b/" is three).
std::vector<std::string> split(const std::string& text, char separator) {
  // For "a/b/" the cuts fall at 1 and 3, leaving start at 4, the text's length; substr() accepts
  // that and yields the empty third piece. Empty text gives one empty piece, so the result always
  // has a first element.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Guards the at(0) calls below as well as the merging of pages.
bool isNonEmptyArray(const Value& v) { return v.isArray() && v.count() > 0; }

std::string todayAddress() { return tablist::siteRoot() + "comicupdate/"; }

}  // namespace

// Leaves every part null. build() cannot run from here, because shared_from_this() needs a
// shared_ptr that already owns the view.
ComicUpdateView::ComicUpdateView(ui::Rect frame) : ui::View(frame) {}

std::shared_ptr<ComicUpdateView> ComicUpdateView::initWithFrame(ui::Rect frame) {
  auto view = ui::View::make<ComicUpdateView>(frame);
  view->build();
  return view;
}

ComicUpdateView::~ComicUpdateView() {
  // Registrations are keyed by the raw address, so requests still waiting for a reply must be
  // dropped before that address can be reused.
  NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  // The parts are null if build() never ran. The getters hand out shared pointers, so the header
  // and table may outlive this view and must not keep pointing to it.
  if (refreshHeaderView_) {
    refreshHeaderView_->setTableDelegate({});
    refreshHeaderView_->setFatherView({});
  }
  if (comicUpdateTab_) {
    comicUpdateTab_->setDelegate({});
    comicUpdateTab_->setDataSource({});
  }
}

void ComicUpdateView::build() {
  auto app = AppDelegate::shared();
  auto self = std::static_pointer_cast<ComicUpdateView>(shared_from_this());
  std::weak_ptr<ComicUpdateView> weakSelf = self;

  auto chrome = tablist::addListChrome(*this, "最近更新", "排行榜");
  bgView_ = chrome.bgView;
  headerView_ = chrome.headerView;
  titleLabel_ = chrome.titleLabel;
  updateBtn_ = chrome.switchButton;
  // The view owns the button, so a strong capture in the action would form a cycle and neither
  // would be released.
  updateBtn_->addTarget(weakSelf, [weakSelf] {
    if (auto s = weakSelf.lock()) s->touchedTopBtn();
  }, ui::ControlEventTouchUpInside);

  comicUpdateTab_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  tablist::styleList(*comicUpdateTab_);
  comicUpdateTab_->setRowHeight(tablist::isPad() ? 75 : 55);
  // The aliasing form shares the view's ownership count while pointing at the interface, so no
  // second owner is created.
  comicUpdateTab_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, self.get()));
  comicUpdateTab_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
  addSubview(comicUpdateTab_);

  refreshHeaderView_ = TableRefreshHeaderView::initWithTableView(comicUpdateTab_);
  refreshHeaderView_->setTableDelegate(std::shared_ptr<TableRefeshDelegate>(self, self.get()));
  comicUpdateTab_->addSubview(refreshHeaderView_);

  introduceBgView_ = ui::View::make<ui::View>();
  introduceBgView_->setBackgroundColor(ui::Color::clearColor());
  introduceLabel_ = ui::View::make<ui::Label>();
  introduceLabel_->setText("☟向下拉动列表获取当日最新更新内容☟");
  introduceLabel_->setTextColor(ui::Color::rgb255(205, 3, 108));
  introduceLabel_->setBackgroundColor(ui::Color::white(1, 0.65));
  introduceLabel_->setCornerRadius(3);
  introduceLabel_->setTextAlignment(ui::TextAlignment::Center);
  introduceLabel_->setNumberOfLines(0);
  introduceBgView_->addSubview(introduceLabel_);

  // Comes last because layout() touches every part made above; it also installs introduceBgView_,
  // which is not added as a subview here. Without an app delegate the portrait layout is used.
  layout(app && app->isHorizontalScreen());
}

void ComicUpdateView::setVFrame() { layout(false); }
void ComicUpdateView::setHFrame() { layout(true); }

void ComicUpdateView::layout(bool landscape) {
  const bool pad = tablist::isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = tablist::layoutListChrome({bgView_, headerView_, titleLabel_, updateBtn_}, landscape);
  comicUpdateTab_->setFrame({0, header, w, h - (pad ? 105 : 99)});
  introduceBgView_->setFrame({0, 0, w, 20});
  introduceLabel_->setFrame({(w - 280) / 2, 0, 280, 20});
  introduceLabel_->setFont(ui::Font::systemFont(pad ? 14 : 12));
  comicUpdateTab_->setTableHeaderView(introduceBgView_);
}

// ---- showing and fetching ------------------------------------------------------------------

bool ComicUpdateView::needUpdateForNewDay() {
  return FileManager::isNewDayForShowDate(FileManager::sharedFileManager()->getUpdateUpdateDate(),
                                          foundation::Date::now());
}

void ComicUpdateView::firstGetUpdateData() {
  // Two cases fall through to the fetch at the end: a new day, and a cache for today that does not
  // load as a dictionary.
  if (!needUpdateForNewDay()) {
    Value cached = FileManager::sharedFileManager()->getUpdateDataFromeFile();
    if (cached.isDictionary()) {
      updateDatas_ = std::move(cached);
      if (updateDatas_.has("showDate")) {
        refreshTime_ = "更新于:" + updateDatas_.get("showDate").stringValue();
        refreshHeaderView_->finishRefresh();
      }
      // Needs updateDatas_ in place, since the footer's title is derived from its "lastUpdateUrl".
      loadMoreButton(true);
      comicUpdateTab_->reloadData();
      if (auto app = AppDelegate::shared())
        app->showGuideWithMsg("向下滑动列表可获取最新更新噢!", "ComicUpdateViewGuideTimes", 3, 3.5f,
                              shared_from_this());
      return;
    }
  }
  getDataOfUpdate();
}

void ComicUpdateView::getDataOfUpdate() {
  tablist::addBusyBox(*this, "正在更新...");
  getUpdateData(todayAddress(), "1");
}

// The same request as getDataOfUpdate() but without the busy box; the header learns of the end
// through finishRefresh(), on success and on failure.
void ComicUpdateView::doRefresh() { getUpdateData(todayAddress(), "1"); }

void ComicUpdateView::getUpdateData(const std::string& url, const std::string& isNewData) {
  auto self = std::static_pointer_cast<ComicUpdateView>(shared_from_this());
  std::weak_ptr<ComicUpdateView> weakSelf = self;
  const void* key = static_cast<const void*>(this);
  // Registered before the request starts, as the reply comes on another thread and could otherwise
  // be posted with nobody listening. The URL in the name keeps replies for different days apart.
  NotificationCenter::defaultCenter().addObserver(
      self, "getComicUpdateData:" + url,
      [weakSelf, key](const Notification& n) { notification_getUpdateData(weakSelf, key, n); });
  GrabbleData::sharedGrabbleData()->getDataOfComicUpdate(url, isNewData, key);
}

void ComicUpdateView::notification_getUpdateData(const std::weak_ptr<ComicUpdateView>& view, const void* key,
                                                 const Notification& n) {
  // Passed over by a newer request of this list, which answers instead.
  if (GrabbleData::isCancelledReply(n)) return;
  // Must stay below the cancelled check: a repeated request for the same URL uses the same name
  // and key, so removing on the cancelled reply would take away the newer request's registration.
  NotificationCenter::defaultCenter().removeObserver(key, n.name);
  Value info = Value::dict({{"isNew", n.userInfo.get("isNew")}});
  if (!n.object.isNil()) info.set("data", n.object);
  foundation::RunLoop::main().performOnMain(
      [view, info] {
        // If the view has gone by now, lock() gives null and the reply is dropped.
        if (auto self = view.lock()) self->treatUpdateData(info);
      },
      true);
}

// Clears all spinners, not just one, because each accepted footer tap adds another.
void ComicUpdateView::removeFooterSpinners() {
  if (auto footer = comicUpdateTab_->tableFooterView())
    for (auto& spinner : footer->descendantsOfKind<ui::ActivityIndicator>()) {
      spinner->stopAnimating();
      spinner->removeFromSuperview();
    }
}

void ComicUpdateView::treatUpdateData(const Value& info) {
  // Both cleanups precede the nil check so that a failed fetch also ends its busy signs.
  tablist::removeMessageViews(*this);
  removeFooterSpinners();
  const Value& data = info.get("data");
  // On failure the record, the saved file and the rows stay as they were.
  if (data.isNil()) {
    refreshHeaderView_->finishRefresh();
    return;
  }
  if (info.get("isNew").stringValue() == "1") {
    updateDatas_ = data;
    finishedRefreshOffHeaderDrag(foundation::Date::now());
  } else {
    for (const char* key : kListKeys) {
      const Value& more = data.get(key);
      if (!isNonEmptyArray(more)) continue;
      if (updateDatas_.get(key).isArray()) {
        // The array is copied out, extended and put back under its key. With 20 names held and 15
        // fetched, the new comics become rows 20 to 34, below the ones shown.
        Value merged = updateDatas_.get(key);
        for (const auto& item : more.array()) merged.append(item);
        updateDatas_.set(key, std::move(merged));
      } else {
        updateDatas_.set(key, more);
      }
    }
    // The next page back is the day before the one just appended.
    const Value& earlier = data.get("lastUpdateUrl");
    if (isNonEmptyArray(earlier)) updateDatas_.set("lastUpdateUrl", earlier);
  }
  FileManager::sharedFileManager()->saveInFileWithUpdateData(updateDatas_);
  // Follows the merge so that the title names the day the next tap will fetch.
  loadMoreButton(true);
  comicUpdateTab_->reloadData();
}

void ComicUpdateView::finishedRefreshOffHeaderDrag(foundation::Date date) {
  // Set before finishRefresh(), so getRefreshDate() already answers with the new time if the
  // header asks during that call.
  refreshTime_ = "更新于:" + foundation::formatDate(date, kShowDateFormat);
  refreshHeaderView_->finishRefresh();
}

// ---- the footer: paging back one day -------------------------------------------------------

std::string ComicUpdateView::footerTitle(const Value& lastUpdateUrl) {
  const std::string plain = "点击显示前一天";
  if (!isNonEmptyArray(lastUpdateUrl)) return plain;
  // "list/12/0307.html" splits into three pieces, and "0307.html" into "0307" and "html", giving
  // "点击显示前一天 (0307)". A path with another slash, or a file name with a second dot, gets the plain
  // title.
  const auto parts = split(lastUpdateUrl.at(0).stringValue(), '/');
  if (parts.size() != 3) return plain;
  const auto name = split(parts[2], '.');
  if (name.size() != 2) return plain;
  return plain + " (" + name[0] + ")";
}

// Null when there is no footer or it is not a button; loadMoreButton() then makes one.
std::shared_ptr<ui::Button> ComicUpdateView::footerButton() const {
  return std::dynamic_pointer_cast<ui::Button>(comicUpdateTab_->tableFooterView());
}

void ComicUpdateView::loadMoreButton(bool show) {
  if (!show) {
    comicUpdateTab_->setTableFooterView(nullptr);
    return;
  }
  auto footer = footerButton();
  if (!footer) {
    // Made once and kept: later calls only change the title, and the width stays the table's width
    // at this moment.
    footer = ui::View::make<ui::Button>(
        ui::Rect{0, 0, comicUpdateTab_->frame().width(), tablist::isPad() ? 60.0 : 40.0}, ui::ButtonType::Custom);
    footer->setBackgroundColor(ui::Color::white(1, 0.65));
    footer->titleLabel()->setFont(ui::Font::systemFont(14));
    footer->setTitleColor(ui::Color::redColor(), ui::ControlStateNormal);
    footer->setTitleColor(ui::Color::whiteColor(), ui::ControlStateHighlighted);
    footer->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    std::weak_ptr<ComicUpdateView> weakSelf = std::static_pointer_cast<ComicUpdateView>(shared_from_this());
    // The button holds this action, so capturing itself strongly would keep it alive for good.
    std::weak_ptr<ui::Button> weakFooter = footer;
    footer->addTarget(weakSelf, [weakSelf, weakFooter] {
      auto self = weakSelf.lock();
      auto button = weakFooter.lock();
      if (self && button) self->getLastUpdateData(*button);
    }, ui::ControlEventTouchUpInside);
    comicUpdateTab_->setTableFooterView(footer);
  }
  footer->setTitle(footerTitle(updateDatas_.get("lastUpdateUrl")), ui::ControlStateNormal);
  removeFooterSpinners();
}

void ComicUpdateView::getLastUpdateData(ui::Button& sender) {
  if (updateDatas_.isNil()) return;
  const Value& earlier = updateDatas_.get("lastUpdateUrl");
  // Without an earlier link the tap does nothing: no request and no spinner.
  if (!isNonEmptyArray(earlier)) return;
  const std::string path = earlier.at(0).stringValue();
  if (path.empty()) return;
  getUpdateData(tablist::siteRoot() + path, "0");
  // Adding the spinner after the request is in time: the reply is handled on the main thread,
  // which is busy here until this method returns.
  auto spinner = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  spinner->setBackgroundColor(ui::Color::rgb255(200, 88, 100));
  spinner->setFrame(tablist::isPad() ? ui::Rect{718, 20, 20, 20} : ui::Rect{270, 10, 20, 20});
  sender.addSubview(spinner);
  spinner->startAnimating();
}

void ComicUpdateView::touchedTopBtn() {
  if (auto d = delegate()) d->comicUpdateViewTouchTopBtn();
}

// Drops the reference that didSelectRowAtIndexPath() stored in the app delegate.
void ComicUpdateView::detailViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setDetailViewController(nullptr);
}

// ---- list ----------------------------------------------------------------------------------

int ComicUpdateView::numberOfRowsInSection(ui::TableView&, int) {
  // The names alone decide the row count; the other arrays are looked up by the same index.
  const Value& names = updateDatas_.get("ComicName");
  return names.isArray() ? static_cast<int>(names.count()) : 0;
}

// Has to agree with the row height set in build() and with the frames in cellForRowAtIndexPath().
double ComicUpdateView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return tablist::isPad() ? 75 : 55;
}

std::shared_ptr<ui::TableViewCell> ComicUpdateView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) {
  // The identifier comes from section and row, so a dequeued cell was made for this same position.
  const std::string identifier = tablist::rowIdentifier(indexPath.section, indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = tablist::makeRowCell(identifier, kCoverFrameTag, kCoverPictureTag);
    auto name = ui::View::make<ui::Label>();
    name->setTag(kNameLabelTag);
    name->setTextAlignment(ui::TextAlignment::Left);
    name->setTextColor(ui::Color::blackColor());
    name->setFont(ui::Font::systemFont(14));
    name->setBackgroundColor(ui::Color::clearColor());
    cell->contentView()->addSubview(name);
  }
  // New and reused cells both pass through here; the parts are found by tag, so the tags must
  // match those given at creation.
  auto content = cell->contentView();
  auto frame = content->viewWithTag(kCoverFrameTag);
  auto picture = std::dynamic_pointer_cast<ui::ImageView>(content->viewWithTag(kCoverPictureTag));
  auto name = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(kNameLabelTag));
  const bool pad = tablist::isPad();
  // The cover fills the row with 2.5 to spare above and below: 70 + 5 = 75 on the pad, 50 + 5 = 55
  // otherwise.
  frame->setFrame(pad ? ui::Rect{55, 2.5, 70, 70} : ui::Rect{18, 2.5, 50, 50});
  picture->setFrame(frame->bounds());
  // Starts 20 right of the cover (55 + 70 + 20 = 145, 18 + 50 + 20 = 88) and is centred in the
  // row: 25 + 25 + 25 = 75, 15 + 25 + 15 = 55.
  name->setFrame(pad ? ui::Rect{145, 25, 598, 25} : ui::Rect{88, 15, 217, 25});

  const auto row = static_cast<std::size_t>(indexPath.row);
  const Value& cover = tablist::element(updateDatas_, "ComicImg", row);
  if (!cover.isNil()) tablist::showCover(picture, tablist::siteRoot() + cover.stringValue());
  name->setText(tablist::rowName(updateDatas_, row));
  return cell;
}

void ComicUpdateView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  auto detail = std::make_shared<DetailViewController>();
  auto self = std::static_pointer_cast<ComicUpdateView>(shared_from_this());
  // Makes the detail screen's back button reach detailViewControllerDidEnterBackButton(). It is
  // set before loading starts.
  detail->setDelegate(std::shared_ptr<DetailViewControllerDelegate>(self, self.get()));
  detail->getDetailData(tablist::element(updateDatas_, "ComicDetailHtml", row).stringValue(),
                        tablist::element(updateDatas_, "ComicImg", row).stringValue());
  detail->setHidesBottomBarWhenPushed(true);
  if (auto app = AppDelegate::shared()) app->setDetailViewController(detail);
  if (auto d = delegate()) d->comicUpdateView(*this, detail);
}

// ---- pull to refresh -----------------------------------------------------------------------

// The list reports scrolling from its first layout on, before the header joins it.
void ComicUpdateView::scrollViewWillBeginDragging(ui::ScrollView&) {
  if (refreshHeaderView_) refreshHeaderView_->tableBeginDragging();
}
void ComicUpdateView::scrollViewDidScroll(ui::ScrollView&) {
  if (refreshHeaderView_) refreshHeaderView_->tableDidScrolling();
}
// The deceleration flag is not passed on: the header hears of the release the same way whether or
// not the list coasts on.
void ComicUpdateView::scrollViewDidEndDragging(ui::ScrollView&, bool) {
  if (refreshHeaderView_) refreshHeaderView_->tableEndDragging();
}
