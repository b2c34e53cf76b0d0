/*
 * Shows modal alerts one at a time, in the order they were asked for. show() either presents an
 * alert at once or puts it at the end of a shared queue; a button press tells the delegate and
 * then dismisses, and dismissing the visible alert presents the next in line. The flags queued_
 * and visible_ mirror an alert's place in that queue, so flag and queue must change together.
 * present() builds the views from the texts and buttons held at that moment, and takeDown()
 * removes them without touching the queue.
 */
#include "Platform/UIKit/AlertView.h"

#include <algorithm>
#include <cmath>
#include <cassert>
#include <deque>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Window.h"

namespace ui {
namespace {
// The alert on screen and the ones waiting behind it; both hold their alerts
// alive, as a shown alert must outlive the code that showed it.
struct AlertQueue {
  std::shared_ptr<AlertView> visible;
  std::deque<std::shared_ptr<AlertView>> waiting;
};
// Allocated once and never freed, so alerts still held when the process ends are not destroyed
// among the static objects.
AlertQueue& queue() {
  static auto* q = new AlertQueue;
  return *q;
}
void assertMain() { COMIC_ASSERT_MAIN_THREAD(); }
}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
  std::shared_ptr<AlertView> a(new AlertView);
  a->title_ = std::move(title);
  a->message_ = std::move(message);
  a->delegate_ = std::move(delegate);
  // Cancel comes first here, whereas an ActionSheet puts it last: cancel and two others are
  // numbered 0, 1 and 2. Without a cancel title the others start at 0.
  if (!cancelButtonTitle.empty()) {
    a->cancelIndex_ = 0;
    a->buttons_.push_back(std::move(cancelButtonTitle));
  }
  for (auto& b : otherButtonTitles) a->buttons_.push_back(std::move(b));
  return a;
}

AlertView::~AlertView() = default;

std::string AlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<std::size_t>(index)];
}

// Returns the new button's index, which is the last one. Button views are made once, in present(),
// so a title added later gets no view on screen.
int AlertView::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  return numberOfButtons() - 1;
}

void AlertView::show() {
  assertMain();
  // An alert holds one place at most, so showing it again while it waits or is up does nothing.
  if (queued_ || visible_) return;
  auto& q = queue();
  auto self = shared_from_this();
  if (!q.visible) {
    q.visible = self;
    present();
  } else {
    queued_ = true;
    q.waiting.push_back(self);
  }
}

bool AlertView::isVisible() const { return visible_; }

void AlertView::pressButtonAtIndex(int index) {
  assertMain();
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  // Keep this alert alive while its delegate runs: the delegate may drop the
  // last other reference, or show the next alert from inside the call.
  auto self = shared_from_this();
  // This alert still fills the visible slot during the call, so an alert the delegate shows is
  // queued and gets its turn through dismiss(). If the delegate has dismissed this one itself,
  // visible_ is already false afterwards.
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
  if (visible_) dismiss();
}

void AlertView::dismiss() {
  assertMain();
  auto& q = queue();
  auto self = shared_from_this();
  // A waiting alert has no views yet, so it only leaves the queue; the alert on screen stays.
  if (queued_) {
    queued_ = false;
    q.waiting.erase(std::remove(q.waiting.begin(), q.waiting.end(), self), q.waiting.end());
    return;
  }
  if (!visible_) return;
  takeDown();
  q.visible.reset();
  if (!q.waiting.empty()) {
    auto next = q.waiting.front();
    q.waiting.pop_front();
    // present() sets visible_ but does not clear queued_. Left set, it would send a later
    // dismiss() into the waiting branch above, and the alert would stay on screen.
    next->queued_ = false;
    q.visible = next;
    next->present();
  }
}

std::shared_ptr<AlertView> AlertView::visibleAlert() { return queue().visible; }

void AlertView::keepInFront() {
  // A sheet is raised first, so an alert (the more urgent) ends on top.
  if (auto sheet = ActionSheet::visibleSheet()) {
    if (auto o = sheet->overlayView()) {
      if (auto sup = o->superview()) sup->bringSubviewToFront(o);
    }
  }
  // An alert presented without a window has no overlay and is passed over.
  if (auto a = queue().visible; a && a->overlay_) {
    if (auto sup = a->overlay_->superview()) sup->bringSubviewToFront(a->overlay_);
  }
}

std::size_t AlertView::queuedCount() { return queue().waiting.size(); }

void AlertView::dismissAllForTesting() {
  auto& q = queue();
  // The flags are reset along with the queue, since show() ignores an alert whose queued_ is still
  // set. The visible alert then goes through takeDown(), which presents no successor.
  for (auto& a : q.waiting) a->queued_ = false;
  q.waiting.clear();
  if (q.visible) {
    auto v = q.visible;
    v->takeDown();
    q.visible.reset();
  }
}

