/*
 * Shows a chapter's pages as a row of dots and turns a finger position on it into a page number.
 * build() makes the parts once and fixes the row's place in x_ and length_. layoutSubviews() then
 * goes from currentPage_ to a thumb position, and dragTo() goes back from a finger position to a
 * page. Dragging leaves currentPage_ alone: the choice goes to the delegate, and setCurrentPage()
 * is what moves the bar to a new page. A null bgView_ marks a bar without pages, so layout and
 * touch handling test it first.
 */
#include "Src/Reader/PageNavView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/Font.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"

namespace {
// With 15-point dots the row is at most 540 points wide on a pad and 270 on a phone.
int dotLimit(bool pad) { return pad ? 36 : 18; }
}  // namespace

std::shared_ptr<PageNavView> PageNavView::initWithFrame(ui::Rect frame, int startPage, int endPage, int currentPage,
                                                       int maxPage) {
  auto bar = ui::View::make<PageNavView>(frame);
  bar->build(startPage, endPage, currentPage, maxPage);
  return bar;
}

void PageNavView::build(int startPage, int endPage, int currentPage, int maxPage) {
  // Leaves bgView_ null, which keeps a page count of 0 away from the divisions by maxPage_.
  if (maxPage <= 0) return;
  const bool pad = ui::Device::current().isPad();
  const ui::Rect b = bounds();

  bgView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  bgView_->setFrame(b);
  bgView_->setUserInteractionEnabled(true);
  addSubview(bgView_);

  currentPage_ = currentPage;
  startPage_ = startPage;
  // An end page of 0 counts as not given. endPage_ is only the total in the page text; positions
  // come from maxPage_.
  endPage_ = endPage == 0 ? maxPage : endPage;
  maxPage_ = maxPage;

  const int limit = dotLimit(pad);
  dotCount_ = std::min(maxPage_, limit);
  length_ = kDotSide * dotCount_;
  // Centres the row: 100 pages on a phone give 18 dots, 270 points, so x_ is 25 in a bar 320 wide.
  x_ = (b.width() - length_) / 2;
  y_ = b.height() - (pad ? 80 : 40);

  auto dot = ui::Image::imageNamed("my_page_point_black.png");
  for (int k = 0; k < dotCount_; ++k) {
    auto v = ui::View::make<ui::ImageView>(dot);
    v->setFrame({x_ + kDotSide * k, y_, kDotSide, kDotSide});
    bgView_->addSubview(v);
  }

  pageThumbView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("page_point_brown.png"));
  pageThumbView_->setFrame({x_, y_, kDotSide, kDotSide});
  bgView_->addSubview(pageThumbView_);

  downTriangleView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("my_down_triangle_black.png"));
  // Needs the thumb's frame, set just above. The x of 0 is replaced by the centring on the next
  // line.
  downTriangleView_->setFrame({0, pageThumbView_->frame().minY() - 15 - (pad ? 10 : 5), 30, 15});
  downTriangleView_->setCenter({pageThumbView_->center().x, downTriangleView_->center().y});
  downTriangleView_->setHidden(true);
  bgView_->addSubview(downTriangleView_);

  pageIndexLabel_ = ui::View::make<ui::Label>(ui::Rect{0, 0, 60, 20});
  pageIndexLabel_->setFont(ui::Font::systemFont(12));
  pageIndexLabel_->setTextColor(ui::Color::whiteColor());
  pageIndexLabel_->setBackgroundColor(ui::Color::blackColor());
  pageIndexLabel_->setTextAlignment(ui::TextAlignment::Center);
  pageIndexLabel_->setHidden(true);

  currentPageLabel_ = ui::View::make<ui::Label>();
  currentPageLabel_->setFont(ui::Font::systemFont(12));
  currentPageLabel_->setText(pageText(currentPage_));
  // The two labels have no parent yet, and the thumb still stands on the first dot; the layout
  // pass settles both.
  setNeedsLayout();
}

PageNavView::~PageNavView() { foundation::log("删除 PageNavView"); }

std::string PageNavView::pageText(int page) const {
  char text[64];
  // Page 4 of a bar starting at 20 and ending at 60 reads 第25/60页.
  std::snprintf(text, sizeof text, "第%d/%d页", page + startPage_ + 1, endPage_);
  return text;
}

