/*
 * Turns a table's vertical offset into the stages of pull to refresh. The start of a drag resets
 * the header, scrolling compares the previous offset with the current one to change text and
 * arrow, and letting go far enough opens an inset and calls the owner's doRefresh. finishRefresh
 * closes the inset again after a short delay, while setLoading enters the refreshing state without
 * a drag. Labels, arrow and spinner have no fields; they are rebuilt as needed and found by tag or
 * type.
 */
#include "Src/Shell/TableRefreshHeaderView.h"

#include <numbers>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Src/Shell/MyColor.h"

namespace {

// Offsets turn negative as the table is pulled down. Past -50 the header asks for more, past -80
// letting go refreshes, and an inset of 60 holds the header open meanwhile.
constexpr double kArmedOffset = -80;
constexpr double kRestOffset = -50;
constexpr double kRefreshInset = 60;

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, const std::string& text) {
  auto label = ui::View::make<ui::Label>(frame);
  label->setFont(ui::Font::systemFont(16));
  // Hexadecimal 64 is 100, so each channel is 100: a dark grey.
  label->setTextColor(MyColor::colorWithHexString("#646464"));
  label->setTextAlignment(ui::TextAlignment::Left);
  label->setBackgroundColor(ui::Color::clearColor());
  label->setText(text);
  return label;
}

template <typename T>
void forEachSubviewOf(const ui::View& view, const std::function<void(T&)>& fn) {
  for (auto& v : view.subviewsOfKind<T>()) fn(*v);
}

}  // namespace

// A top of -70 and a height of 70 put the bottom edge at 0, just above the table's content.
TableRefreshHeaderView::TableRefreshHeaderView() : ui::View(ui::Rect{0, -70, 320, 70}) {}

std::shared_ptr<TableRefreshHeaderView> TableRefreshHeaderView::initWithTableView(
    const std::shared_ptr<ui::ScrollView>& table) {
  // The new header has no delegate yet, so its date line stays empty until
  // addRefreshNewsListHeader runs again.
  auto header = ui::View::make<TableRefreshHeaderView>();
  header->fatherView_ = table;
  header->addRefreshNewsListHeader();
  header->m_table_scroll_y = 0;
  return header;
}

// Replaces the header's own four views and keeps other subviews. Fresh views also undo an arrow
// that was turned or hidden and a spinner that was running.
void TableRefreshHeaderView::addRefreshNewsListHeader() {
  // A copy of the list, because removing views would disturb a loop over the live one.
  const auto current = subviews();
  for (auto& v : current) {
    const int tag = v->tag();
    if (tag == kArrowTag || tag == kStatusTag || tag == kDateTag || tag == kSpinnerTag) v->removeFromSuperview();
  }
  auto status = makeLabel({100, 0, 320, 60}, "继续下拉刷新");
  status->setTag(kStatusTag);
  addSubview(status);

  std::string date;
  if (auto owner = tableDelegate())
    if (auto text = owner->getRefreshDate()) date = *text;
  auto dateLabel = makeLabel({100, 20, 320, 60}, date);
  dateLabel->setTag(kDateTag);
  addSubview(dateLabel);

  auto arrow = ui::View::make<ui::ImageView>(ui::Rect{79, 28, 17, 23});
  arrow->setImage(ui::Image::imageNamed("refresh@2x.png"));
  arrow->setTag(kArrowTag);
  addSubview(arrow);
  bringSubviewToFront(arrow);

  auto spinner = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
  const auto side = spinner->sizeThatFits({});
  // Shares the arrow's origin, as the spinner takes its place during a refresh.
  spinner->setFrame({79, 28, side.width, side.height});
  spinner->setTag(kSpinnerTag);
  spinner->stopAnimating();
  addSubview(spinner);
}

