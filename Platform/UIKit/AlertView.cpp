#include "Platform/UIKit/AlertView.h"

#include <algorithm>
#include <cassert>
#include <deque>

#include "Platform/Foundation/RunLoop.h"

namespace ui {
namespace {
// The alert on screen and the ones waiting behind it; both hold their alerts
// alive, as a shown alert must outlive the code that showed it.
struct AlertQueue {
  std::shared_ptr<AlertView> visible;
  std::deque<std::shared_ptr<AlertView>> waiting;
};
AlertQueue& queue() {
  static auto* q = new AlertQueue;
  return *q;
}
void assertMain() { assert(foundation::RunLoop::isMainThread()); }
}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::string cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
  std::shared_ptr<AlertView> a(new AlertView);
  a->title_ = std::move(title);
  a->message_ = std::move(message);
  a->delegate_ = std::move(delegate);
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

int AlertView::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  return numberOfButtons() - 1;
}

void AlertView::show() {
  assertMain();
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
  if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
  if (visible_) dismiss();
}

void AlertView::dismiss() {
  assertMain();
  auto& q = queue();
  auto self = shared_from_this();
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
    next->queued_ = false;
    q.visible = next;
    next->present();
  }
}

std::shared_ptr<AlertView> AlertView::visibleAlert() { return queue().visible; }

std::size_t AlertView::queuedCount() { return queue().waiting.size(); }

void AlertView::dismissAllForTesting() {
  auto& q = queue();
  for (auto& a : q.waiting) a->queued_ = false;
  q.waiting.clear();
  if (q.visible) {
    auto v = q.visible;
    v->takeDown();
    q.visible.reset();
  }
}

void AlertView::present() { visible_ = true; }

void AlertView::takeDown() {
  visible_ = false;
  overlay_.reset();
}

}  // namespace ui
