#pragma once
// The daily-update list of the "排名更新" tab, the one it shows first: the
// comics the site's update page lists for the current day, with cover and
// name. The list is kept in a daily cache (comicUpdateData.plist), is
// refreshed by pulling it down, and pages back one day per tap of its
// footer button, appending that day's comics below the ones shown (and
// saving the whole record again). A row tap opens the comic's detail screen,
// which the tab's screen pushes; the header button "排行榜" asks the tab to
// flip to the ranking list.
//
// A plain view, not a screen: made once by the tab's screen with
// initWithFrame() and kept for the run.
//
// Threading: main thread, except the reply handler, which runs on the
// scraping engine's worker thread, drops its registration there and hands
// the reply to the main thread, waiting until it is taken. The view is
// locked (kept alive) only on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/TableRefreshHeaderView.h"

class ComicUpdateView;

// The tab's screen: flips the tab and pushes the detail screens.
class ComicUpdateViewDelegate {
 public:
  virtual ~ComicUpdateViewDelegate() = default;
  virtual void comicUpdateViewTouchTopBtn() = 0;
  virtual void comicUpdateView(ComicUpdateView& comicUpdateView,
                               std::shared_ptr<DetailViewController> pushDetailController) = 0;
};

class ComicUpdateView : public ui::View,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public DetailViewControllerDelegate,
                        public TableRefeshDelegate {
 public:
  explicit ComicUpdateView(ui::Rect frame);
  static std::shared_ptr<ComicUpdateView> initWithFrame(ui::Rect frame);
  ~ComicUpdateView() override;

  // Shows today's cached list, or fetches today's page with the busy box
  // (an earlier day's cache is not shown meanwhile).
  void firstGetUpdateData();
  // True unless the cache exists and was saved on today's month and day.
  bool needUpdateForNewDay();
  void getDataOfUpdate();
  // isNewData "1": the reply replaces the list; "0": it is appended.
  void getUpdateData(const std::string& url, const std::string& isNewData);
  // The reply handler, on the engine's worker thread: view is locked only on
  // the main thread; key is the view's registration identity.
  static void notification_getUpdateData(const std::weak_ptr<ComicUpdateView>& view, const void* key,
                                         const foundation::Notification& n);
  // {"isNew": "1" or "0", "data": the list, absent when the fetch failed}.
  void treatUpdateData(const foundation::Value& info);
  void finishedRefreshOffHeaderDrag(foundation::Date date);
  // true: the footer button exists and is titled after "lastUpdateUrl";
  // false removes it.
  void loadMoreButton(bool show);
  void getLastUpdateData(ui::Button& sender);
  void touchedTopBtn();

  // The footer's title for a "lastUpdateUrl" value: "点击显示前一天 (label)"
  // when its first element is "a/b/label.ext", else "点击显示前一天".
  static std::string footerTitle(const foundation::Value& lastUpdateUrl);

  // Layout for portrait and landscape; both set the list's header strip.
  void setVFrame();
  void setHFrame();

  // TableRefeshDelegate
  std::optional<std::string> getRefreshDate() override { return refreshTime_; }
  void doRefresh() override;

  // DetailViewControllerDelegate
  void detailViewControllerDidEnterBackButton() override;

  // Table data source and delegate (the scroll calls go to the header).
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

  std::shared_ptr<ui::ImageView> bgView() const { return bgView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Button> updateBtn() const { return updateBtn_; }
  std::shared_ptr<ui::TableView> comicUpdateTab() const { return comicUpdateTab_; }
  std::shared_ptr<TableRefreshHeaderView> refreshHeaderView() const { return refreshHeaderView_; }
  std::shared_ptr<ui::View> introduceBgView() const { return introduceBgView_; }
  std::shared_ptr<ui::Label> introduceLabel() const { return introduceLabel_; }
  // The footer button, or null before data was shown.
  std::shared_ptr<ui::Button> footerButton() const;

  const foundation::Value& updateDatas() const { return updateDatas_; }
  void setUpdateDatas(foundation::Value updateDatas) { updateDatas_ = std::move(updateDatas); }
  const std::optional<std::string>& refreshTime() const { return refreshTime_; }
  std::shared_ptr<ComicUpdateViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ComicUpdateViewDelegate> delegate) { delegate_ = std::move(delegate); }

  static constexpr int kCoverFrameTag = 101;
  static constexpr int kCoverPictureTag = 102;
  static constexpr int kNameLabelTag = 103;

 private:
  void build();
  void layout(bool landscape);
  void removeFooterSpinners();

  foundation::Value updateDatas_;
  std::optional<std::string> refreshTime_;
  std::weak_ptr<ComicUpdateViewDelegate> delegate_;
  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> updateBtn_;
  std::shared_ptr<ui::TableView> comicUpdateTab_;
  std::shared_ptr<TableRefreshHeaderView> refreshHeaderView_;
  std::shared_ptr<ui::View> introduceBgView_;
  std::shared_ptr<ui::Label> introduceLabel_;
};
