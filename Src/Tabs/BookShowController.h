#pragma once
// One category of the comic site, page by page: a title bar with a back
// button and the category's title, a grid of covers with their names,
// "previous" and "next" buttons and a slider page bar. Each page is fetched
// through the shared GrabbleData; a tap on a cover opens that comic's detail
// screen.
//
// The category list makes one per category tap and pushes it; the
// application delegate keeps it while it is open and relays rotations and
// background changes to it.
//
// Threading: the screen lives on the main thread. The page reply arrives on
// the scraping engine's worker thread; its handler only unregisters and
// hands the page to the main thread, waiting, where the page is stored and
// applied. The handler holds the screen weakly, so a screen the user left
// is neither called nor released on the worker. comicListData is guarded by
// its own mutex and replaced whole.

#include <memory>
#include <mutex>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ViewController.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Tabs/MyNavView.h"
#include "Src/Tabs/PictureButtonScrollView.h"

class BookShowController : public ui::ViewController,
                           public RotatableScreen,
                           public MyNavViewDelegate,
                           public PictureButtonScrollViewDelegate,
                           public DetailViewControllerDelegate {
 public:
  BookShowController();
  ~BookShowController() override;

  // Stores the category and the page, takes the title from the category
  // table and requests the page; a category outside 0..11 or a negative
  // page stops after storing them (no title, no request).
  void showComicListView(int category, int page);
  // Shows a busy box and requests the page.
  void getComicData(int category, int page);
  // The page reply, on the worker thread that posts it.
  void notification_getComicData(const foundation::Notification& n);
  // Applies the latest reply (main thread).
  void updateView();
  // Whether a page may replace the grid: nil is refused silently, a page
  // without covers or detail paths with the maintenance message.
  bool isCorrectDataWithDic(const foundation::Value& data);
  // Rebuilds the cover grid for the current orientation from comicListData.
  void loadPicBtScrollView();

  void touchBackBtn();
  void touchPreBtn();
  void touchNextBtn();

  void myNavViewChanged(int page) override;
  void pictureButtonScrollView(PictureButtonScrollView& view, int touchBtnIndex) override;
  void detailViewControllerDidEnterBackButton() override;

  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

  int category() const { return category_; }
  int currentPage() const { return currentPage_; }
  int allPageCount() const { return allPageCount_; }
  bool isFirstUpdateView() const { return isFirstUpdateView_; }
  const std::string& titleLabelStr() const { return titleLabelStr_; }
  // The page of the latest reply (nil after a reply without data).
  foundation::Value comicListData() const;
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Button> preButton() const { return preButton_; }
  std::shared_ptr<ui::Button> nextButton() const { return nextButton_; }
  std::shared_ptr<PictureButtonScrollView> picBtScrollView() const { return picBtScrollView_; }
  std::shared_ptr<MyNavView> pageNavView() const { return pageNavView_; }

 protected:
  void viewDidLoad() override;
  void viewDidAppear(ui::Animated animated) override {}

 private:
  void layout(bool landscape);
  void rebuildGrid(bool landscape);
  static void deliverPage(const std::weak_ptr<ui::ViewController>& weakSelf, const void* key,
                          const foundation::Notification& n);
  void setComicListData(foundation::Value data);
  const void* observerKey() const { return static_cast<const ui::ViewController*>(this); }

  int category_ = 0;
  int currentPage_ = 0;
  int allPageCount_ = 0;
  mutable std::mutex dataMutex_;
  std::shared_ptr<const foundation::Value> comicListData_;  // guarded by dataMutex_
  std::string titleLabelStr_;
  bool isFirstUpdateView_ = true;

  std::shared_ptr<ui::ImageView> bgView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> preButton_;
  std::shared_ptr<ui::Button> nextButton_;
  std::shared_ptr<PictureButtonScrollView> picBtScrollView_;
  std::shared_ptr<MyNavView> pageNavView_;
};
