/*
 * Construction takes two steps: a plain constructor, then build(), which needs a shared owner
 * because the slider's handlers hold a weak reference to the bar. Dragging runs sliderChanged(),
 * which records the page in lastChangeValue_ and raises sliderChanged_; both kinds of release end
 * in letGo(), which reads the two, reports the page and lowers the flag. Pages count from 0 in the
 * code and from 1 in the texts. A bar without a slider has no popup or pointer either, so a check
 * of pageSlider_ guards all three.
 */
#include "Src/Tabs/MyNavView.h"

#include <cmath>
#include <string>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/Screen.h"

namespace {

constexpr double kPopupWidth = 60;
constexpr double kPopupHeight = 20;
constexpr double kCaptionWidth = 70;

ui::Color captionColour() { return ui::Color::rgb255(50, 17, 95); }

// Expects the page as the reader counts it, so callers add 1: index 2 of 12 pages is passed as 3
// and gives "第3/12页".
std::string pageOfCount(int page, int count) {
  return "第" + std::to_string(page) + "/" + std::to_string(count) + "页";
}

}  // namespace

MyNavView::MyNavView(ui::Rect frame, int maxCount)
    : ui::View(frame), maxCount_(maxCount), pad_(ui::Device::current().isPad()) {
  setBackgroundColor(ui::Color::clearColor());
}

std::shared_ptr<MyNavView> MyNavView::initWithFrame(ui::Rect frame, int maxCount, int currentCount) {
  auto bar = ui::View::make<MyNavView>(frame, maxCount);
  bar->build(currentCount);
  return bar;
}

MyNavView::~MyNavView() { foundation::log("删除 MyNavView"); }

void MyNavView::build(int currentCount) {
  const double w = bounds().width();
  const double captionHeight = pad_ ? 15 : 12;

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText(pageOfCount(currentCount + 1, maxCount_));
  titleLabel_->setBackgroundColor(ui::Color::white(1, 0.65));
  titleLabel_->setTextColor(captionColour());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setNumberOfLines(1);

  // Returning from this branch also keeps a count of 0 away from the division by maxCount_ further
  // down.
  if (maxCount_ < 2) {
    dotView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("page_point_brown.png"));
    // A missing image counts as 0 by 0, so the caption still gets a valid place.
    const ui::Size dot = dotView_->image() ? dotView_->image()->size() : ui::Size{};
    dotView_->setFrame({(w - dot.width) / 2, pad_ ? 30.0 : 26.0, dot.width, dot.height});
    addSubview(dotView_);
    const double gap = pad_ ? 5 : 2.5;
    titleLabel_->setFrame({(w - kCaptionWidth) / 2, dotView_->frame().maxY() + gap, kCaptionWidth, captionHeight});
    titleLabel_->setFont(ui::Font::boldSystemFont(14));
    addSubview(titleLabel_);
    return;
  }

  hitLabel_ = ui::View::make<ui::Label>(ui::Rect{0, 0, kPopupWidth, kPopupHeight});
  hitLabel_->setTextColor(ui::Color::whiteColor());
  hitLabel_->setBackgroundColor(ui::Color::blackColor());
  hitLabel_->setFont(ui::Font::systemFont(pad_ ? 14 : 12));
  hitLabel_->setTextAlignment(ui::TextAlignment::Center);
  hitLabel_->setHidden(true);

  triangleView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("my_down_triangle_black.png"));
  triangleView_->setFrame(pad_ ? ui::Rect{0, 0, 20, 10} : ui::Rect{0, 0, 12, 6});
  triangleView_->setHidden(true);
  // The pointer hangs directly under the popup, whose lower edge is at 20: centre 25 and height 10
  // span 20 to 30 on a pad, centre 23 and height 6 span 20 to 26 on a phone. The slider starts at
  // that edge, so the centre must be set before sliderTop is read.
  triangleView_->setCenter({w / maxCount_ * currentCount, hitLabel_->frame().maxY() + (pad_ ? 5 : 3)});

  const double sliderTop = triangleView_->frame().maxY();
  pageSlider_ = ui::View::make<ui::Slider>(ui::Rect{0, sliderTop, w, pad_ ? 30.0 : 25.0});
  pageSlider_->setBackgroundColor(ui::Color::clearColor());
  pageSlider_->setThumbImage(ui::Image::imageNamed("page_point_brown.png"));
  pageSlider_->setMinimumValue(0);
  pageSlider_->setMaximumValue(maxCount_ - 1);
  pageSlider_->setContinuous(true);
  pageSlider_->setValue(currentCount);
  // The bar owns the slider and the slider keeps these handlers; a strong reference in them would
  // be a cycle that keeps the bar alive.
  std::weak_ptr<View> weakSelf = weak_from_this();
  auto act = [weakSelf](void (MyNavView::*fn)()) {
    return [weakSelf, fn] {
      if (auto self = std::static_pointer_cast<MyNavView>(weakSelf.lock())) ((*self).*fn)();
    };
  };
  pageSlider_->addTarget(weakSelf, act(&MyNavView::sliderChanged), ui::ControlEventValueChanged);
  pageSlider_->addTarget(weakSelf, act(&MyNavView::sliderTouchUpInside), ui::ControlEventTouchUpInside);
  pageSlider_->addTarget(weakSelf, act(&MyNavView::sliderTouchUpOutside), ui::ControlEventTouchUpOutside);

  titleLabel_->setFrame({(w - kCaptionWidth) / 2, pageSlider_->frame().maxY(), kCaptionWidth, captionHeight});
  titleLabel_->setFont(ui::Font::boldSystemFont(pad_ ? 14 : 12));

  addSubview(hitLabel_);
  addSubview(triangleView_);
  addSubview(pageSlider_);
  addSubview(titleLabel_);
}

