/*
 * These tests drive navigation and tab bar controllers through a simulated window and check which
 * appearance and rotation calls reach the screens, in what order, and where the views end up. The
 * test screens write their calls into one log in the fixture, so the order between different
 * screens can be compared. A test shows a container's view, changes the stack or the selection,
 * lets time pass or flushes through the driver, then takes the log and compares it as a whole.
 * Taking empties the log, so an expectation covers just the calls since the previous take.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/TabBarController.h"
#include "Platform/UIKit/ViewController.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

using Log = std::vector<std::string>;

// Where a view stands on the screen: the frames that matter to the eye.
Rect inWindow(const std::shared_ptr<View>& v) { return v->convertRectToView(v->bounds(), nullptr); }

// Logs its name with the appearance and rotation calls it gets, but counts loads and touches
// apart, so that those never disturb an expected call sequence.
class Screen : public ViewController {
 public:
  Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  int loads = 0, touches = 0;
  // Answer to the autorotate question for all orientations alike; a test sets it to false to play
  // a screen that refuses to turn.
  bool allowTurn = true;
  void viewDidLoad() override { ++loads; }
  void viewWillAppear(Animated) override { log_->push_back(name_ + " willAppear"); }
  void viewDidAppear(Animated) override { log_->push_back(name_ + " didAppear"); }
  void viewWillDisappear(Animated) override { log_->push_back(name_ + " willDisappear"); }
  void viewDidDisappear(Animated) override { log_->push_back(name_ + " didDisappear"); }
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return allowTurn; }
  void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { log_->push_back(name_ + " willRotate"); }
  void didRotateFromInterfaceOrientation(InterfaceOrientation) override { log_->push_back(name_ + " didRotate"); }
  void touchesEnded(const std::vector<Touch>&, const Event&) override { ++touches; }
  // A back button: pops its own screen, then still uses itself.
  void goBack() {
    // After this call the screen is off the stack, yet the next line still reads its members. The
    // popped controller therefore has to stay alive until its own method has returned, even if the
    // stack was its last owner.
    navigationController()->popViewController(Animated::No);
    log_->push_back(name_ + " back done");
  }

 private:
  std::string name_;
  Log* log_;
};

class ControllersTest : public UiTest {
 protected:
  std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, &log); }
  // Swaps the log with an empty one, which returns the calls so far and starts a new stretch in
  // one step.
  Log take() {
    Log out;
    out.swap(log);
    return out;
  }
  Log log;
};

TEST_F(ControllersTest, ViewIsBuiltOnFirstUseAndTheScreenHearsUnhandledTouches) {
  auto a = screen("A");
  // Must come before the first call of view(), because that call builds the view and runs
  // viewDidLoad.
  EXPECT_FALSE(a->isViewLoaded());
  auto v = a->view();
  EXPECT_EQ(a->view(), v);
  EXPECT_EQ(a->loads, 1);
  EXPECT_EQ(v->frame(), ViewController::applicationFrame());
  show(v);
  EXPECT_EQ(take(), (Log{"A willAppear", "A didAppear"}));
  driver->tap({100, 200});
  EXPECT_EQ(a->touches, 1);
  // Taking the view out of its superview is enough for both disappearance calls; no container
  // controller is involved here.
  v->removeFromSuperview();
  EXPECT_EQ(take(), (Log{"A willDisappear", "A didDisappear"}));
}

TEST_F(ControllersTest, PushAndPopCallTheAppearanceInOrder) {
  for (Animated animated : {Animated::No, Animated::Yes}) {
    SCOPED_TRACE(animated == Animated::Yes ? "animated" : "at once");
    auto a = screen("A");
    auto nav = NavigationController::create(a);
    nav->setNavigationBarHidden(true);
    show(nav->view());
    EXPECT_EQ(take(), (Log{"A willAppear", "A didAppear"}));
    // The 480-point window loses 20 points to the status bar at the top, which leaves 460. With
    // the navigation bar hidden the screen gets all of that.
    EXPECT_EQ(inWindow(a->view()), Rect(0, 20, 320, 460));

    auto b = screen("B");
    // Watches the lifetime of B without prolonging it, for the expiry check at the end of the
    // pass.
    std::weak_ptr<Screen> weakB = b;
    nav->pushViewController(b, animated);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    if (animated == Animated::Yes) {
      // With animation the sequence is split: the two "will" calls come at once, the two "did"
      // calls only when the slide has ended.
      EXPECT_EQ(take(), (Log{"A willDisappear", "B willAppear"}));
      EXPECT_TRUE(nav->isTransitioning());
      // Goes 0.1 seconds beyond the slide so that its completion has run before the log is read.
      driver->advance(kNavigationSlideDuration + 0.1);
      EXPECT_EQ(take(), (Log{"A didDisappear", "B didAppear"}));
    } else {
      // Without animation the same four calls come within the push, and still both "will" calls go
      // before both "did" calls.
      EXPECT_EQ(take(), (Log{"A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}));
    }
    // The covered screen stays in the stack, but its view is taken out of the hierarchy.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(inWindow(b->view()), Rect(0, 20, 320, 460));

    nav->popViewController(animated);
    if (animated == Animated::Yes) {
      EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear"}));
      driver->advance(kNavigationSlideDuration + 0.1);
      EXPECT_EQ(take(), (Log{"B didDisappear", "A didAppear"}));
    } else {
      EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));
    }
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(nav->popViewController(animated), nullptr);  // the root stays
    // Drops the test's own reference first; otherwise weakB could not expire, whatever the
    // navigation controller lets go of.
    b.reset();
    driver->flush();
    EXPECT_TRUE(weakB.expired());
    nav->view()->removeFromSuperview();
    // Throws away the calls caused by the removal, so the second pass starts with an empty log.
    take();
  }
}

TEST_F(ControllersTest, AScreenPoppingItselfFinishesItsOwnActionFirst) {
  auto nav = NavigationController::create(screen("A"));
  show(nav->view());
  auto b = screen("B");
  std::weak_ptr<Screen> weakB = b;
  nav->pushViewController(b, Animated::No);
  b.reset();  // the stack is now its only owner
  take();
  weakB.lock()->goBack();
  // "B back done" comes last: the whole pop, with its four calls, runs inside goBack() before the
  // screen gets to its own next line.
  EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear", "B back done"}));
  // The pointer from lock() was a temporary and died with its statement, so the screen is still
  // held elsewhere at this point. The flush below is what releases it.
  EXPECT_FALSE(weakB.expired());
  driver->flush();
  EXPECT_TRUE(weakB.expired());
}

TEST_F(ControllersTest, APushDuringASlideEndsTheRunningSlideFirst) {
  auto nav = NavigationController::create(screen("A"));
  show(nav->view());
  take();
  nav->pushViewController(screen("B"), Animated::Yes);
  nav->pushViewController(screen("C"), Animated::Yes);
  // The second push brings the first slide to its end before it starts its own. That is why A's
  // didDisappear and B's didAppear stand before B's willDisappear, and each screen gets complete
  // pairs.
  EXPECT_EQ(take(), (Log{"A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "B willDisappear",
                         "C willAppear"}));
  driver->advance(1);
  EXPECT_EQ(take(), (Log{"B didDisappear", "C didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  nav->popToRootViewController(Animated::No);
  // B lies between C and the root but was already covered, so jumping over it gives it no calls.
  EXPECT_EQ(take(), (Log{"C willDisappear", "A willAppear", "C didDisappear", "A didAppear"}));
}

TEST_F(ControllersTest, ReplacingTheStackKeepsTheScreensThatStay) {
  auto a = screen("A"), b = screen("B"), c = screen("C");
  auto nav = NavigationController::create(a);
  show(nav->view());
  nav->pushViewController(b, Animated::No);
  take();
  // A is in both stacks and was covered before and after, so it hears nothing. The visible change
  // is from B to C, and it runs like a push without animation.
  nav->setViewControllers({a, c});
  EXPECT_EQ(take(), (Log{"B willDisappear", "C willAppear", "B didDisappear", "C didAppear"}));
  EXPECT_EQ(a->navigationController(), nav);
  EXPECT_EQ(c->navigationController(), nav);
  EXPECT_EQ(b->navigationController(), nullptr);
  EXPECT_EQ(b->view()->superview(), nullptr);
}

// Notes the tab index of each question put to it and can turn down one index. The selected list
// gets a running number per call, not a tab index, so only its size says anything.
class TabListener : public TabBarControllerDelegate {
 public:
  std::vector<int> asked, selected;
  // Indexes start at 0, so -1 matches no tab and nothing is refused.
  int refuse = -1;
  bool shouldSelectViewController(TabBarController& t, const std::shared_ptr<ViewController>& vc) override {
    // The position found is the tab index. The iterators come from separate calls of
    // viewControllers(), so those calls have to refer to the same vector for the subtraction to be
    // valid.
    int i = static_cast<int>(std::find(t.viewControllers().begin(), t.viewControllers().end(), vc) - t.viewControllers().begin());
    asked.push_back(i);
    return i != refuse;
  }
  void didSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) override {
    selected.push_back(static_cast<int>(selected.size()));
  }
};

TEST_F(ControllersTest, TabBarWithFiveOrThreeTabs) {
  for (int n : {5, 3}) {
    SCOPED_TRACE(n);
    std::vector<std::shared_ptr<Screen>> roots;
    std::vector<std::shared_ptr<ViewController>> navs;
    for (int i = 0; i < n; ++i) {
      roots.push_back(screen("T" + std::to_string(i)));
      auto nav = NavigationController::create(roots.back());
      nav->setNavigationBarHidden(true);
      nav->tabBarItem().title = "tab" + std::to_string(i);
      navs.push_back(nav);
    }
    auto tabs = std::make_shared<TabBarController>();
    auto listener = std::make_shared<TabListener>();
    tabs->setDelegate(listener);
    tabs->setViewControllers(navs);
    show(tabs->view());
    EXPECT_EQ(take(), (Log{"T0 willAppear", "T0 didAppear"}));
    EXPECT_EQ(inWindow(roots[0]->view()), Rect(0, 20, 320, 460 - kTabBarHeight));
    EXPECT_EQ(inWindow(tabs->tabBar()), Rect(0, 480 - kTabBarHeight, 320, kTabBarHeight));

    for (int i = 0; i < n; ++i) EXPECT_TRUE(driver->findViewWithText("tab" + std::to_string(i)));
    // Changes the item after the bar is on screen. The bar has to pick up the new title and
    // picture by the next flush, without the controllers being set again.
    navs[1]->tabBarItem().title = "renamed";
    navs[1]->tabBarItem().image = Image::imageWithColor(Size{60, 60}, 0, 0, 1, 1);
    driver->flush();
    EXPECT_TRUE(driver->findViewWithText("renamed"));
    EXPECT_FALSE(driver->findViewWithText("tab1"));
    auto icons = driver->findViewsOfKind<ImageView>();
    // Only tab 1 was given a picture, so exactly one image view is expected in the window.
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->frame().size, (Size{30, 30}));  // large pictures are fitted to the bar

    double itemWidth = 320.0 / n;
    // Taps the middle of tab i, 20 points above the bottom of the window. With five tabs an item
    // is 64 points wide, so tab 4 is tapped at x = 64 * 4.5 = 288 and y = 460.
    auto tapTab = [&](int i) { driver->tap({itemWidth * (i + 0.5), 20 + 460 - 20}); };
    tapTab(n - 1);
    EXPECT_EQ(tabs->selectedIndex(), n - 1);
    if (n == 5) {
      // Turned to landscape the screen follows the window below the status bar.
      window->setInterfaceOrientation(DeviceOrientation::LandscapeLeft);
      EXPECT_EQ(inWindow(tabs->tabBar()), Rect(0, 320 - kTabBarHeight, 480, kTabBarHeight));
      // The landscape window is 480 by 320. Without the status bar 300 points of height remain,
      // and the tab bar takes its share from those.
      EXPECT_EQ(inWindow(roots[n - 1]->view()), Rect(0, 20, 480, 300 - kTabBarHeight));
      window->setInterfaceOrientation(DeviceOrientation::Portrait);
      EXPECT_EQ(inWindow(roots[n - 1]->view()), Rect(0, 20, 320, 460 - kTabBarHeight));
    }
    // One tap gave one question; turning the window there and back did not ask the delegate again.
    EXPECT_EQ(listener->asked, (std::vector<int>{n - 1}));
    EXPECT_EQ(listener->selected.size(), 1u);
    std::string last = "T" + std::to_string(n - 1);
    // For five tabs this also shows that turning the window added neither appearance nor rotation
    // calls to the log.
    EXPECT_EQ(take(), (Log{"T0 willDisappear", last + " willAppear", "T0 didDisappear", last + " didAppear"}));

    listener->refuse = 1;
    tapTab(1);
    // The refused tap still counts as a question, so asked grows to two entries below, while the
    // selection and the selected list stay as they were.
    EXPECT_EQ(tabs->selectedIndex(), n - 1);
    // Goes to the very index the listener refuses, which shows that the refusal binds taps alone.
    tabs->setSelectedIndex(1);  // in code: no delegate
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(listener->asked.size(), 2u);
    EXPECT_EQ(listener->selected.size(), 1u);
    take();
    tabs->view()->removeFromSuperview();
    take();
  }
}

TEST_F(ControllersTest, TheTabBarGoesWhileAPushedScreenAsksForIt) {
  auto root = screen("Root");
  auto nav = NavigationController::create(root);
  nav->setNavigationBarHidden(true);
  auto tabs = std::make_shared<TabBarController>();
  tabs->setViewControllers({nav, NavigationController::create(screen("Other"))});
  show(tabs->view());
  auto detail = screen("Detail");
  // Has to be set before the push, since the bar is expected to be hidden as soon as the push
  // returns, while the slide is still running.
  detail->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(detail, Animated::Yes);
  EXPECT_TRUE(tabs->isTabBarHidden());
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  driver->advance(1);
  // The pushed screen has the full 460 points, including the strip the tab bar had covered.
  EXPECT_EQ(inWindow(detail->view()), Rect(0, 20, 320, 460));
  // A screen pushed above it keeps the bar away.
  nav->pushViewController(screen("Reader"), Animated::No);
  EXPECT_TRUE(tabs->isTabBarHidden());
  nav->popViewController(Animated::No);
  // This pop takes Detail itself off the stack. The bar counts as shown right away, not only after
  // the slide.
  nav->popViewController(Animated::Yes);
  EXPECT_FALSE(tabs->isTabBarHidden());
  driver->advance(1);
  EXPECT_EQ(inWindow(root->view()), Rect(0, 20, 320, 460 - kTabBarHeight));
}

TEST_F(ControllersTest, RotationAsksTheScreenShownAndTellsTheWholeChain) {
  auto a = screen("A");
  auto nav = NavigationController::create(a);
  auto tabs = std::make_shared<TabBarController>();
  tabs->setViewControllers({nav});
  show(tabs->view());
  take();
  struct Case {
    DeviceOrientation device;
    // Lying flat or unknown says nothing about which way is up, so those device positions give no
    // interface orientation.
    std::optional<InterfaceOrientation> interface;
  } cases[] = {{DeviceOrientation::Unknown, std::nullopt},
               {DeviceOrientation::Portrait, InterfaceOrientation::Portrait},
               {DeviceOrientation::PortraitUpsideDown, InterfaceOrientation::PortraitUpsideDown},
               {DeviceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeLeft},
               {DeviceOrientation::LandscapeRight, InterfaceOrientation::LandscapeRight},
               {DeviceOrientation::FaceUp, std::nullopt},
               {DeviceOrientation::FaceDown, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(interfaceOrientationFor(c.device), c.interface);

  a->allowTurn = false;
  // The question goes from the tab bar controller through the navigation controller to the screen
  // on top, and its refusal comes back as false. The empty log below shows that no "will" call
  // went out before the answer was known.
  EXPECT_FALSE(tabs->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
  EXPECT_TRUE(take().empty());
  a->allowTurn = true;
  EXPECT_TRUE(tabs->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
  EXPECT_EQ(take(), (Log{"A willRotate", "A didRotate"}));
  // The new orientation is stored at both ends of the chain, in the innermost screen and in the
  // outermost container.
  EXPECT_EQ(a->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(tabs->interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
}

}  // namespace
