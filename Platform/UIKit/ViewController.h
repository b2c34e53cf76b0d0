#pragma once
// A screen: owns one view, built on first access (loadView, then
// viewDidLoad), and hears when that view appears and disappears.
//
// Appearance: a controller inside a navigation or tab bar controller is told
// by its container; a controller whose view is put straight into a window
// (the tab frame's root) is told when its view joins or leaves the window.
// The calls always come in pairs and in order: viewWillAppear, then
// viewDidAppear; viewWillDisappear, then viewDidDisappear; a controller that
// is already on screen is not told it appears again.
//
// Ownership: containers own their children; a child refers to its parent
// weakly. The view refers to its controller weakly (the controller is the
// view's next responder, so touches the view leaves unhandled reach it).
// Thread-safety: main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/Responder.h"
#include "Platform/UIKit/Screen.h"
#include "Platform/UIKit/View.h"

namespace ui {

class Image;
class NavigationController;
class TabBarController;

// Numbered as the device reports orientations.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };
inline bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
// The interface orientation a device turn asks for; none for unknown, face
// up and face down (the interface keeps its way then).
inline std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation o) {
  int n = static_cast<int>(o);
  if (n < 1 || n > 4) return std::nullopt;
  return static_cast<InterfaceOrientation>(n);
}

// A screen's entry in the tab bar.
struct TabBarItem {
  std::string title;
  std::shared_ptr<Image> image;
  int tag = 0;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

  // Builds the view on first use.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Replaces the view (a nullptr unloads it; the next view() builds anew).
  void setView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  // Changing the item through this reference shows in the tab bar at its
  // next drawing.
  TabBarItem& tabBarItem();
  const TabBarItem& tabBarItem() const { return tabBarItem_; }

  // Whether the tab bar goes away while this screen is on a navigation stack.
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }

  // The containers this screen sits in (nearest first), or null.
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;

  // True between viewWillAppear and viewWillDisappear.
  bool isAppearing() const { return appearance_ == Appearance::WillAppear || appearance_ == Appearance::Appeared; }
  bool isOnScreen() const { return appearance_ == Appearance::Appeared; }

  // Rotation.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait;
  }
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation o, double duration) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
  InterfaceOrientation interfaceOrientation() const { return orientation_; }
  // Asks this screen (containers ask the screen they show) and, when it
  // agrees, tells it willRotate, turns and tells it didRotate. Returns
  // whether it turned.
  bool rotateToInterfaceOrientation(InterfaceOrientation o, double duration = 0.3);

  // The frame a root screen's view gets: the screen below the status bar.
  static Rect applicationFrame();

  // Full-screen layout: a screen that wants it lays its view out over the
  // whole screen, under the status bar strip, which it then shows and hides
  // itself (a reader whose header stands just below the strip and whose
  // pages reach up to the screen's top while the strip is away). Any other
  // screen's view starts below the strip, whether the strip shows or not.
  // Set it before the screen is shown; its container places it anew at the
  // next push or layout.
  bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
  void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }
  // Whether this screen's view covers the strip's place: one that wants
  // full-screen layout does, and so does every container, which keeps those
  // of its children that do not clear of the strip itself.
  virtual bool extendsUnderStatusBar() const { return wantsFullScreenLayout_; }
  // The frame this screen's view gets when it is put straight into the
  // window: the whole screen when it extends under the status bar, else the
  // application frame.
  Rect frameInWindow() const;

  // Responder: touches the view leaves unhandled come here, then go on to
  // the view's superview.
  std::shared_ptr<Responder> nextResponder() const override;

  // For containers: the appearance calls around showing or hiding the view.
  void beginAppearanceTransition(bool appearing, Animated animated);
  void endAppearanceTransition();
  // For containers: adopting and releasing children.
  void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }

  // Called when the view joined (true) or left a window; a screen without a
  // container then hears its appearance calls.
  void viewMovedToWindow(bool inWindow);

 protected:
  // Makes the view: a plain view with frameInWindow(). Overrides call
  // setView().
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(Animated animated) {}
  virtual void viewDidAppear(Animated animated) {}
  virtual void viewWillDisappear(Animated animated) {}
  virtual void viewDidDisappear(Animated animated) {}
  // Containers pass appearance and rotation on to the child they show.
  virtual std::shared_ptr<ViewController> childShown() const { return nullptr; }
  // For containers: how far the status bar strip reaches down into this
  // view (0 to the strip's height), found from where the view stands on the
  // screen through its containers, so it holds before the view joins a
  // window.
  double statusBarOverlap();
  // For containers: the frame of a child within `area` of this view: the
  // whole area for a child that extends under the status bar, else the area
  // less the part the strip covers.
  Rect frameForChild(const ViewController& child, Rect area);

 private:
  enum class Appearance { Disappeared, WillAppear, Appeared, WillDisappear };
  void attachView();

  std::shared_ptr<View> view_;
  std::weak_ptr<ViewController> parent_;
  std::string title_;
  TabBarItem tabBarItem_;
  bool hidesBottomBar_ = false;
  bool wantsFullScreenLayout_ = false;
  bool loadingView_ = false;
  Appearance appearance_ = Appearance::Disappeared;
  bool transitionAppearing_ = false;
  Animated transitionAnimated_ = Animated::No;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

// The view a controller makes for itself in loadView(): it tells the
// controller when it joins or leaves a window. Containers use it too.
// It follows its superview's size (a window turned to landscape).
class ControllerView : public View {
 public:
  ControllerView(Rect frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  }
  void didMoveToWindow() override;

 private:
  std::weak_ptr<ViewController> owner_;
};

}  // namespace ui