// Asked anew at each layout and touch, so a changed reading order needs no rebuild. Without an
// AppDelegate the bar reads left to right.
bool PageNavView::rightToLeft() const {
  auto app = AppDelegate::shared();
  return app && app->orderIndex() == 1;
}

// Expects 0 to maxPage_ - 1, as the thumb is placed without clamping. Lays out at once, so the
// thumb has moved when the call returns.
void PageNavView::setCurrentPage(int page) {
  currentPage_ = page;
  if (currentPageLabel_) currentPageLabel_->setText(pageText(page));
  layoutSubviews();
}

void PageNavView::layoutSubviews() {
  // A bar without pages has no parts to place.
  if (!bgView_) return;
  const bool pad = ui::Device::current().isPad();
  const ui::Rect b = bounds();
  pageIndexLabel_->setFrame({0, downTriangleView_->frame().minY() - 20, 60, 20});

  const ui::TextSize t = ui::measureText(currentPageLabel_->text(), currentPageLabel_->font(), b.width(), b.height());
  const double tw = std::min(t.width, b.width()), th = std::min(t.height, b.height());
  currentPageLabel_->setFrame({(b.width() - tw) / 2, b.height() - th - (pad ? 20 : 0), tw, th});

  // Page 10 of 36 on a phone lies 10/36 of 270, or 75 points, into the row. Right to left, page 0
  // of 10 gives 9/10, the last dot.
  const double r = rightToLeft() ? static_cast<double>(maxPage_ - currentPage_ - 1) / maxPage_
                                 : static_cast<double>(currentPage_) / maxPage_;
  ui::Rect thumb = pageThumbView_->frame();
  thumb.origin.x = x_ + r * length_;
  pageThumbView_->setFrame(thumb);

  // Tested so that later passes do not add the labels again.
  if (pageIndexLabel_->superview() != bgView_) bgView_->addSubview(pageIndexLabel_);
  if (currentPageLabel_->superview() != bgView_) bgView_->addSubview(currentPageLabel_);

  for (auto& sub : subviews()) {
    sub->setBackgroundColor(ui::Color::clearColor());
    for (auto& inner : sub->subviews()) inner->setBackgroundColor(ui::Color::clearColor());
  }
  // The sweep above cleared this label too, and its white text needs the black behind it.
  pageIndexLabel_->setBackgroundColor(ui::Color::blackColor());
}

int PageNavView::dragTo(double fingerX) {
  const double half = kDotSide / 2;
  // Keeps the whole thumb on the row. A built bar has at least one dot, so the lower bound never
  // passes the upper one.
  const double cx = std::clamp(fingerX, x_ + half, x_ + length_ - half);
  // With 10 pages the row is 150 long: 52 points in gives 3.47, so page 3, or page 6 once mirrored
  // for right to left.
  int k = static_cast<int>((cx - x_) / length_ * maxPage_);
  // A one-dot row clamps to its middle, which lies exactly on the end.
  k = std::clamp(k, 0, maxPage_ - 1);
  if (rightToLeft()) k = maxPage_ - 1 - k;
  pageThumbView_->setCenter({cx, pageThumbView_->center().y});
  downTriangleView_->setCenter({cx, downTriangleView_->center().y});
  pageIndexLabel_->setCenter({cx, pageIndexLabel_->center().y});
  return k;
}

void PageNavView::touchesBegan(const std::vector<ui::Touch>& touches, const ui::Event&) {
  if (!bgView_ || touches.empty()) return;
  // Placed before being shown, so the triangle and label do not appear at their previous spot.
  const int k = dragTo(touches.front().locationInView(this).x);
  downTriangleView_->setHidden(false);
  pageIndexLabel_->setHidden(false);
  pageIndexLabel_->setText(pageText(k));
}

void PageNavView::touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event&) {
  if (!bgView_ || touches.empty()) return;
  const int k = dragTo(touches.front().locationInView(this).x);
  pageIndexLabel_->setText(pageText(k));
}

void PageNavView::touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event&) {
  if (!bgView_ || touches.empty()) return;
  downTriangleView_->setHidden(true);
  pageIndexLabel_->setHidden(true);
  const int k = dragTo(touches.front().locationInView(this).x);
  // The owner may rebuild (and release) this bar while it answers.
  auto keep = shared_from_this();
  // The bar does not store k itself. If the owner is gone, the choice is dropped.
  if (auto d = delegate_.lock()) d->navEnded(k);
}
