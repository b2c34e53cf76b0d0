#pragma once
// A stack of screens shown one at a time, the top one in front. Push and pop
// slide the new screen in from the right (or the old one out to the right)
// over kNavigationSlideDuration when animated, or swap at once.
//
// Appearance calls, for a push of B over A while the stack is on screen:
// A viewWillDisappear, B viewWillAppear, then (after the slide)
// A viewDidDisappear, B viewDidAppear; a pop the same with the roles turned.
// The stack itself changes at once: topViewController() answers the new top
// right after push or pop. A push or pop while a slide runs first ends the
// running slide.
//
// The stack's view covers the status bar strip's place; a screen that does
// not want full-screen layout is kept below the strip (see ViewController).
// The navigation bar (44 points, just below the strip) is drawn plain; the
// program's screens hide it and draw their own title bars. Thread-safety:
// main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/ViewController.h"

namespace ui {

constexpr double kNavigationSlideDuration = 0.35;
constexpr double kNavigationBarHeight = 44;

class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  // A stack with root at the bottom.
  static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const;
  std::shared_ptr<ViewController> visibleViewController() const { return topViewController(); }

  void pushViewController(std::shared_ptr<ViewController> vc, Animated animated);
  // Returns the screen taken off, or null when only the root is left.
  std::shared_ptr<ViewController> popViewController(Animated animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(Animated animated);
  // Replaces the stack without animation.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, Animated animated = Animated::No);
  std::shared_ptr<View> navigationBar();

  // True while a slide runs.
  bool isTransitioning() const { return static_cast<bool>(finishTransition_); }

  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  bool extendsUnderStatusBar() const override { return true; }

 protected:
  void loadView() override;
  void viewDidLoad() override;
  std::shared_ptr<ViewController> childShown() const override { return topViewController(); }

 private:
  void adopt(const std::shared_ptr<ViewController>& vc);
  // Where a child's view goes: below the bar when it shows, below the
  // status bar strip unless the child lays out under it.
  Rect contentFrame(const ViewController& child);
  void layoutBar();
  void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool forward,
                  Animated animated, std::vector<std::shared_ptr<ViewController>> released);
  void finishRunningTransition();
  void stackChanged();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<View> bar_;
  bool barHidden_ = false;
  std::function<void()> finishTransition_;
  unsigned transitionSerial_ = 0;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace ui
