#pragma once
// The screen of one comic: title, info line, chapter list with each
// chapter's download state, the download/stop/delete/select-all buttons,
// the last-read jump, the collection button and a pull-to-refresh header.
//
// An opener makes it with std::make_shared<DetailViewController>(), sets its
// delegate, hands it the book path and the cover path (getDetailData, or
// setTheUrl + setImgUrl followed by getDetailData), registers it with the
// application delegate and pushes it.
//
// Threads: views and almost every field belong to the main thread. The
// download button starts a background thread per press; those threads hold
// the screen while they run, read theUrl, detailDatas and the two count maps
// through dataMutex_ (the main thread takes it to replace them), take ids
// from the atomic processId and share chapterDicOfGetedUrl under its own
// mutex. Their calls into the download queue and the application delegate's
// relays are carried to the main thread, waiting. The page replies arrive on
// the data services' worker and are carried to the main thread, waiting; a
// released screen's registrations are removed, so a late reply is dropped.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TableView.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Detail/BriefView.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Shell/TableRefreshHeaderView.h"

class AppDelegate;

// Told by the detail screen after it has popped itself; the opener clears the
// application delegate's detailViewController.
class DetailViewControllerDelegate {
 public:
  virtual ~DetailViewControllerDelegate() = default;
  virtual void detailViewControllerDidEnterBackButton() = 0;
};

