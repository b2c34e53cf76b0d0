/*
 * Keeps stack_ and the visible view hierarchy in step. Push, pop and stack replacement share one
 * pattern: finish any running slide, edit stack_, tell the tab bar controller, then hand the old
 * and new top to transition. That function starts the change and stores its closing work in
 * finishTransition_, which finishRunningTransition runs once, either straight away, when the slide
 * completes, or when another stack change cuts in. Before the view is loaded only stack_ changes,
 * and viewDidLoad later shows whatever is on top.
 */
#include "Platform/UIKit/NavigationController.h"

#include <algorithm>
#include <cassert>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/TabBarController.h"

namespace ui {
namespace {
const unsigned kFlexibleSize = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;

// Screens taken off a stack stay alive until the run loop turns: the pop is
// often called from the popped screen's own button action, which must be
// able to finish (and tell its delegate) after the pop returns.
void releaseLater(std::vector<std::shared_ptr<ViewController>> released) {
  if (released.empty()) return;
  // Copies of the timer's closure share this one vector, so clearing it drops the references held
  // here whichever copy runs.
  auto held = std::make_shared<std::vector<std::shared_ptr<ViewController>>>(std::move(released));
  foundation::RunLoop::main().scheduleTimer(0, false, [held] { held->clear(); });
}
}  // namespace

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<NavigationController>();
  if (root) {
    nav->stack_.push_back(root);
    // adopt calls shared_from_this, so the controller must already be owned by a shared_ptr; a
    // constructor could not do this.
    nav->adopt(root);
  }
  return nav;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& vc) {
  vc->setParentViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
}

void NavigationController::loadView() {
  // The view gets only a weak reference back, so controller and view do not keep each other alive.
  auto v = std::make_shared<ControllerView>(frameInWindow(), weak_from_this());
  v->setClipsToBounds(true);
  setView(v);
}

void NavigationController::viewDidLoad() {
  layoutBar();
  if (auto top = topViewController()) {
    auto v = top->view();
    v->setFrame(contentFrame(*top));
    v->setAutoresizingMask(kFlexibleSize);
    view()->addSubview(v);
  }
}

Rect NavigationController::contentFrame(const ViewController& child) {
  Rect b = view()->bounds();
  if (barHidden_) return frameForChild(child, b);
  // A shown bar stands just below the strip, and every screen below the bar.
  double top = statusBarOverlap() + kNavigationBarHeight;
  // With an overlap of 20 in a 320 by 480 view, top is 64 and the child gets 320 by 416. A view
  // shorter than top gives height 0, not a negative one.
  return Rect(0, top, b.width(), std::max(0.0, b.height() - top));
}

std::shared_ptr<View> NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = View::make<View>(Rect(0, statusBarOverlap(), view()->bounds().width(), kNavigationBarHeight));
    bar_->setBackgroundColor(Color::rgb255(110, 132, 162));
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto title = View::make<Label>(bar_->bounds().insetBy(60, 0));
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::boldSystemFont(20));
    title->setTextColor(Color::whiteColor());
    title->setAutoresizingMask(AutoresizingFlexibleWidth);
    bar_->addSubview(title);
  }
  return bar_;
}

void NavigationController::layoutBar() {
  auto bar = navigationBar();
  bar->setHidden(barHidden_);
  bar->setFrame(Rect(0, statusBarOverlap(), view()->bounds().width(), kNavigationBarHeight));
  // The title is found as the first Label inside the bar, so a label inserted ahead of it would
  // receive the text instead.
  if (auto title = bar->firstDescendantOfKind<Label>()) {
    auto top = topViewController();
    title->setText(top ? top->title() : "");
  }
  if (!bar->superview()) view()->addSubview(bar);
  view()->bringSubviewToFront(bar);
}

void NavigationController::setNavigationBarHidden(bool hidden, Animated animated) {
  barHidden_ = hidden;
  // Before loading, the flag alone is enough: viewDidLoad lays out the bar and the top screen from
  // it.
  if (!isViewLoaded()) return;
  layoutBar();
  if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame(*top));
}

void NavigationController::finishRunningTransition() {
  if (!finishTransition_) return;
  // Makes the completion of the interrupted slide stale, so it cannot finish the transition that
  // follows.
  ++transitionSerial_;
  // Emptied before the call because finish runs appearance callbacks: one that pushes or pops
  // finds no transition running and may store a new one without destroying the closure being
  // executed.
  auto finish = std::move(finishTransition_);
  finishTransition_ = nullptr;
  finish();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, Animated animated) {
  COMIC_ASSERT_MAIN_THREAD();
  if (!vc) return;
  for (auto& existing : stack_) {
    if (existing == vc) return;  // a screen sits on a stack once
  }
  finishRunningTransition();
  // Read only after the running transition has ended, since its callbacks may change the stack.
  auto from = topViewController();
  stack_.push_back(vc);
  adopt(vc);
  stackChanged();
  if (from) {
    transition(from, vc, true, animated, {});
  } else if (isViewLoaded()) {
    transition(nullptr, vc, true, Animated::No, {});
  }
}

