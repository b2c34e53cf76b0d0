#pragma once
// A grid of comic covers in a fixed number of columns inside a vertically
// scrolling panel with curved corners. Each cell shows the cover, the name
// under it and a transparent button over the whole cell that reports a tap
// with the cell's index. Covers come from the file cache at once or are
// queued on the lazy image loader; this view never cancels those loads (its
// screen does, before it builds the next grid).
//
// The delegate is held weakly. Main thread only.

#include <memory>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/ScrollView.h"
#include "Platform/UIKit/View.h"

class PictureButtonScrollView;

class PictureButtonScrollViewDelegate {
 public:
  virtual ~PictureButtonScrollViewDelegate() = default;
  virtual void pictureButtonScrollView(PictureButtonScrollView& view, int touchBtnIndex) = 0;
};

class PictureButtonScrollView : public ui::View, public ui::ScrollViewDelegate {
 public:
  // Use initWithFrame: the panel can only join once the view is owned.
  PictureButtonScrollView(ui::Rect frame, int hPicNum);
  static std::shared_ptr<PictureButtonScrollView> initWithFrame(ui::Rect frame, int andHPicNum);
  ~PictureButtonScrollView() override;

  // Fills the panel, once: cover paths relative to the site root, names, and
  // name suffixes (nil, or shorter than the names, leaves names bare). Lists
  // that are missing (not arrays) or of different lengths give a warning and
  // an empty panel.
  void addViewInScrollWithpicUrls(const foundation::Value& picUrls, const foundation::Value& labelStrings,
                                  const foundation::Value& moreLabelString);

  void setDelegate(std::weak_ptr<PictureButtonScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<PictureButtonScrollViewDelegate> delegate() const { return delegate_.lock(); }

  // Every cell button's action: reports the button's tag.
  void touchPicBtn(ui::Button& button);

  int horizontalNum() const { return horizontalNum_; }
  float cellWidth() const { return cellWidth_; }
  float picWidth() const { return picWidth_; }
  float cellVSpace() const { return cellVSpace_; }
  float labelHeight() const { return labelHeight_; }
  float picLabelVSpace() const { return picLabelVSpace_; }
  std::shared_ptr<ui::ScrollView> baseScrollView() const { return baseScrollView_; }

 private:
  void buildPanel();
  double picHeight() const { return picWidth_ * 3.4 / 3; }
  double cellHeight() const { return picHeight() + labelHeight_ + picLabelVSpace_; }

  int horizontalNum_;
  float cellWidth_;
  float picWidth_;
  float cellVSpace_;
  float labelHeight_;
  float picLabelVSpace_ = 3;
  double sideInset_;
  double topInset_;
  std::shared_ptr<ui::ScrollView> baseScrollView_;
  std::weak_ptr<PictureButtonScrollViewDelegate> delegate_;
};