class DetailViewController : public ui::ViewController,
                             public RotatableScreen,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::AlertViewDelegate,
                             public ui::ActionSheetDelegate,
                             public ui::AnimationDelegate,
                             public ContentViewControllerDelegate,
                             public TableRefeshDelegate,
                             public BriefViewDelegate {
 public:
  // Tags of the chapter rows' subviews.
  static constexpr int kBriefLabelTag = 90001;
  static constexpr int kIconTag = 10000;
  static constexpr int kTitleTag = 10001;
  static constexpr int kCheckImageTag = 10002;
  static constexpr int kStatusTag = 10003;

  DetailViewController();
  ~DetailViewController() override;

  void setDelegate(std::weak_ptr<DetailViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::weak_ptr<DetailViewControllerDelegate> delegate() const { return delegate_; }

  // ---- opening, cached detail and refresh ----
  // The opening entry: shows the cached detail of the book at once and
  // fetches the page when there is none or it is from another day.
  void getDetailData(const std::string& theUrl, const std::string& imgUrl);
  void setTheUrl(const std::string& path);
  void setImgUrl(const std::string& path) { imgUrl_ = path; }
  std::string theUrl() const;
  const std::string& imgUrl() const { return imgUrl_; }
  bool needUpdateForNewDay();
  void getDataOfDetail();
  void notification_getDetailData(const foundation::Notification& n);
  void treatDetailData(const foundation::Value& record);
  static bool isCorrectDataWithDic(const foundation::Value& dic);
  void updateView();
  void finishedRefreshOffHeaderDrag(foundation::Date date);
  void saveCurrentDetailUrl();
  // The info line built from a record ("☟向下拉动列表获取更新☟作者: ...").
  static std::string introduceLineFor(const foundation::Value& record);

  // YES while this screen is the one on top; read from the download queue's
  // worker through the application delegate.
  bool isInDetailView() const { return isInDetailView_.load(); }

  const foundation::Value& detailDatas() const { return detailDatas_; }
  const std::string& nameLabelText() const { return nameLabelText_; }
  const std::string& introduceLabelText() const { return introduceLabelText_; }
  const std::string& refreshTime() const { return refreshTime_; }
  bool isHeadRefresh() const { return isHeadRefresh_; }
  foundation::Value downloadCountDic() const;
  void setDownloadCountDic(foundation::Value v);
  foundation::Value imgCountDic() const;
  void setImgCountDic(foundation::Value v);
  int processId() const { return processId_.load(); }
  void setProcessId(int id) { processId_.store(id); }
  std::map<std::string, std::string> chapterDicOfGetedUrl() const;
  void setChapterDicOfGetedUrl(std::map<std::string, std::string> m);
  const std::vector<int>& selectIndexArray() const { return selectIndexArray_; }

  // ---- downloads ----
  bool iswaitDownloadOfBook();
  bool isWaitDownloadChapter(const std::string& title);
  int getAllImgCountOfChapter(const std::string& title) const;
  int getDownloadedImgCountOfChapter(const std::string& title) const;
  bool isDownloadedChapter(const std::string& title) const;
  void touchDownloadBtn();
  void autoAddToCollectionWithDic();
  // The body of one download thread, given the application delegate and the
  // selection of its press (both taken on the main thread).
  void threadDownloadImg(const std::shared_ptr<AppDelegate>& app, const std::vector<int>& selection);
  void getComicUrls(const std::string& path, const std::string& withChapterName, const std::string& andPid);
  void notification_getComicUrlsData(const foundation::Notification& n);
  void treatComicUrlsData(const foundation::Value& result);
  // How the download threads wait. By default they follow the main run
  // loop's clock: real seconds, or virtual ones under a test's clock.
  static void sleepInDownloadThread(double seconds);
  // Download threads still running in the process.
  static int runningDownloadThreads();

  // ---- chapter rows, selection, stop and delete ----
  void touchCheckBtn(const std::shared_ptr<ui::Button>& button);
  void touchAllSelectBtn(const std::shared_ptr<ui::Button>& sender);
  void touchDeleteBtn();
  void toucDownloadCancelBtn();
  void stopDownloadChoose();
  void updateListView(const std::string& bookUrl);
  void updateWaitDownloadShow(const std::string& bookUrl);
  void updateDownloadingShow(const std::string& bookUrl);
  void moveToDownloadingCell();

  // ---- reader hand-off, last read, collection and navigation ----
  void InContentViewWithIndex(int chapterIndex, int comicIndex);
  void touchLastReadBtn();
  void addToCollection();
  void touchBackBtn();
  void downloadPicture(const std::string& coverPath);

  // ---- views and layout ----
  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Button> collectionBtn() const { return collectionBtn_; }
  std::shared_ptr<ui::Button> lastReadBut() const { return lastReadBut_; }
  std::shared_ptr<ui::Button> backBtn() const { return backBtn_; }
  std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
  std::shared_ptr<ui::Button> downloadBtn() const { return downloadBtn_; }
  std::shared_ptr<ui::Button> downloadcancelBtn() const { return downloadcancelBtn_; }
  std::shared_ptr<ui::Button> deleteBtn() const { return deleteBtn_; }
  std::shared_ptr<ui::Button> allSelectBtn() const { return allSelectBtn_; }
  std::shared_ptr<ui::TableView> chapterTabView() const { return chapterTabView_; }
  std::shared_ptr<ui::View> introduceLabelBgView() const { return introduceLabelBgView_; }
  std::shared_ptr<ui::Label> introduceLabel() const { return introduceLabel_; }
  std::shared_ptr<TableRefreshHeaderView> refreshHeaderView() const { return refreshHeaderView_; }
  std::shared_ptr<BriefView> briefView() const { return briefView_; }

  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

  // Table.
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

  // The delete confirmation and the stop menu.
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
  void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

  // The end of the brief overlay's fade-out.
  void animationDidStop(const std::string& name, bool finished, void* context) override;

  // Reader.
  void contentViewControllerSaveReadedAppResign(const foundation::Value& readPosition) override;
  void contentViewControllerDidEnterBackButton(const foundation::Value& readPosition) override;
  void contentViewControllerInNextChapter(int chapterIndex) override;

  // Pull-to-refresh header.
  std::optional<std::string> getRefreshDate() override { return refreshTime_; }
  void doRefresh() override;

  // Brief overlay.
  void briefViewClosed() override;

 protected:
  void viewDidLoad() override;
  void viewDidAppear(ui::Animated animated) override;

 private:
  std::shared_ptr<DetailViewController> self();
  bool landscape() const;
  ui::Point busyCentre() const;
  void showToast(const std::string& text, float seconds, const std::shared_ptr<ui::View>& in = nullptr);
  void removeMessageBoxes();
  void showTitleFromRecord();
  void applyIntroduceLine();
  void applyTwoLineRule();
  void layout(bool landscape);
  foundation::Value detailSnapshot() const;
  std::vector<std::string> chapterNames() const;
  std::optional<int> downloadingChapterIndex();
  void drawChapterRow(ui::TableViewCell& cell, int index, const std::string& title);
  foundation::Value collectionEntry() const;
  void confirmDelete();
  static std::vector<std::string> stringsOf(const foundation::Value& v);

  std::weak_ptr<DetailViewControllerDelegate> delegate_;
  // theUrl_, detailDatas_ and the two count maps are written on the main
  // thread under dataMutex_ and read under it by the download threads.
  mutable std::mutex dataMutex_;
  std::string theUrl_;
  std::string imgUrl_;
  foundation::Value detailDatas_;
  std::string nameLabelText_;
  std::string introduceLabelText_;
  std::string refreshTime_;
  foundation::Value downloadCountDic_;
  foundation::Value imgCountDic_;
  std::vector<int> selectIndexArray_;
  mutable std::mutex chapterDicMutex_;
  std::map<std::string, std::string> chapterDicOfGetedUrl_;
  std::atomic<int> processId_{0};
  std::atomic<bool> isInDetailView_{false};
  bool isHeadRefresh_ = false;
  // Page addresses this screen observes replies for, to end them on release.
  std::mutex observedMutex_;
  std::vector<std::string> observedNames_;

  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Button> backBtn_;
  std::shared_ptr<ui::Button> collectionBtn_;
  std::shared_ptr<ui::Button> lastReadBut_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Button> downloadBtn_;
  std::shared_ptr<ui::Button> downloadcancelBtn_;
  std::shared_ptr<ui::Button> deleteBtn_;
  std::shared_ptr<ui::Button> allSelectBtn_;
  std::shared_ptr<ui::TableView> chapterTabView_;
  std::shared_ptr<ui::View> introduceLabelBgView_;
  std::shared_ptr<ui::Label> introduceLabel_;
  std::shared_ptr<TableRefreshHeaderView> refreshHeaderView_;
  std::shared_ptr<BriefView> briefView_;
  // The cover facility's host view; the screen itself never makes one.
  std::shared_ptr<ui::ImageView> imageView_;
};
