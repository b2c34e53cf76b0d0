#pragma once
// The slider page bar under a paged cover grid: a slider over the pages, a
// caption "第n/m页" under it and, while the thumb is dragged, a popup "第n页"
// with a pointer that follows the thumb. Letting go snaps the thumb to the
// whole page under it and tells the delegate; a bar of fewer than two pages
// shows a dot and the caption only.
//
// The delegate is held weakly. Main thread only.

#include <memory>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Slider.h"
#include "Platform/UIKit/View.h"

class MyNavViewDelegate {
 public:
  virtual ~MyNavViewDelegate() = default;
  // The page (from 0) the user let go on.
  virtual void myNavViewChanged(int page) = 0;
};

class MyNavView : public ui::View {
 public:
  // Use initWithFrame: the parts can only join once the bar is owned.
  MyNavView(ui::Rect frame, int maxCount);
  static std::shared_ptr<MyNavView> initWithFrame(ui::Rect frame, int maxCount, int currentCount);
  ~MyNavView() override;

  // Moves the thumb and rewrites the caption; the delegate is not told.
  void setValue(int page);

  void setDelegate(std::weak_ptr<MyNavViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<MyNavViewDelegate> delegate() const { return delegate_.lock(); }

  // The slider's actions.
  void sliderChanged();
  void sliderTouchUpInside();
  void sliderTouchUpOutside();

  int maxCount() const { return maxCount_; }
  int lastChangeValue() const { return lastChangeValue_; }
  // A drag has moved the thumb since the last release.
  bool hasSliderChanged() const { return sliderChanged_; }
  // Null on a bar of fewer than two pages (which has dotView instead).
  std::shared_ptr<ui::Slider> pageSlider() const { return pageSlider_; }
  std::shared_ptr<ui::Label> hitLabel() const { return hitLabel_; }
  std::shared_ptr<ui::ImageView> triangleView() const { return triangleView_; }
  std::shared_ptr<ui::ImageView> dotView() const { return dotView_; }
  std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }

 private:
  void build(int currentCount);
  void placeMarkers(double x);
  void letGo();
  void setCaption(int page);

  int maxCount_ = 0;
  int lastChangeValue_ = 0;
  bool sliderChanged_ = false;
  bool pad_ = false;
  std::shared_ptr<ui::Slider> pageSlider_;
  std::shared_ptr<ui::Label> hitLabel_;
  std::shared_ptr<ui::ImageView> triangleView_;
  std::shared_ptr<ui::ImageView> dotView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::weak_ptr<MyNavViewDelegate> delegate_;
};
