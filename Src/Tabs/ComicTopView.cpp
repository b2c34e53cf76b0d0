#include "Src/Tabs/ComicTopView.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/Image.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/MyColor.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Site/FileManager.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/TabListParts.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::Value;

namespace {

// The name under which the observer is registered; the reply has to be posted under the same name
// to be received.
constexpr const char* kTopReply = "getComicTopData:";
constexpr const char* kShowDateFormat = "MM-dd HH:mm:ss";

// Shared by the stored and the fresh ranking, so the label reads the same way whichever path
// filled the list.
std::string refreshText(const std::string& date) { return "更新于:" + date + "(每天自动更新)"; }

}  // namespace

ComicTopView::ComicTopView(ui::Rect frame) : ui::View(frame) {}

// build() calls shared_from_this(), which works only once a shared pointer owns the view, so it
// cannot run inside the constructor.
std::shared_ptr<ComicTopView> ComicTopView::initWithFrame(ui::Rect frame) {
  auto view = ui::View::make<ComicTopView>(frame);
  view->build();
  return view;
}

// Observers are registered under this object's address. Removing them here keeps a request that is
// still open from leaving an entry behind for a view that no longer exists.
ComicTopView::~ComicTopView() { NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this)); }

void ComicTopView::build() {
  auto app = AppDelegate::shared();
  auto chrome = tablist::addListChrome(*this, "排行榜", "最近更新");
  bgView_ = chrome.bgView;
  headerView_ = chrome.headerView;
  titleLabel_ = chrome.titleLabel;
  updateBtn_ = chrome.switchButton;
  // The view owns the button and the button keeps the closure, so the closure holds the view
  // weakly to avoid an ownership circle.
  std::weak_ptr<ComicTopView> weakSelf = std::static_pointer_cast<ComicTopView>(shared_from_this());
  updateBtn_->addTarget(weakSelf, [weakSelf] {
    if (auto self = weakSelf.lock()) self->touchedUpdateBtn();
  }, ui::ControlEventTouchUpInside);

  comicTopTab_ = ui::View::make<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
  tablist::styleList(*comicTopTab_);
  comicTopTab_->setRowHeight(tablist::isPad() ? 75 : 60);
  auto self = std::static_pointer_cast<ComicTopView>(shared_from_this());
  comicTopTab_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, self.get()));
  comicTopTab_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
  addSubview(comicTopTab_);

  // Inside the list's content just above the first row: it shows when the
  // list is pulled down.
  refreshLabel_ = ui::View::make<ui::Label>();
  // The label's bottom edge lies at -18 + 18 = 0, the top of the list's content. Its left edge
  // centres it on a width of 320 on a phone (35 + 250 + 35) and of 768 on a pad (259 + 250 + 259).
  refreshLabel_->setFrame(tablist::isPad() ? ui::Rect{259, -18, 250, 18} : ui::Rect{35, -18, 250, 18});
  refreshLabel_->setFont(ui::Font::systemFont(14));
  refreshLabel_->setTextColor(MyColor::colorWithHexString("#646464"));
  refreshLabel_->setBackgroundColor(ui::Color::clearColor());
  refreshLabel_->setTextAlignment(ui::TextAlignment::Center);
  refreshLabel_->setText("上次没有更新");
  comicTopTab_->addSubview(refreshLabel_);

  // Comes last because layout() places the header parts and the table, which must all exist.
  // Without an application delegate the portrait layout is used.
  layout(app && app->isHorizontalScreen());
}

void ComicTopView::setVFrame() { layout(false); }
void ComicTopView::setHFrame() { layout(true); }

void ComicTopView::layout(bool landscape) {
  const bool pad = tablist::isPad();
  const ui::Size s = screenSize(landscape);
  const double w = s.width, h = s.height;
  const double header = tablist::layoutListChrome({bgView_, headerView_, titleLabel_, updateBtn_}, landscape);
  comicTopTab_->setFrame({0, header, w, h - (pad ? 100 : 94)});
}

// ---- data --------------------------------------------------------------------------------

bool ComicTopView::needUpdateForNewDay() {
  return FileManager::isNewDayForShowDate(FileManager::sharedFileManager()->getTopUpdateDate(),
                                          foundation::Date::now());
}

// The file is tried only when its date is still of the current day. If it then gives no data, the
// method falls through to a request, so an empty store does not leave the list blank for the day.
void ComicTopView::getTopData() {
  if (!needUpdateForNewDay()) {
    topDatas_ = FileManager::sharedFileManager()->getTopDataFromeFile();
    if (topDatas_) {
      refreshLabel_->setText(refreshText(topDatas_.get("showDate").stringValue()));
      comicTopTab_->reloadData();
      return;
    }
  }
  getDataOfTop();
}

void ComicTopView::getDataOfTop() {
  tablist::addBusyBox(*this, "正在更新...");
  auto self = std::static_pointer_cast<ComicTopView>(shared_from_this());
  std::weak_ptr<ComicTopView> weakSelf = self;
  // The view's address serves as the identity of the request: it is given to the request here and
  // is used again to remove the observer. It is only compared, not followed.
  const void* key = static_cast<const void*>(this);
  // The observer is registered before the request starts, so that even a very quick reply finds
  // it.
  NotificationCenter::defaultCenter().addObserver(
      self, kTopReply, [weakSelf, key](const Notification& n) { notification_getTopData(weakSelf, key, n); });
  GrabbleData::sharedGrabbleData()->getDataOfComicTop(key);
}

