#pragma once
// One comic page: a zoomable scroll view holding one picture view and a
// spinner. It loads the page from its image file, guards against pictures
// too large to show, zooms to the double-tap factor and back, scrolls a
// zoomed page to the corner where reading starts, and turns single taps by
// thirds, double taps and horizontal swipes into messages to its delegate.
//
// Made with MyImageView::initWithFrame() (the view is its own scroll
// delegate, which needs a shared owner first).
//
// A page is decoded at the pixels it is shown at (the page area times the
// screen's scale, aspect kept; never above the file's own size), and again
// at the zoom's pixels once a zoom ends above scale 1, so zoomed lines are as
// sharp as the file allows; back at scale 1 the first picture returns.
//
// Threading: main thread only. Every page is decoded on a worker shared by
// the page views, never on the main thread (however small, a page's file
// came from the network); the page shows its placeholder (the spinner)
// until the picture is handed back on the main thread. Each fill or clear
// supersedes the decode before it, so a recycled view never shows an older
// page. Tap and swipe actions are delayed performs on the main run loop,
// held weakly and cancelled per page view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/ScrollView.h"

class MyImageView;

class MyImageViewDelegate {
 public:
  virtual ~MyImageViewDelegate() = default;
  virtual void singleTouchLeft(MyImageView& view) = 0;
  virtual void singleTouchMiddle(MyImageView& view) = 0;
  virtual void singleTouchRight(MyImageView& view) = 0;
  virtual void tapOnce(MyImageView& view) = 0;
  virtual void doubleTouch(MyImageView& view) = 0;
  virtual void tapTwice(MyImageView& view) = 0;
};

class MyImageView : public ui::ScrollView, public ui::ScrollViewDelegate {
 public:
  // Sides above these are not shown as they are: a picture past the first is
  // replaced by a notice, one past the second is redrawn smaller.
  static constexpr double kTooLargeSide = 5000;
  static constexpr double kRedrawSide = 3500;

  explicit MyImageView(ui::Rect frame);
  ~MyImageView() override;
  static std::shared_ptr<MyImageView> initWithFrame(ui::Rect frame);
  // Two plainer forms that nothing in the program uses: a page filled
  // (aspect-fill) with a file's picture, without spinner; and a page whose
  // inner picture view shows a cached address at once or asks the lazy image
  // loader for it.
  static std::shared_ptr<MyImageView> initWithFrameImgName(ui::Rect frame, const std::string& path);
  static std::shared_ptr<MyImageView> initWithFrameImgSrc(ui::Rect frame, const std::string& src, bool isFirst);

  // Shows the picture of a file; a file that cannot be read leaves the page
  // as it is (empty, spinner turning after clearImageOfView) and imgSize 0.
  void setImgWithImgName(const std::string& path, bool animation);
  void clearImageOfView();
  // The view in which taps are measured (held weakly: it is the reader's
  // main view, which owns this page through the strip).
  void setBaseView(const std::shared_ptr<ui::View>& view);
  void zoomViewWithFlag(bool flag);
  void resetZoomAnimated(bool animated);
  ui::Rect zoomRectForScale(double scale, ui::Point center) const;
  void adjustImgOff();
  ui::Size adjustImgSize(ui::Size pictureSize) const;
  void setVFrame();
  void setHFrame();

  // The delayed tap actions.
  void tapTwice();
  void tapLeft();
  void tapMiddle();
  void tapRight();

  std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
  std::shared_ptr<ui::ActivityIndicator> activityView() const { return activityView_; }
  bool isZoomed() const { return isZoomed_; }
  void setIsZoomed(bool z) { isZoomed_ = z; }
  bool isBaseRefer() const { return isBaseRefer_; }
  std::shared_ptr<MyImageViewDelegate> delegateForImageView() const { return delegate_.lock(); }
  void setDelegateForImageView(std::weak_ptr<MyImageViewDelegate> d) { delegate_ = std::move(d); }
  ui::Rect normalFrame() const { return normalFrame_; }
  ui::Size imgSize() const { return imgSize_; }

  // True while a picture of this page view is being decoded on the worker.
  bool isDecoding() const { return pending_ != nullptr; }
  // Turns the main run loop until none of pages decodes, seconds of real
  // time at most (tests, benchmarks); false when one still does.
  static bool waitUntilDecoded(const std::vector<std::shared_ptr<MyImageView>>& pages, double seconds);

  // ScrollViewDelegate.
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
  void scrollViewDidEndZooming(ui::ScrollView& scrollView, const std::shared_ptr<ui::View>& view,
                               double scale) override;

  void layoutSubviews() override;
  void touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event& event) override;
  void touchesCancelled(const std::vector<ui::Touch>& touches, const ui::Event& event) override;

 private:
  double zoomFactor() const;
  bool rightToLeft() const;
  void cancelTapActions();
  void scheduleTap(const char* selector, double delay, void (MyImageView::*action)());
  void placeSpinner();
  void build();
  // The picture view of the plainer forms: clipping, black, touchable, over
  // the whole bounds.
  void buildPlainPicture(ui::ContentMode mode);
  // The decode that fits the page area at zoom (1: the page at rest).
  ui::DecodeOptions decodeOptionsFor(double zoom) const;
  // The zoom the picture should be decoded for now.
  double pictureZoom() const;
  // Brings the picture shown to the pixels the page area and zoom ask for,
  // decoding anew only when they differ.
  void updatePicture();
  void decodePicture(double zoom, bool animation);
  void pictureDecoded(std::shared_ptr<ui::Image> picture, double zoom, bool animation);
  void cancelDecode();

  std::shared_ptr<ui::ImageView> imageView_;
  bool isBaseRefer_ = false;
  bool isZoomed_ = false;
  std::weak_ptr<ui::View> baseView_;
  std::shared_ptr<ui::ActivityIndicator> activityView_;
  std::weak_ptr<MyImageViewDelegate> delegate_;
  ui::Rect normalFrame_;
  ui::Size imgSize_;
  // Set while the finger down now has been read as a swipe.
  bool swiped_ = false;
  // The page file shown or being decoded ("" when none, or when it is shown
  // by a replacement picture), and its pixels by its header.
  std::string path_;
  ui::PixelSize filePixels_;
  // The picture at zoom 1, kept while a zoomed one is shown.
  std::shared_ptr<ui::Image> restPicture_;
  // Counts fills, clears and decodes: a decode handed back under an older
  // number is dropped.
  std::uint64_t generation_ = 0;
  std::shared_ptr<foundation::Operation> pending_;
  ui::PixelSize pendingPixels_;  // what the pending decode makes
  std::shared_ptr<foundation::OperationQueue> queue_;
};
