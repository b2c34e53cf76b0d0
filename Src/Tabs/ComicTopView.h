#pragma once
// The ranking list of the "排名更新" tab: the site's ranking page as numbered
// rows with cover and name, kept in a daily cache (comicTopData.plist) so the
// page is fetched at most once per calendar day. A row tap opens the comic's
// detail screen, which the tab's screen pushes; the header button "最近更新"
// asks the tab to flip back to the daily-update list.
//
// A plain view, not a screen: made once by the tab's screen with
// initWithFrame() and kept for the run.
//
// Threading: main thread, except the reply handler, which runs on the
// scraping engine's worker thread, drops its registration there and hands
// the reply to the main thread, waiting until it is taken. The view is
// locked (kept alive) only on the main thread, so it is never released on
// the worker.

#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Src/Detail/DetailViewController.h"

class ComicTopView;

// The tab's screen: flips the tab and pushes the detail screens.
class ComicTopViewDelegate {
 public:
  virtual ~ComicTopViewDelegate() = default;
  virtual void comicTopViewTouchUpdateBtn() = 0;
  virtual void comicTopView(ComicTopView& comicTopView, std::shared_ptr<DetailViewController> pushDetailController) = 0;
};

class ComicTopView : public ui::View,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public DetailViewControllerDelegate {
 public:
  explicit ComicTopView(ui::Rect frame);
  // Builds the view and its parts; the refresh line reads "上次没有更新".
  static std::shared_ptr<ComicTopView> initWithFrame(ui::Rect frame);
  ~ComicTopView() override;

  // Shows today's cached ranking, or fetches the page on a new day or
  // without a cache (the list keeps what it held meanwhile).
  void getTopData();
  // True unless the cache exists and was saved on today's month and day.
  bool needUpdateForNewDay();
  // Busy box, registration for "getComicTopData:", and the request.
  void getDataOfTop();
  // The reply handler, on the engine's worker thread: view is locked only on
  // the main thread; key is the view's registration identity.
  static void notification_getTopData(const std::weak_ptr<ComicTopView>& view, const void* key,
                                      const foundation::Notification& n);
  // A fetched ranking or nil (the fetch failed: nothing changes).
  void treatTopData(const foundation::Value& data);
  // The refresh line with the current local time.
  void finishedRefreshAndSetLabel();
  void touchedUpdateBtn();

  // Layout for portrait and landscape; the list is not reloaded.
  void setVFrame();
  void setHFrame();

  std::shared_ptr<ui::ImageView> bgView() const { return bgView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Button> updateBtn() const { return updateBtn_; }
  std::shared_ptr<ui::TableView> comicTopTab() const { return comicTopTab_; }
  std::shared_ptr<ui::Label> refreshLabel() const { return refreshLabel_; }

  const foundation::Value& topDatas() const { return topDatas_; }
  void setTopDatas(foundation::Value topDatas) { topDatas_ = std::move(topDatas); }
  std::shared_ptr<ComicTopViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ComicTopViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // DetailViewControllerDelegate
  void detailViewControllerDidEnterBackButton() override;

  // Table data source and delegate.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  // Tags of a row's parts.
  static constexpr int kRankLabelTag = 101;
  static constexpr int kCoverFrameTag = 102;
  static constexpr int kCoverPictureTag = 103;
  static constexpr int kNameLabelTag = 104;

 private:
  void build();
  void layout(bool landscape);

  foundation::Value topDatas_;
  std::weak_ptr<ComicTopViewDelegate> delegate_;
  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> updateBtn_;
  std::shared_ptr<ui::TableView> comicTopTab_;
  std::shared_ptr<ui::Label> refreshLabel_;
};
