#pragma once
// The chapter reader: shows the pages of one downloaded chapter, one page at
// a time, in a horizontal paging strip that runs left to right or right to
// left as the reading direction says. Only three page views exist (the
// previous, current and next page); they are moved and refilled as the
// reader pages. Paging past the last page offers the next chapter.
//
// Made with std::make_shared<ContentViewController>(), given its chapter with
// setImgUrls(...) before it is pushed, and told of pages finished while it is
// open with loadImgOfBook(...). It fetches nothing itself: pages are files of
// the file cache.
//
// Threading: main thread only (user events, the strip's delegate calls, the
// delayed performs and the relayed page arrivals all run there).

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/ViewController.h"
#include "Base/MyImageView.h"
#include "Src/Reader/PageNavView.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Shell/SetViewController.h"

// The owner of a reader (the comic detail screen). The position is the
// dictionary {"chapterIndex": int, "currentPage": int}.
class ContentViewControllerDelegate {
 public:
  virtual ~ContentViewControllerDelegate() = default;
  // After every page change: the owner stores the position.
  virtual void contentViewControllerSaveReadedAppResign(const foundation::Value& readPosition) = 0;
  // The user left the reader with the back button.
  virtual void contentViewControllerDidEnterBackButton(const foundation::Value& readPosition) = 0;
  // The user accepted the next-chapter prompt: the chapter index to show
  // next. The owner answers with setImgUrls(..., page 0, ...) during the
  // call, or refuses with its own message.
  virtual void contentViewControllerInNextChapter(int chapterIndex) = 0;
};

class ContentViewController : public ui::ViewController,
                              public RotatableScreen,
                              public ui::ScrollViewDelegate,
                              public MyImageViewDelegate,
                              public PageNavViewDelegate,
                              public ui::AlertViewDelegate,
                              public SetViewControllerDelegate {
 public:
  ContentViewController();
  ~ContentViewController() override;

  void setDelegate(std::weak_ptr<ContentViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ContentViewControllerDelegate> delegate() const { return delegate_.lock(); }

  // --- the page model ---
  // Puts a chapter in place (draws nothing).
  void setImgUrls(const std::vector<std::string>& imgUrls, const std::string& bookUrl,
                  const std::string& chapterName, int currentPage, int index);
  // Shows the chapter setImgUrls() has just put in place.
  void updateView();
  // The one way to move to a page: below 0 is refused, at or past the end
  // asks to continue with the next chapter.
  void gotoPage(int page);
  void gotoCurrentPage() { gotoPage(currentPage_); }
  // Recycles or refills the three page views for a new current page; called
  // while currentPage still holds the old one.
  void loadImgViewWithPage(int page);
  // A page file of some chapter has been written.
  void loadImgOfBook(const std::string& bookUrl, const std::string& chapterName, int index);
  std::string getImagPathOfIndex(int page) const;
  void setFrameForImgView(MyImageView& view, int position);
  void adjustImgFrame();
  void adjustImgContentSize();
  void initThreeImgView();
  void zoomPreAndNextPicture();
  void revertZoomThreePicture();
  void resetImgZooned() { revertZoomThreePicture(); }
  void saveReadedWhenAppResign();
  void noticeInNextChapter();
  void doScrollPageChanged();
  void disAbleScrolledAwhile();
  void enableScrolled();
  // The position record {"chapterIndex", "currentPage"}.
  foundation::Value readPosition() const;

  // --- bars, banner, header buttons ---
  void hideHeadAndNavView();
  void showAdmob();
  void hideAdmob();
  void touchBackBtn();
  void touchSetBtn();
  void touchedLockBtn();
  void setLockImg();

  // RotatableScreen.
  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return nullptr; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

  // ScrollViewDelegate (the strip).
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
  // MyImageViewDelegate.
  void singleTouchLeft(MyImageView& view) override;
  void singleTouchMiddle(MyImageView& view) override;
  void singleTouchRight(MyImageView& view) override;
  void tapOnce(MyImageView& view) override {}
  void doubleTouch(MyImageView& view) override;
  void tapTwice(MyImageView& view) override {}
  // PageNavViewDelegate.
  void navEnded(int page) override;
  // AlertViewDelegate (the next-chapter prompt).
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
  // SetViewControllerDelegate.
  void setViewControllerDidEnterBackButton() override;

  // Read access for the owner and tests.
  const std::vector<std::string>& comicUrlArray() const { return comicUrlArray_; }
  int imageCount() const { return imageCount_; }
  int currentPage() const { return currentPage_; }
  int chapterIndex() const { return chapterIndex_; }
  const std::string& chapterName() const { return chapterName_; }
  const std::string& bookUrl() const { return bookUrl_; }
  bool isZoomed() const { return isZoomed_; }
  bool isInSetView() const { return isInSetView_; }
  std::shared_ptr<ui::ScrollView> baseScrollView() const { return baseScrollView_; }
  std::shared_ptr<MyImageView> preImgView() const { return preImgView_; }
  std::shared_ptr<MyImageView> midImgView() const { return midImgView_; }
  std::shared_ptr<MyImageView> nextImgView() const { return nextImgView_; }
  std::shared_ptr<PageNavView> pageNavView() const { return pageNavView_; }
  std::shared_ptr<ui::ImageView> headerView() const { return headerView_; }
  std::shared_ptr<ui::Button> backButton() const { return backButton_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ui::Button> setBtn() const { return setBtn_; }
  std::shared_ptr<ui::Button> lockOrientationBtn() const { return lockOrientationBtn_; }

  // The screen numbers of this device and orientation.
  struct Metrics {
    double w = 320, h = 480, banner = 50, header = 44;
  };
  static Metrics metrics(bool landscape);
  bool landscapeNow() const;
  ui::Rect bannerShownFrame() const;
  ui::Rect bannerHiddenFrame() const;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(ui::Animated animated) override;

 private:
  int slotOfPage(int page) const;
  bool rightToLeft() const;
  void layout(bool landscape);
  void rebuildPageNav(const ui::Rect& frame);
  void fillView(MyImageView& view, int page, bool animated);
  void parkView(MyImageView& view) { setFrameForImgView(view, -2); }
  void showHint(const std::string& text, float seconds);
  // Index of the slot shown now, by the strip's offset.
  int slotInView() const;
  std::weak_ptr<ContentViewController> weakSelf();

  std::weak_ptr<ContentViewControllerDelegate> delegate_;
  std::vector<std::string> comicUrlArray_;
  int imageCount_ = 0;
  int currentPage_ = 0;
  int chapterIndex_ = 0;
  std::string chapterName_;
  std::string bookUrl_;
  bool isZoomed_ = false;
  bool isInSetView_ = false;
  std::shared_ptr<ui::ScrollView> baseScrollView_;
  std::shared_ptr<MyImageView> preImgView_;
  std::shared_ptr<MyImageView> midImgView_;
  std::shared_ptr<MyImageView> nextImgView_;
  std::shared_ptr<PageNavView> pageNavView_;
  std::shared_ptr<ui::ImageView> headerView_;
  std::shared_ptr<ui::Button> backButton_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Button> setBtn_;
  std::shared_ptr<ui::Button> lockOrientationBtn_;
};