std::shared_ptr<ViewController> NavigationController::popViewController(Animated animated) {
  COMIC_ASSERT_MAIN_THREAD();
  if (stack_.size() < 2) return nullptr;
  finishRunningTransition();
  auto from = stack_.back();
  stack_.pop_back();
  stackChanged();
  transition(from, stack_.back(), false, animated, {from});
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(Animated animated) {
  COMIC_ASSERT_MAIN_THREAD();
  if (stack_.size() < 2) return {};
  finishRunningTransition();
  auto from = stack_.back();
  // From A, B, C, D this takes B, C, D in stack order. Only D takes part in the transition; B and
  // C are just released.
  std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
  stack_.resize(1);
  stackChanged();
  transition(from, stack_.front(), false, animated, popped);
  return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
  finishRunningTransition();
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> released;
  for (auto& old : stack_) {
    if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) released.push_back(old);
  }
  stack_ = std::move(vcs);
  for (auto& vc : stack_) adopt(vc);
  stackChanged();
  auto to = topViewController();
  // When the top stays the same, as in A, B, C becoming A, C, nothing visible changes and B is
  // only released.
  if (from != to && (from || to)) {
    if (to) {
      transition(from, to, true, Animated::No, released);
    } else {
      if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
      for (auto& r : released) r->setParentViewController(nullptr);
      releaseLater(std::move(released));
    }
  } else {
    for (auto& r : released) r->setParentViewController(nullptr);
    releaseLater(std::move(released));
  }
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool forward, Animated animated,
                                      std::vector<std::shared_ptr<ViewController>> released) {
  if (!isViewLoaded()) {
    // Nothing is shown yet; viewDidLoad puts the top screen in place.
    for (auto& r : released) r->setParentViewController(nullptr);
    releaseLater(std::move(released));
    return;
  }
  layoutBar();
  bool onScreen = isAppearing();
  bool slide = animated == Animated::Yes && onScreen && from && to;
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
  }
  Rect frame = contentFrame(*to);
  auto toView = to->view();
  toView->setAutoresizingMask(kFlexibleSize);
  auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
  // Two controllers may share one view; treating it as leaving would remove the view just shown.
  if (fromView == toView) fromView = nullptr;
  if (forward || !fromView) {
    view()->addSubview(toView);
  } else {
    // On a pop the uncovered screen goes underneath, so the old one slides away over it.
    view()->insertSubviewBelow(toView, fromView);
  }
  view()->bringSubviewToFront(navigationBar());

  auto weakSelf = std::weak_ptr<ViewController>(shared_from_this());
  std::weak_ptr<ViewController> weakFrom = from, weakTo = to;
  // Each screen keeps its own top while it slides: one laid out under the
  // status bar and one below it may pass each other.
  Rect fromFrame = from ? contentFrame(*from) : frame;
  // The closure holds this controller weakly, as it is stored in the controller itself. Locking it
  // also keeps the controller alive through the callbacks below. onScreen is the value from the
  // start, so each begin call is matched by an end call.
  finishTransition_ = [this, weakSelf, weakFrom, weakTo, fromView, toView, fromFrame, onScreen, released]() mutable {
    auto self = weakSelf.lock();
    if (!self) return;
    if (fromView) {
      fromView->removeAllAnimations();
      if (fromView->superview() == view()) fromView->removeFromSuperview();
      fromView->setFrame(fromFrame);
    }
    toView->removeAllAnimations();
    // Computed afresh, because the bounds or the bar may have changed during the slide.
    if (auto t = weakTo.lock()) toView->setFrame(contentFrame(*t));
    if (onScreen) {
      if (auto f = weakFrom.lock()) f->endAppearanceTransition();
      if (auto t = weakTo.lock()) t->endAppearanceTransition();
    }
    for (auto& r : released) {
      // By now a popped screen may belong to another controller, whose parent link must stay.
      if (r->parentViewController().get() == this) r->setParentViewController(nullptr);
    }
    releaseLater(std::move(released));
  };

  if (!slide) {
    toView->setFrame(frame);
    finishRunningTransition();
    return;
  }
  double w = frame.width();
  // At width 320 a push brings the new screen from x 320 to 0 while the old one moves to about
  // -107; a pop mirrors this.
  Rect fromEnd = forward ? fromFrame.offsetBy(-w / 3, 0) : fromFrame.offsetBy(w, 0);
  toView->setFrame(forward ? frame.offsetBy(w, 0) : frame.offsetBy(-w / 3, 0));
  unsigned serial = ++transitionSerial_;
  View::animate(
      kNavigationSlideDuration,
      [&] {
        toView->setFrame(frame);
        if (fromView) fromView->setFrame(fromEnd);
      },
      [weakSelf, this, serial](bool) {
        // A slide given serial 5 and then interrupted finds 6 or more here and does nothing.
        if (!weakSelf.lock() || serial != transitionSerial_) return;
        finishRunningTransition();
      });
}

void NavigationController::stackChanged() {
  // Runs after stack_ changes and before transition, so frames are measured once the tab bar has
  // been updated.
  if (auto tab = tabBarController()) tab->updateTabBarVisibility();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto top = topViewController();
  return top ? top->shouldAutorotateToInterfaceOrientation(o) : o == InterfaceOrientation::Portrait;
}

}  // namespace ui