namespace {
constexpr double kBoxWidth = 284;
constexpr double kButtonHeight = 43;

// The dimmed layer takes every touch, so nothing under an alert can be used.
class AlertOverlay : public View {
 public:
  using View::View;
  void touchesBegan(const std::vector<Touch>&, const Event&) override {}
  void touchesMoved(const std::vector<Touch>&, const Event&) override {}
  void touchesEnded(const std::vector<Touch>&, const Event&) override {}
  void touchesCancelled(const std::vector<Touch>&, const Event&) override {}
};
}  // namespace

void AlertView::present() {
  // Set before the window check, so an alert without views can still be pressed and dismissed, and
  // still holds back the ones waiting.
  visible_ = true;
  auto window = Window::keyWindow();
  if (!window) return;  // headless without a window: the alert exists all the same
  Rect wb = window->bounds();
  auto overlay = View::make<AlertOverlay>(wb);
  overlay->setBackgroundColor(Color::rgba(0, 0, 0, 0.45));
  overlay->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

  double inner = kBoxWidth - 24;
  double y = 16;
  auto box = View::make<View>();
  box->setBackgroundColor(Color::rgb255(18, 38, 88, 0.92));
  box->setCornerRadius(10);
  box->setBorder(2, Color::white(1, 0.85));
  if (!title_.empty()) {
    Font f = Font::boldSystemFont(18);
    double h = std::max(22.0, measureText(title_, f, inner, 200).height);
    auto l = View::make<Label>(Rect(12, y, inner, h));
    l->setText(title_);
    l->setFont(f);
    l->setNumberOfLines(0);
    l->setTextColor(Color::whiteColor());
    l->setTextAlignment(TextAlignment::Center);
    l->setUserInteractionEnabled(false);
    box->addSubview(l);
    y += h + 8;
  }
  if (!message_.empty()) {
    Font f = Font::systemFont(16);
    // At least 20 points high and at most half the window: in a window 480 high, a long message
    // gets 240.
    double h = std::min(wb.height() * 0.5, std::max(20.0, measureText(message_, f, inner, 1000).height));
    auto l = View::make<Label>(Rect(12, y, inner, h));
    l->setText(message_);
    l->setFont(f);
    l->setNumberOfLines(0);
    l->setTextColor(Color::whiteColor());
    l->setTextAlignment(TextAlignment::Center);
    l->setUserInteractionEnabled(false);
    box->addSubview(l);
    y += h + 12;
  }
  // The buttons hang below the overlay this alert holds, so a strong reference in their actions
  // would form a cycle.
  std::weak_ptr<AlertView> weak = shared_from_this();
  auto makeButton = [&](int i, Rect frame) {
    auto b = View::make<Button>(frame);
    b->setTitle(buttons_[static_cast<std::size_t>(i)]);
    b->setTitleColor(Color::whiteColor());
    b->titleLabel()->setFont(i == cancelIndex_ ? Font::systemFont(17) : Font::boldSystemFont(17));
    b->setBackgroundColor(i == cancelIndex_ ? Color::white(1, 0.12) : Color::white(1, 0.22));
    b->setCornerRadius(6);
    b->setBorder(1, Color::white(1, 0.35));
    b->setTag(i);
    b->addTarget(weak, [weak, i] {
      if (auto a = weak.lock()) a->pressButtonAtIndex(i);
    }, ControlEventTouchUpInside);
    box->addSubview(b);
  };
  int n = numberOfButtons();
  if (n == 2) {
    // Two buttons share one row: inner is 260, so each is (260 - 8) / 2 = 126 wide, at x 12 and
    // 146, and the second ends 12 points short of the box's edge.
    double w = (inner - 8) / 2;
    makeButton(0, Rect(12, y, w, kButtonHeight));
    makeButton(1, Rect(12 + w + 8, y, w, kButtonHeight));
    y += kButtonHeight + 12;
  } else {
    for (int i = 0; i < n; ++i) {
      makeButton(i, Rect(12, y, inner, kButtonHeight));
      y += kButtonHeight + 8;
    }
    // The last stacked button already has 8 points below it, so 4 more give the same bottom margin
    // of 12 as the row of two. Three buttons take 3 * 51 + 4 = 157.
    y += n > 0 ? 4 : 0;
  }
  // The frame comes last because y is the box's height only now. Rounding keeps the origin on
  // whole points: in a window of 320 by 480 with y at 145, x is 18 and the top goes from 167.5 to
  // 168.
  box->setFrame(Rect(std::round((wb.width() - kBoxWidth) / 2), std::round((wb.height() - y) / 2), kBoxWidth, y));
  box->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                           AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
  overlay->addSubview(box);
  window->addSubview(overlay);
  overlay_ = overlay;
}

// Leaves the queue's visible slot filled: the caller clears it afterwards, or later alerts would
// wait behind one that is gone.
void AlertView::takeDown() {
  visible_ = false;
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
}

}  // namespace ui
