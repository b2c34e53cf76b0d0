#pragma once
// The application delegate: the one object that lives for the whole run. It
// runs the launch sequence, loads the stored settings and offers them to the
// screens, settles the mode (full or restricted) from the store or from the
// remote flag while the loading cover shows, builds the tab frame, keeps the
// registry of the screens that are open, follows the device orientation and
// lays every registered screen out for it, changes the background picture of
// every screen, and shows the count-limited guides.
//
// Threading: main thread only, except webOfDownload()/setWebOfDownload(),
// which the download worker reads (guarded by webMutex_), and the flag reply,
// which arrives on the scraping engine's worker thread and is carried over
// to the main thread (waiting) before it touches anything.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/BannerView.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/TabBarController.h"
#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/Window.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/CoverView.h"
#include "Src/Shell/RotatableScreen.h"

class CategoryListController;
class SearchViewController;
class BookStoreSearchController;
class CollectionViewController;
class MoreViewControler;

// True when the device reports the pad idiom; set once at launch.
extern bool g_iPad;

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::TabBarControllerDelegate,
                    public ui::AlertViewDelegate,
                    public DetailViewControllerDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // The application object's delegate, or null before the program made one.
  static std::shared_ptr<AppDelegate> shared();

  AppDelegate();
  ~AppDelegate() override;

  // --- launch and settings ---
  bool didFinishLaunchingWithOptions(ui::Application& app, const foundation::Dictionary& options) override;
  void loadSet();
  // 0..2 picks that image host; any other index changes nothing.
  void setDownloadWebWithIndex(int index);
  void getMyFlag();
  void notification_getMyFlagData(const foundation::Notification& n);
  // The continue-reading prompt offered 0.1 s after a launch in a stored mode.
  void alertContinueRead();

  // --- tab frame, registry, orientation, background ---
  void loadContentView();
  void enableOrientation();
  void disableOrientation();
  void orientationChanged(const foundation::Notification& n);
  void setAllControllerVFrame();
  void setAllControllerHFrame();
  void setBgImgWithTag(int tag);
  // The tab roots and registered screens that lay themselves out, in the
  // broadcast order: category list, cover grid, detail, collection, settings
  // and more, ranking and updates, search, settings, reader, search results.
  std::vector<std::shared_ptr<RotatableScreen>> screensInBroadcastOrder() const;
  bool isHorizontalScreen() const { return currentOrientation_ == 3 || currentOrientation_ == 4; }
  void detailViewControllerDidEnterBackButton() override { detailViewController_ = nullptr; }

  // --- count-limited guides ---
  void showDialogGuideWithMsg(const std::string& msg, const std::string& key, int times);
  void showGuideWithMsg(const std::string& msg, const std::string& key, int times, float interval,
                        const std::shared_ptr<ui::View>& inView);
  // The centre of toasts and busy boxes for this device and orientation.
  ui::Point messageCentre() const;

  // --- accessors: plain reads and writes, the store is not written ---
  std::shared_ptr<ui::Window> window() const { return window_; }
  void setWindow(std::shared_ptr<ui::Window> w) { window_ = std::move(w); }
  std::shared_ptr<ui::TabBarController> appTabBarController() const { return appTabBarController_; }
  std::shared_ptr<CoverView> coverView() const { return coverView_; }

  std::shared_ptr<CategoryListController> categoryListController() const { return categoryListController_; }
  std::shared_ptr<SearchViewController> searchViewController() const { return searchViewController_; }
  std::shared_ptr<BookStoreSearchController> bookStoreSearchController() const { return bookStoreSearchController_; }
  std::shared_ptr<CollectionViewController> collectionViewController() const { return collectionViewController_; }
  void setCollectionViewController(std::shared_ptr<CollectionViewController> vc) {
    collectionViewController_ = std::move(vc);
  }
  std::shared_ptr<MoreViewControler> moreViewController() const { return moreViewController_; }

  // The registry: the screen of each kind that is open now, or null.
  std::shared_ptr<ui::ViewController> detailViewController() const { return detailViewController_; }
  void setDetailViewController(std::shared_ptr<ui::ViewController> vc) { detailViewController_ = std::move(vc); }
  std::shared_ptr<ui::ViewController> bookShowController() const { return bookShowController_; }
  void setBookShowController(std::shared_ptr<ui::ViewController> vc) { bookShowController_ = std::move(vc); }
  std::shared_ptr<ui::ViewController> contentViewController() const { return contentViewController_; }
  void setContentViewController(std::shared_ptr<ui::ViewController> vc) { contentViewController_ = std::move(vc); }
  std::shared_ptr<ui::ViewController> setViewController() const { return setViewController_; }
  void setSetViewController(std::shared_ptr<ui::ViewController> vc) { setViewController_ = std::move(vc); }
  std::shared_ptr<ui::ViewController> searchResultController() const { return searchResultController_; }
  void setSearchResultController(std::shared_ptr<ui::ViewController> vc) { searchResultController_ = std::move(vc); }

  std::string webOfDownload() const;
  void setWebOfDownload(const std::string& address);
  float zoomDouble() const { return zoomDouble_; }
  void setZoomDouble(float z) { zoomDouble_ = z; }
  int webIndex() const { return webIndex_; }
  void setWebIndex(int i) { webIndex_ = i; }
  int orderIndex() const { return orderIndex_; }
  void setOrderIndex(int i) { orderIndex_ = i; }
  std::shared_ptr<ui::Image> backgroundImg() const { return backgroundImg_; }
  void setBackgroundImg(std::shared_ptr<ui::Image> image) { backgroundImg_ = std::move(image); }
  int myFlag() const { return myFlag_; }
  void setMyFlag(int flag) { myFlag_ = flag; }
  const std::string& admobID() const { return admobID_; }
  int currentOrientation() const { return currentOrientation_; }
  bool lockOrientation() const { return lockOrientation_; }
  void setLockOrientation(bool lock) { lockOrientation_ = lock; }
  bool isEnterBackGround() const { return isEnterBackGround_.load(); }

  // ===== continue-reading prompt, sibling-edition notice, life cycle and the
  // shared banner (AppDelegateLifecycle.cpp; alertContinueRead in AppDelegate.cpp).
  // Main thread only, except the two reply handlers, which arrive on worker
  // threads (the info reply on the scraping engine's, the feed on the utility
  // object's request queue) and carry their work over to the main thread,
  // waiting, before they touch a field.
  static constexpr int kContinueReadAlertTag = 0;
  static constexpr int kSiblingEditionAlertTag = 10000;
  // The answer to the continue-reading prompt or to the sibling-edition notice.
  void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override { alertView(alert, buttonIndex); }
  void getMyInfo();
  void notification_getMyInfoData(const foundation::Notification& n);
  void alertBuyGreen();
  const foundation::Value& lastReadInfo() const { return lastReadInfo_; }
  const std::string& myInfo() const { return myInfo_; }
  void setMyInfo(std::string info) { myInfo_ = std::move(info); }
  const std::string& moreAppIcons() const { return moreAppIcons_; }
  void setMoreAppIcons(std::string s) { moreAppIcons_ = std::move(s); }
  const std::string& moreAppNames() const { return moreAppNames_; }
  void setMoreAppNames(std::string s) { moreAppNames_ = std::move(s); }
  const std::string& moreAppDiscriptions() const { return moreAppDiscriptions_; }
  void setMoreAppDiscriptions(std::string s) { moreAppDiscriptions_ = std::move(s); }

  void applicationWillResignActive(ui::Application& app) override;
  void applicationDidEnterBackground(ui::Application& app) override;
  void applicationWillEnterForeground(ui::Application& app) override;
  void applicationDidBecomeActive(ui::Application& app) override;
  void applicationWillTerminate(ui::Application& app) override {}
  void applicationDidReceiveMemoryWarning(ui::Application& app) override {}

  // Puts the one banner on host, centred in frame's width at frame's y and
  // height; while a quick second leave pauses the banner it only remembers
  // where the banner should go.
  void addAdmob(const std::shared_ptr<ui::ViewController>& host, const ui::Rect& withFrame);
  std::shared_ptr<ui::ViewController> lastAddAdmobColl() const { return lastAddAdmobColl_.lock(); }
  void setLastAddAdmobColl(const std::shared_ptr<ui::ViewController>& host) { lastAddAdmobColl_ = host; }
  // Ends the pause; the timer that fired it, or 0.
  void restartAdmob(foundation::TimerId timer = 0);
  void refreshAdmob();
  void notification_qq(const foundation::Notification& n);
  void perform_qq();
  void setAdmobID(std::string id) { admobID_ = std::move(id); }
  // The replies after their registration is gone, on the posting thread.
  static void infoReplyArrived(const std::weak_ptr<AppDelegate>& self, const foundation::Notification& n);
  static void feedReplyArrived(const std::weak_ptr<AppDelegate>& self, const foundation::Notification& n);
  std::shared_ptr<ui::BannerView> bannerView() const { return bannerView_; }
  bool isFastEnter() const { return isFastEnter_; }
  bool needRefreshAdmob() const { return needRefreshAdmob_; }
  const ui::Rect& lastAdmobFrame() const { return lastAdmobFrame_; }
  bool doBackgroundTask() const { return doBackgroundTask_; }
  std::uint32_t backgroundTaskIdentifier() const { return backgroundTaskIdentifier_; }
  // ===== end of the prompt, life cycle and banner section

  // The tab titles and icon names of a mode, comma-joined.
  static const char* tabTitles(int flag);
  static const char* tabIcons(int flag);

  // ==== download bookkeeping (AppDelegateDownloads.cpp) ====================
  // What the chapter downloader is doing, in memory only: the waiting
  // chapters (book path -> titles handed to the download queue, the one being
  // fetched included), the chapter being fetched, and the waiting indexes
  // (book path -> chapter positions a detail screen's download threads have
  // still to hand over). Every operation on the three holds bookkeepingMutex_
  // for its whole read and write, so the main thread, the download threads
  // and the download worker may all call them; none hands out a list that
  // the caller could change under it. A question followed by an action is
  // not atomic. An empty text stands for a missing argument.
  //
  // The relays touch screens and so run on the main thread: called from
  // another thread they are carried there and the caller waits. They are
  // never sent while the lock is held. They are virtual so that a test can
  // stand in for the screens.
  void addWaitDownloadChapter(const std::string& title, const std::string& ofBook);
  void removeWaitDownloadOfChapter(const std::string& title, const std::string& ofBook);
  void removeWaitDownloadBook(const std::string& book);
  void removeAllWaitDownload();
  bool isWaitDownloadChapter(const std::string& title, const std::string& ofBook) const;
  bool isWaitDownloadOfBook(const std::string& book) const;

  // {"chapter", "bookUrl"} of the chapter being fetched, or nil.
  foundation::Value downloadingChapter() const;
  void setDownloadingChapter(const foundation::Value& record);
  void setDownloadingChapter(const std::string& title, const std::string& ofBook);
  bool isDownloadingChapter(const std::string& title, const std::string& ofBook) const;
  bool isDownloadingBook(const std::string& book) const;
  // Clears the record and, when there was one, relays ImageDownloading for
  // its book.
  void removeDownloadingRecord();

  void addWaitingIndexs(const std::vector<int>& indexs, const std::string& ofBook);
  std::optional<int> getFirstWaitingIndexOfBook(const std::string& book) const;
  void removeWaitingIndex(int index, const std::string& ofBook);
  void removeWaitingIndexs(const std::vector<int>& indexs, const std::string& ofBook);
  void removeWaitingIndexOfBook(const std::string& book);
  void removeAllWaitingIndex();
  bool isWaitingIndex(int index, const std::string& OfBook) const;
  std::optional<std::vector<int>> getWaitingIndexOfBook(const std::string& book) const;
  bool isAddedWaitingIndex(int index, const std::string& ofBook) const;

  // Progress relays to the open detail screen, the open reader and the
  // collection screen.
  virtual void imageDownloaded(const foundation::Value& info);
  virtual void imageWaitDownload(const std::string& book);
  virtual void ImageDownloading(const std::string& book);

  // The registered detail screen's own answer; NO when none is registered.
  // Main thread (the registry changes there).
  virtual bool isInDetailView() const;
  // ==== end of download bookkeeping ========================================

 private:

  // Fields in their declared order.
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<CategoryListController> categoryListController_;
  std::shared_ptr<ui::ViewController> bookShowController_;
  std::shared_ptr<SearchViewController> searchViewController_;
  std::shared_ptr<BookStoreSearchController> bookStoreSearchController_;
  std::shared_ptr<ui::TabBarController> appTabBarController_;
  std::shared_ptr<ui::ViewController> detailViewController_;
  std::shared_ptr<CollectionViewController> collectionViewController_;
  std::shared_ptr<MoreViewControler> moreViewController_;
  std::shared_ptr<ui::ViewController> setViewController_;
  std::shared_ptr<ui::ViewController> contentViewController_;
  std::shared_ptr<ui::ViewController> searchResultController_;
  std::shared_ptr<CoverView> coverView_;
  foundation::Value waitDownloadChapters_;
  foundation::Value downloadingChapter_;
  foundation::Value waitingDownloadIndexs_;
  std::shared_ptr<ui::BannerView> bannerView_;
  bool isFastEnter_ = false;
  foundation::TimerId restartAdmobTimer_ = 0;
  std::weak_ptr<ui::ViewController> lastAddAdmobColl_;
  ui::Rect lastAdmobFrame_;
  std::string webOfDownload_;  // guarded by webMutex_
  float zoomDouble_ = 1.9f;
  int webIndex_ = 0;
  int orderIndex_ = 0;
  std::shared_ptr<ui::Image> backgroundImg_;
  foundation::Value lastReadInfo_;
  std::string moreAppIcons_;
  std::string moreAppNames_;
  std::string moreAppDiscriptions_;
  int myFlag_ = 0;
  std::string myInfo_;
  std::string admobID_;
  bool needRefreshAdmob_ = false;
  int currentOrientation_ = 0;
  bool lockOrientation_ = false;
  std::uint32_t backgroundTaskIdentifier_ = 0;
  std::atomic<bool> isEnterBackGround_{false};  // read by the download worker
  // Observes the info and feed replies in the delegate's place, so a reply
  // waiting for the main thread does not keep the delegate alive.
  std::shared_ptr<int> replyObserver_ = std::make_shared<int>(0);
  bool doBackgroundTask_ = false;

  mutable std::mutex webMutex_;
  // ==== download bookkeeping: guards the three bookkeeping members ====
  mutable std::mutex bookkeepingMutex_;
};