// The popup moves first because the pointer takes its height from the popup's frame.
void MyNavView::placeMarkers(double x) {
  hitLabel_->setCenter({x, kPopupHeight / 2});
  triangleView_->setCenter({x, hitLabel_->frame().maxY() + (pad_ ? 5 : 3)});
}

void MyNavView::setCaption(int page) { titleLabel_->setText(pageOfCount(page + 1, maxCount_)); }

void MyNavView::setValue(int page) {
  if (pageSlider_) pageSlider_->setValue(page);
  setCaption(page);
}

void MyNavView::sliderChanged() {
  if (!pageSlider_) return;
  // Raises the whole bar among its siblings, so that they do not cover the popup.
  if (auto parent = superview()) parent->bringSubviewToFront(shared_from_this());
  hitLabel_->setHidden(false);
  triangleView_->setHidden(false);
  bringSubviewToFront(triangleView_);
  bringSubviewToFront(hitLabel_);

  const double value = pageSlider_->value();
  // The cast drops the fraction while the markers use the full value. At 4.6 on a bar 300 wide
  // with 10 pages, the index is 4, the popup reads "第5页" and the markers stand at 300 / 10 * 4.6 =
  // 138.
  lastChangeValue_ = static_cast<int>(value);
  placeMarkers(bounds().width() / maxCount_ * value);
  hitLabel_->setText("第" + std::to_string(lastChangeValue_ + 1) + "页");
  sliderChanged_ = true;
}

void MyNavView::sliderTouchUpInside() { letGo(); }
void MyNavView::sliderTouchUpOutside() { letGo(); }

void MyNavView::letGo() {
  if (!pageSlider_) return;
  // A touch that did not move the thumb has nothing to report and just hides the markers.
  if (sliderChanged_ && !hitLabel_->isHidden()) {
    setCaption(lastChangeValue_);
    // The delegate may rebuild the screen around the bar; keep it alive.
    auto self = shared_from_this();
    if (auto d = delegate()) d->myNavViewChanged(lastChangeValue_);
    // Runs after the delegate, so a thumb position set from inside the callback is replaced here;
    // hasSliderChanged() also stays true until the callback returns.
    pageSlider_->setValue(lastChangeValue_);
    sliderChanged_ = false;
  }
  hitLabel_->setHidden(true);
  triangleView_->setHidden(true);
}