// Acts only when a threshold is crossed between two calls, so each animation starts once per
// crossing. A fast pull from -30 to -90 crosses both; the -80 block runs later and its text wins.
void TableRefreshHeaderView::tableDidScrolling() {
  if (bSetLoading_) return;
  auto table = fatherView();
  if (!table) return;
  auto status = std::dynamic_pointer_cast<ui::Label>(viewWithTag(kStatusTag));
  auto arrow = std::dynamic_pointer_cast<ui::ImageView>(viewWithTag(kArrowTag));
  const double prev = m_table_scroll_y;
  const double cur = table->contentOffset().y;

  if (prev >= kRestOffset && cur < kRestOffset) {
    if (status) status->setText("继续下拉刷新");
    if (arrow) arrow->setImage(ui::Image::imageNamed("refresh@2x.png"));
  }
  if (prev < kRestOffset && cur >= kRestOffset) {
    if (arrow) arrow->setHidden(false);
    if (status) status->setText("继续下拉刷新");
    if (arrow) {
      ui::View::beginAnimations("");
      ui::View::setAnimationDuration(0.4);
      // A full turn equals no rotation, so the arrow ends as it was first drawn; the half turn
      // below points it the other way.
      arrow->setTransform(ui::AffineTransform::rotation(2 * std::numbers::pi));
      ui::View::commitAnimations();
    }
  }
  if (prev >= kArmedOffset && cur < kArmedOffset) {
    if (arrow) arrow->setHidden(false);
    if (status) status->setText("松开立即刷新");
    if (arrow) {
      ui::View::beginAnimations("");
      ui::View::setAnimationDuration(0.4);
      arrow->setTransform(ui::AffineTransform::rotation(std::numbers::pi));
      ui::View::commitAnimations();
    }
  }
  // An open inset means a refresh is in progress. This check comes after the crossings so that it
  // overrides the text and arrow they have just set.
  if (table->contentInset() != ui::EdgeInsets{}) showRefreshingLook();
  m_table_scroll_y = cur;
}

void TableRefreshHeaderView::showRefreshingLook() {
  for (auto& v : subviews()) {
    if (v->tag() == kStatusTag)
      if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) label->setText("正在刷新");
  }
  forEachSubviewOf<ui::ImageView>(*this, [](ui::ImageView& v) { v.setHidden(true); });
  forEachSubviewOf<ui::ActivityIndicator>(*this, [](ui::ActivityIndicator& v) { v.startAnimating(); });
}

// Uses the same strict limit as the scrolling text: -81 refreshes and exactly -80 does not. The
// inset is opened before the owner is called.
void TableRefreshHeaderView::tableEndDragging() {
  auto table = fatherView();
  if (!table || table->contentOffset().y >= kArmedOffset) return;
  ui::View::beginAnimations("");
  ui::View::setAnimationDuration(0.3);
  table->setContentInset({kRefreshInset, 0, 0, 0});
  ui::View::commitAnimations();
  if (auto owner = tableDelegate()) owner->doRefresh();
}

void TableRefreshHeaderView::stopSpinners() {
  forEachSubviewOf<ui::ActivityIndicator>(*this, [](ui::ActivityIndicator& v) { v.stopAnimating(); });
}

void TableRefreshHeaderView::collapseInset() {
  auto table = fatherView();
  if (!table) return;
  ui::View::beginAnimations("");
  ui::View::setAnimationDuration(0.3);
  table->setContentInset({});
  ui::View::commitAnimations();
}

void TableRefreshHeaderView::showTableImageViews(bool bringToFront) {
  auto table = fatherView();
  if (!table) return;
  for (auto& v : table->subviewsOfKind<ui::ImageView>()) {
    v->setHidden(false);
    if (bringToFront) table->bringSubviewToFront(v);
  }
}

// Returns the header and table to the resting state. The stored offset goes back to 0 so that the
// new pull crosses both thresholds afresh.
void TableRefreshHeaderView::tableBeginDragging() {
  stopSpinners();
  collapseInset();
  showTableImageViews(true);
  addRefreshNewsListHeader();
  m_table_scroll_y = 0;
  // A table pulled below its top when a drag starts (a refresh holding the
  // inset) is not left unable to scroll: it always takes touches again here,
  // so the collapse above can be followed by a normal drag.
  if (auto table = fatherView()) table->setUserInteractionEnabled(true);
}

// Scrolling is handled again at once, but the spinner and inset stay for half a second. The weak
// capture makes the delayed step do nothing if the header is gone by then.
void TableRefreshHeaderView::finishRefresh() {
  bSetLoading_ = false;
  auto self = std::static_pointer_cast<TableRefreshHeaderView>(shared_from_this());
  foundation::RunLoop::main().performAfterDelay(0.5, self, "finishRefresh", [weak = std::weak_ptr(self)] {
    auto header = weak.lock();
    if (!header) return;
    header->stopSpinners();
    header->collapseInset();
    header->showTableImageViews(false);
  });
}

// Shows the refreshing state without calling doRefresh, so the owner starts the fetch itself. The
// flag is set first because the move to -60 crosses -50, which tableDidScrolling would otherwise
// treat as a pull. The views are rebuilt before the look is applied, or the new ones would show
// the resting state.
void TableRefreshHeaderView::setLoading() {
  bSetLoading_ = true;
  addRefreshNewsListHeader();
  showRefreshingLook();
  auto table = fatherView();
  if (!table) return;
  ui::View::beginAnimations("");
  ui::View::setAnimationDuration(0.3);
  table->setContentOffset({0, -kRefreshInset});
  table->setContentInset({kRefreshInset, 0, 0, 0});
  ui::View::commitAnimations();
}
