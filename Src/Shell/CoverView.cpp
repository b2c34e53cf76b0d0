/*
 * Lays out a spinner and its caption from the frame given at creation. initWithFrame makes the
 * view and then calls build; the constructor alone sets the background and adds no subviews.
 */
#include "Src/Shell/CoverView.h"

#include "Platform/UIKit/Screen.h"

CoverView::CoverView(ui::Rect frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::rgb255(64, 66, 75));
  setOpaque(true);
}

std::shared_ptr<CoverView> CoverView::initWithFrame(ui::Rect frame) {
  auto cover = ui::View::make<CoverView>(frame);
  cover->build();
  return cover;
}

void CoverView::build() {
  const double w = frame().width(), h = frame().height();

  activity_ = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  // In a 320 by 480 frame the spinner lands at x 120, y 230; with the 10-point gap the label
  // starts at 150.
  activity_->setFrame({(w - 20) / 2 - 30, (h - 20) / 2, 20, 20});
  activity_->startAnimating();
  addSubview(activity_);

  const double gap = ui::Device::current().isPad() ? 20 : 10;
  const double x = activity_->frame().maxX() + gap;
  label_ = ui::View::make<ui::Label>(ui::Rect{x, activity_->frame().y(), w - x, 20});
  label_->setText("载入中...");
  label_->setTextColor(ui::Color::whiteColor());
  label_->setBackgroundColor(ui::Color::clearColor());
  addSubview(label_);
}
