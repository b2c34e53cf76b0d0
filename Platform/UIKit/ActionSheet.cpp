/*
 * Builds a modal sheet of buttons over a dimmed layer and keeps at most one up through a single
 * shared slot. Showing a sheet dismisses the one in the slot, takes its place, lays out title and
 * buttons from the top down, and then slides the result in. A tap reaches pressButtonAtIndex()
 * through a weak reference; that tells the delegate and then dismisses. The slot owns the shown
 * sheet and the sheet holds its overlay, so dismiss() has to let go of both.
 */
#include "Platform/UIKit/ActionSheet.h"

#include <cassert>
#include <cmath>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Window.h"

namespace ui {
namespace {
constexpr double kButtonHeight = 44;
constexpr double kSlideDuration = 0.3;

// The slot is allocated once and never freed, so a sheet still up when the process ends is not
// destroyed among the static objects.
std::shared_ptr<ActionSheet>& current() {
  static auto* sheet = new std::shared_ptr<ActionSheet>;
  return *sheet;
}

// The dimmed layer takes every touch, so nothing under the sheet can be used.
class SheetOverlay : public View {
 public:
  using View::View;
  void touchesBegan(const std::vector<Touch>&, const Event&) override {}
  void touchesMoved(const std::vector<Touch>&, const Event&) override {}
  void touchesEnded(const std::vector<Touch>&, const Event&) override {}
  void touchesCancelled(const std::vector<Touch>&, const Event&) override {}
};
}  // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
  std::shared_ptr<ActionSheet> s(new ActionSheet);
  s->title_ = std::move(title);
  s->delegate_ = std::move(delegate);
  if (!destructiveButtonTitle.empty()) {
    s->destructiveIndex_ = 0;
    s->buttons_.push_back(std::move(destructiveButtonTitle));
  }
  for (auto& b : otherButtonTitles) s->buttons_.push_back(std::move(b));
  if (!cancelButtonTitle.empty()) {
    // The size before the push is the index the button is about to get: after a destructive button
    // and two others, cancel becomes 3.
    s->cancelIndex_ = static_cast<int>(s->buttons_.size());
    s->buttons_.push_back(std::move(cancelButtonTitle));
  }
  return s;
}

ActionSheet::~ActionSheet() = default;

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<std::size_t>(index)];
}

std::shared_ptr<ActionSheet> ActionSheet::visibleSheet() { return current(); }

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  COMIC_ASSERT_MAIN_THREAD();
  if (visible_ || !view) return;
  // The old sheet has to go before the slot is overwritten, because its dismiss() clears the slot
  // only while the slot still holds it.
  if (auto other = current()) other->dismiss();
  visible_ = true;
  current() = shared_from_this();

  std::shared_ptr<View> host = view->window();
  if (!host) host = view;
  Rect hb = host->bounds();
  auto overlay = View::make<SheetOverlay>(hb);
  overlay->setBackgroundColor(Color::rgba(0, 0, 0, 0.35));
  overlay->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

  bool dark = style_ == ActionSheetStyle::BlackTranslucent || style_ == ActionSheetStyle::BlackOpaque;
  double w = hb.width();
  // Leaves 20 points on each side until the buttons reach 440: a host 320 wide gives 280 at x 20,
  // one 1024 wide gives 440 at x 292.
  double inner = std::min(w - 40, 440.0);
  double x = (w - inner) / 2;
  // y runs down the sheet as pieces are added and ends as its height. Without a title, two plain
  // buttons and cancel give 12 + 52 + 52 + 8 + 52 + 6 = 182.
  double y = 12;
  auto sheet = View::make<View>();
  sheet->setBackgroundColor(dark ? Color::rgba(0, 0, 0, style_ == ActionSheetStyle::BlackOpaque ? 1 : 0.8)
                                 : Color::rgb255(120, 130, 150, 0.95));
  if (!title_.empty()) {
    Font f = Font::systemFont(14);
    double h = std::max(20.0, measureText(title_, f, inner, 200).height);
    auto l = View::make<Label>(Rect(x, y, inner, h));
    l->setText(title_);
    l->setFont(f);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    l->setTextColor(Color::white(0.9));
    l->setUserInteractionEnabled(false);
    sheet->addSubview(l);
    y += h + 10;
  }
  // The buttons hang below the overlay this sheet holds, so a strong reference in their actions
  // would form a cycle.
  std::weak_ptr<ActionSheet> weak = shared_from_this();
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i == cancelIndex_) y += 8;
    auto b = View::make<Button>(Rect(x, y, inner, kButtonHeight));
    b->setTitle(buttons_[static_cast<std::size_t>(i)]);
    b->titleLabel()->setFont(Font::boldSystemFont(18));
    if (i == destructiveIndex_) {
      b->setBackgroundColor(Color::rgb255(200, 40, 40));
      b->setTitleColor(Color::whiteColor());
    } else if (i == cancelIndex_) {
      b->setBackgroundColor(Color::rgb255(40, 40, 40, 0.9));
      b->setTitleColor(Color::whiteColor());
    } else {
      b->setBackgroundColor(Color::white(0.97));
      b->setTitleColor(Color::blackColor());
    }
    b->setCornerRadius(8);
    b->setTag(i);
    b->addTarget(weak, [weak, i] {
      if (auto s = weak.lock()) s->pressButtonAtIndex(i);
    }, ControlEventTouchUpInside);
    sheet->addSubview(b);
    y += kButtonHeight + 8;
  }
  y += 6;
  Rect shown(0, hb.height() - y, w, y);
  // Starts one sheet height too low, just past the bottom edge: with a host 480 high and y at 182,
  // the top slides from 480 to 298.
  sheet->setFrame(shown.offsetBy(0, y));
  sheet->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  overlay->addSubview(sheet);
  host->addSubview(overlay);
  overlay_ = overlay;
  View::animate(kSlideDuration, [&] { sheet->setFrame(shown); });
}

void ActionSheet::pressButtonAtIndex(int index) {
  COMIC_ASSERT_MAIN_THREAD();
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  // The delegate may dismiss this sheet or show another, and both empty the slot's reference; self
  // keeps the object valid for the second look at visible_.
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
  if (visible_) dismiss();
}

void ActionSheet::dismiss() {
  if (!visible_) return;
  // Clearing the slot may drop the last other reference, and overlay_ is still used after that.
  auto self = shared_from_this();
  visible_ = false;
  if (current() == self) current().reset();
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
}

}  // namespace ui
