/*
 * Builds a controller's view on first use, fits child views below the status bar, and passes
 * appearance and rotation events down the chain of shown children. A controller without a parent
 * learns from its view's move into or out of a window that it appears or disappears; one with a
 * parent relies on that parent to drive its transitions. Appearance runs in two steps, begin then
 * end, with the state kept between them.
 */
#include "Platform/UIKit/ViewController.h"

#include <algorithm>
#include <cassert>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/TabBarController.h"

namespace ui {
// This is how a screen without a container hears that it appears. A screen
// put into the window while an alert is up (the tab frame built behind a
// network alert) must not cover the alert.
void ControllerView::didMoveToWindow() {
  if (auto c = owner_.lock()) c->viewMovedToWindow(window() != nullptr);
  if (window()) AlertView::keepInFront();
}

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

Rect ViewController::applicationFrame() { return Screen::main().applicationFrame(); }

Rect ViewController::frameInWindow() const {
  return extendsUnderStatusBar() ? Screen::main().bounds() : applicationFrame();
}

// Each container's overlap becomes the limit for its child. With a bar 20 high, a root view at y 0
// is overlapped by 20; its child at y 0 also gets 20, while a child at y 44 gets 20 - 44, clamped
// to 0.
double ViewController::statusBarOverlap() {
  // A root view's frame is in window coordinates; a child's is in its
  // container's view, whose overlap is found the same way.
  double top = isViewLoaded() ? view_->frame().minY() : frameInWindow().minY();
  double above = Application::kStatusBarHeight;
  if (auto parent = parentViewController()) above = parent->statusBarOverlap();
  return std::clamp(above - top, 0.0, Application::kStatusBarHeight);
}

Rect ViewController::frameForChild(const ViewController& child, Rect area) {
  if (child.extendsUnderStatusBar()) return area;
  double covered = std::max(0.0, statusBarOverlap() - area.minY());
  // Keeps the height from going negative when the area is shorter than the overlap. With an
  // overlap of 20, an area at y 0 and 480 high becomes y 20 and 460 high.
  covered = std::min(covered, area.height());
  return Rect(area.minX(), area.minY() + covered, area.width(), area.height() - covered);
}

std::shared_ptr<View> ViewController::view() {
  COMIC_ASSERT_MAIN_THREAD();
  // The flag stops a view() call made inside loadView() from loading again; such a call returns
  // whatever is set so far, possibly null.
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    if (!view_) view_ = std::make_shared<ControllerView>(frameInWindow(), weak_from_this());
    attachView();
    // Cleared before viewDidLoad(), so a setView() made there attaches the new view itself.
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  view_ = std::make_shared<ControllerView>(frameInWindow(), weak_from_this());
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ == view) return;
  // The replaced view must stop routing its events through this controller.
  if (view_) view_->setNextResponderOverride({});
  view_ = std::move(view);
  if (view_ && !loadingView_) attachView();
}

void ViewController::attachView() {
  if (view_) view_->setNextResponderOverride(weak_from_this());
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
  // The view's chain comes here first, then goes on to its superview.
  if (view_) return view_->superview();
  return nullptr;
}

TabBarItem& ViewController::tabBarItem() {
  if (auto tabs = std::dynamic_pointer_cast<TabBarController>(parentViewController())) tabs->reloadTabBarItems();
  return tabBarItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (auto p = parentViewController(); p; p = p->parentViewController()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parentViewController(); p; p = p->parentViewController()) {
    if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
  }
  return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, Animated animated) {
  // Holds the controller alive should a callback drop its last owner.
  auto self = shared_from_this();
  if (appearing) {
    if (appearance_ == Appearance::WillAppear || appearance_ == Appearance::Appeared) return;
    view();
    // Set before the callback, so a nested begin in the same direction returns at once. The
    // opposite direction is still accepted midway.
    appearance_ = Appearance::WillAppear;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::WillDisappear || appearance_ == Appearance::Disappeared) return;
    appearance_ = Appearance::WillDisappear;
    viewWillDisappear(animated);
  }
  transitionAnimated_ = animated;
  if (auto child = childShown()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto self = shared_from_this();
  if (appearance_ == Appearance::WillAppear) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(transitionAnimated_);
  } else if (appearance_ == Appearance::WillDisappear) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(transitionAnimated_);
  } else {
    // With no transition begun, the shown child isn't told either.
    return;
  }
  if (auto child = childShown()) child->endAppearanceTransition();
}

void ViewController::viewMovedToWindow(bool inWindow) {
  if (parentViewController()) return;  // the container speaks for its children
  beginAppearanceTransition(inWindow, Animated::No);
  endAppearanceTransition();
}

bool ViewController::rotateToInterfaceOrientation(InterfaceOrientation o, double duration) {
  std::vector<std::shared_ptr<ViewController>> chain{shared_from_this()};
  while (auto c = chain.back()->childShown()) chain.push_back(c);
  // The deepest shown child alone decides, before anything has changed.
  if (!chain.back()->shouldAutorotateToInterfaceOrientation(o)) return false;
  InterfaceOrientation from = orientation_;
  for (auto& c : chain) c->willRotateToInterfaceOrientation(o, duration);
  // Every controller gets the new orientation before the first didRotate call, so those callbacks
  // see one consistent value along the chain.
  for (auto& c : chain) c->orientation_ = o;
  for (auto& c : chain) c->didRotateFromInterfaceOrientation(from);
  return true;
}

}  // namespace ui
