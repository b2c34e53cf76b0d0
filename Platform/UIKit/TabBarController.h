#pragma once
// Screens side by side behind a tab bar of 49 points at the bottom; one is
// shown at a time. Each tab shows its screen's tabBarItem (title and
// picture). The bar goes away while the shown tab is a navigation stack on
// which a screen asks for it (hidesBottomBarWhenPushed); the shown screen
// then takes the whole height. The tabs' view covers the status bar strip's
// place; a screen that does not want full-screen layout is kept below the
// strip (see ViewController).
//
// Setting the selection in code tells no delegate; a tap on a tab asks the
// delegate's shouldSelectViewController first and tells it
// didSelectViewController after. Thread-safety: main thread only.

#include <memory>
#include <vector>

#include "Platform/UIKit/ViewController.h"

namespace ui {

constexpr double kTabBarHeight = 49;

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController& tabs, const std::shared_ptr<ViewController>& vc) {
    return true;
  }
  virtual void didSelectViewController(TabBarController& tabs, const std::shared_ptr<ViewController>& vc) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController() = default;

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }

  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  std::shared_ptr<ViewController> selectedViewController() const;

  void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

  // The bar view (drawn items; a tap selects the tab under the finger).
  std::shared_ptr<View> tabBar();
  bool isTabBarHidden() const { return barHidden_; }
  // Redraws the items' titles and pictures (a screen's tabBarItem() does
  // this itself).
  void reloadTabBarItems();
  // Checks whether the shown stack asks for the bar to go; navigation
  // controllers call it whenever their stack changes.
  void updateTabBarVisibility();
  // What a tap on tab index does.
  void tapTab(int index);

  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  bool extendsUnderStatusBar() const override { return true; }

 protected:
  void loadView() override;
  void viewDidLoad() override;
  std::shared_ptr<ViewController> childShown() const override { return selectedViewController(); }

 private:
  void showSelected(const std::shared_ptr<ViewController>& previous);
  // Where the shown screen goes: above the bar when it shows, below the
  // status bar strip unless the screen lays out under it.
  Rect childFrame(const ViewController& child);
  bool shownStackHidesBar() const;

  std::vector<std::shared_ptr<ViewController>> tabs_;
  int selected_ = 0;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
  std::shared_ptr<View> bar_;
  bool barHidden_ = false;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}  // namespace ui