// Static, with a weak pointer to the view, so that a reply can be handled after the view has gone:
// the observer is still removed by key, and the data is dropped when the lock fails.
void ComicTopView::notification_getTopData(const std::weak_ptr<ComicTopView>& view, const void* key,
                                           const Notification& n) {
  // Passed over by a newer request of this list, which answers instead.
  if (GrabbleData::isCancelledReply(n)) return;
  NotificationCenter::defaultCenter().removeObserver(key, n.name);
  // The data is copied out of the notification, because the closure below may run after the
  // notification has ended.
  const Value data = n.object;
  foundation::RunLoop::main().performOnMain(
      [view, data] {
        if (auto self = view.lock()) self->treatTopData(data);
      },
      true);
}

// The busy box goes first, so it disappears on failure as well. Nil data then ends the method, and
// the ranking shown before, the label and the file stay as they were.
void ComicTopView::treatTopData(const Value& data) {
  tablist::removeMessageViews(*this);
  if (data.isNil()) return;
  topDatas_ = data;
  finishedRefreshAndSetLabel();
  FileManager::sharedFileManager()->saveInFileWithTopData(topDatas_);
  comicTopTab_->reloadData();
}

// Uses the present time, not a date from the reply, so it belongs right after new data has
// arrived; getTopData() shows the stored "showDate" instead.
void ComicTopView::finishedRefreshAndSetLabel() {
  refreshLabel_->setText(refreshText(foundation::formatDate(foundation::Date::now(), kShowDateFormat)));
}

void ComicTopView::touchedUpdateBtn() {
  if (auto d = delegate()) d->comicTopViewTouchUpdateBtn();
}

void ComicTopView::detailViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setDetailViewController(nullptr);
}

// ---- list --------------------------------------------------------------------------------

int ComicTopView::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(topDatas_.get("ComicName").isArray() ? topDatas_.get("ComicName").count() : 0);
}

double ComicTopView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return tablist::isPad() ? 75 : 60;
}

std::shared_ptr<ui::TableViewCell> ComicTopView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
  // The identifier is made from section and row, and the labels are created only for a new cell; a
  // reused one already has them and they are found by tag below.
  const std::string identifier = tablist::rowIdentifier(indexPath.section, indexPath.row);
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = tablist::makeRowCell(identifier, kCoverFrameTag, kCoverPictureTag);
    auto rank = ui::View::make<ui::Label>();
    rank->setTag(kRankLabelTag);
    rank->setTextAlignment(ui::TextAlignment::Center);
    rank->setFont(ui::Font::systemFont(14));
    rank->setTextColor(ui::Color::rgb255(200, 88, 100));
    rank->setBackgroundColor(ui::Color::clearColor());
    cell->contentView()->addSubview(rank);
    auto name = ui::View::make<ui::Label>();
    name->setTag(kNameLabelTag);
    name->setTextAlignment(ui::TextAlignment::Left);
    name->setTextColor(ui::Color::blackColor());
    name->setFont(ui::Font::systemFont(14));
    name->setBackgroundColor(ui::Color::clearColor());
    cell->contentView()->addSubview(name);
  }
  auto content = cell->contentView();
  auto rank = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(kRankLabelTag));
  auto frame = content->viewWithTag(kCoverFrameTag);
  auto picture = std::dynamic_pointer_cast<ui::ImageView>(content->viewWithTag(kCoverPictureTag));
  auto name = std::dynamic_pointer_cast<ui::Label>(content->viewWithTag(kNameLabelTag));
  const bool pad = tablist::isPad();
  rank->setFrame(pad ? ui::Rect{52, 25, 30, 25} : ui::Rect{13, 17, 30, 25});
  // The cover leaves an equal margin of 2.5 above and below: 2.5 + 55 + 2.5 fills the 60 high
  // phone row, 2.5 + 70 + 2.5 the 75 high pad row.
  frame->setFrame(pad ? ui::Rect{84.5, 2.5, 70, 70} : ui::Rect{45.5, 2.5, 55, 55});
  picture->setFrame(frame->bounds());
  name->setFrame(pad ? ui::Rect{164.5, 25, 578.5, 25} : ui::Rect{110.5, 17, 194.5, 25});
  if (topDatas_.isNil()) return cell;

  const auto row = static_cast<std::size_t>(indexPath.row);
  const Value& cover = tablist::element(topDatas_, "ComicImg", row);
  if (!cover.isNil()) tablist::showCover(picture, tablist::siteRoot() + cover.stringValue());
  name->setText(tablist::rowName(topDatas_, row));
  // Rows count from 0 and ranks from 1, so the first row shows "1".
  rank->setText(std::to_string(indexPath.row + 1));
  return cell;
}

// Prepares the detail screen completely, with delegate, data request and registration at the
// application delegate, and only then hands it to this view's own delegate. This view does not
// present the screen itself, so without a delegate none is shown from here.
void ComicTopView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  auto app = AppDelegate::shared();
  const auto row = static_cast<std::size_t>(indexPath.row);
  auto detail = std::make_shared<DetailViewController>();
  auto self = std::static_pointer_cast<ComicTopView>(shared_from_this());
  detail->setDelegate(std::shared_ptr<DetailViewControllerDelegate>(self, self.get()));
  detail->getDetailData(tablist::element(topDatas_, "ComicDetailHtml", row).stringValue(),
                        tablist::element(topDatas_, "ComicImg", row).stringValue());
  detail->setHidesBottomBarWhenPushed(true);
  if (app) app->setDetailViewController(detail);
  if (auto d = delegate()) d->comicTopView(*this, detail);
}
