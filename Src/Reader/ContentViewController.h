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
#include "Src/Shell/RotatableScreen.h"

class MyImageView;
class PageNavView;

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

class ContentViewController : public ui::ViewController, public RotatableScreen {
 public:
  ContentViewController();
  ~ContentViewController() override;

  void setDelegate(std::weak_ptr<ContentViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ContentViewControllerDelegate> delegate() const { return delegate_.lock(); }

  // Puts a chapter in place (draws nothing).
  void setImgUrls(const std::vector<std::string>& imgUrls, const std::string& bookUrl,
                  const std::string& chapterName, int currentPage, int index);
  // Shows the chapter setImgUrls() has just put in place.
  void updateView();
  void gotoPage(int page);
  void gotoCurrentPage();
  // A page file of some chapter has been written.
  void loadImgOfBook(const std::string& bookUrl, const std::string& chapterName, int index);
  void revertZoomThreePicture();
  void resetImgZooned() { revertZoomThreePicture(); }
  void saveReadedWhenAppResign();
  void hideHeadAndNavView();

  // RotatableScreen.
  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return nullptr; }

  // Read access for the screen's owner and tests.
  const std::vector<std::string>& comicUrlArray() const { return comicUrlArray_; }
  int imageCount() const { return imageCount_; }
  int currentPage() const { return currentPage_; }
  int chapterIndex() const { return chapterIndex_; }
  const std::string& chapterName() const { return chapterName_; }
  const std::string& bookUrl() const { return bookUrl_; }
  bool isZoomed() const { return isZoomed_; }
  bool isInSetView() const { return isInSetView_; }

 private:
  std::weak_ptr<ContentViewControllerDelegate> delegate_;
  std::vector<std::string> comicUrlArray_;
  int imageCount_ = 0;
  int currentPage_ = 0;
  int chapterIndex_ = 0;
  std::string chapterName_;
  std::string bookUrl_;
  bool isZoomed_ = false;
  bool isInSetView_ = false;
};
