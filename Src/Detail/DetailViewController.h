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
// Threads: the screen lives on the main thread. Its download threads read
// theUrl and detailDatas once per step and write nothing of the screen but
// processId (atomic) and chapterDicOfGetedUrl (under its own mutex).

#include <atomic>
#include <memory>
#include <string>

#include "Platform/UIKit/ViewController.h"
#include "Src/Shell/RotatableScreen.h"

// Told by the detail screen after it has popped itself; the opener clears the
// application delegate's detailViewController.
class DetailViewControllerDelegate {
 public:
  virtual ~DetailViewControllerDelegate() = default;
  virtual void detailViewControllerDidEnterBackButton() = 0;
};

class DetailViewController : public ui::ViewController, public RotatableScreen {
 public:
  DetailViewController();
  ~DetailViewController() override;

  void setDelegate(std::weak_ptr<DetailViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::weak_ptr<DetailViewControllerDelegate> delegate() const { return delegate_; }

  // The opening entry: shows the cached detail of the book at once and
  // fetches the page when there is none or it is from another day.
  void getDetailData(const std::string& theUrl, const std::string& imgUrl);
  void setTheUrl(const std::string& path) { theUrl_ = path; }
  void setImgUrl(const std::string& path) { imgUrl_ = path; }
  const std::string& theUrl() const { return theUrl_; }
  const std::string& imgUrl() const { return imgUrl_; }

  // YES while this screen is the one on top; read from the download queue's
  // worker through the application delegate.
  bool isInDetailView() const { return isInDetailView_.load(); }

  void setVFrame() override;
  void setHFrame() override;
  std::shared_ptr<ui::ImageView> bgView() const override { return bgView_; }

 private:
  std::weak_ptr<DetailViewControllerDelegate> delegate_;
  std::string theUrl_;
  std::string imgUrl_;
  std::atomic<bool> isInDetailView_{false};
  std::shared_ptr<ui::ImageView> bgView_;
};
