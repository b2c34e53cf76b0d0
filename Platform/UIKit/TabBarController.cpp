/*
 * Shows one child screen at a time above a bar of tabs and keeps the children's parent links,
 * appearance events and frames in step with the selection. A touch on the bar becomes a tab index
 * from its x position, goes through the delegate in tapTab and ends in setSelectedIndex, which
 * swaps the views in showSelected. The bar view holds no copy of the items: it asks its owner for
 * them at each layout, so a change only has to request one. Swapping comes before
 * updateTabBarVisibility, because that call settles whether the new tab hides the bar and frames
 * the screen again.
 */
#include "Platform/UIKit/TabBarController.h"

#include <cassert>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/NavigationController.h"

namespace ui {
namespace {
const unsigned kFlexibleSize = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;

// The bar shows one item per tab, a picture over a small title, the selected
// one lit; the items are read from the screens at each layout.
class TabBarView : public View {
 public:
  TabBarView(Rect frame, std::weak_ptr<TabBarController> owner) : View(frame), owner_(std::move(owner)) {
    setBackgroundColor(Color::rgb255(26, 26, 26));
    setOpaque(true);
  }

  // Rebuilds all the cells from scratch. The loop below runs over a copy of the subview list,
  // because removing a view changes the list being walked. The owner is held weakly since the
  // controller owns this bar, and a strong reference back would keep both alive for ever.
  void layoutSubviews() override {
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
    auto owner = owner_.lock();
    if (!owner || owner->viewControllers().empty()) return;
    const auto& tabs = owner->viewControllers();
    // Tabs share the width equally: four tabs on a 320 point bar get 80 each, and the cell of tab
    // 1 starts at 82 and is 76 wide.
    double w = bounds().width() / static_cast<double>(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      // The cast picks the const tabBarItem(). The non-const one asks for the items to be
      // reloaded, which would request another layout from inside this one.
      const TabBarItem& item = static_cast<const ViewController&>(*tabs[i]).tabBarItem();
      bool lit = static_cast<int>(i) == owner->selectedIndex();
      auto cell = View::make<View>(Rect(w * static_cast<double>(i) + 2, 2, w - 4, bounds().height() - 3));
      // Cells take no touches themselves, so a tap lands on the bar, which works out the tab from
      // the position.
      cell->setUserInteractionEnabled(false);
      cell->setTag(static_cast<int>(i) + 1);
      if (lit) {
        cell->setBackgroundColor(Color::white(1, 0.15));
        cell->setCornerRadius(3);
      }
      if (item.image) {
        Size s = item.image->size();
        // Shrinks the picture to fit 30 by 30 points and never enlarges it: 60 by 40 gives min(1,
        // 0.5, 0.75) = 0.5, so 30 by 20, centred at y 7. The inner max avoids dividing by zero for
        // an empty picture.
        double scale = std::min({1.0, 30 / std::max(s.width, 1.0), 30 / std::max(s.height, 1.0)});
        Size d{s.width * scale, s.height * scale};
        auto iv = View::make<ImageView>(item.image);
        iv->setFrame(Rect((cell->bounds().width() - d.width) / 2, 2 + (30 - d.height) / 2, d.width, d.height));
        iv->setAlpha(lit ? 1.0 : 0.55);
        cell->addSubview(iv);
      }
      auto title = View::make<Label>(Rect(0, 32, cell->bounds().width(), 13));
      title->setText(item.title);
      title->setFont(Font::boldSystemFont(10));
      title->setTextAlignment(TextAlignment::Center);
      title->setTextColor(lit ? Color::whiteColor() : Color::white(0.6));
      cell->addSubview(title);
      addSubview(cell);
    }
  }

  void draw(GraphicsContext& g, const Rect&) override {
    g.fillRect(Rect(0, 0, bounds().width(), 1), Color::rgb255(60, 60, 60));
  }

  // Selects at the release, and only if the finger is still on the bar. With four tabs on 320
  // points, x = 170 gives 170 / 80 = 2.1, so tab 2.
  void touchesEnded(const std::vector<Touch>& touches, const Event&) override {
    auto owner = owner_.lock();
    if (touches.empty() || !owner || owner->viewControllers().empty()) return;
    Point p = touches.front().locationInView(this);
    if (!bounds().contains(p)) return;
    auto n = static_cast<double>(owner->viewControllers().size());
    owner->tapTab(static_cast<int>(p.x / (bounds().width() / n)));
  }
  // Only the release counts, so pressing, sliding or a cancelled touch changes nothing.
  void touchesBegan(const std::vector<Touch>&, const Event&) override {}
  void touchesMoved(const std::vector<Touch>&, const Event&) override {}
  void touchesCancelled(const std::vector<Touch>&, const Event&) override {}

 private:
  std::weak_ptr<TabBarController> owner_;
};
}  // namespace

void TabBarController::loadView() {
  auto v = std::make_shared<ControllerView>(frameInWindow(), weak_from_this());
  v->setClipsToBounds(true);
  setView(v);
}

void TabBarController::viewDidLoad() {
  auto bar = tabBar();
  // The bar must be in the view before showSelected runs, since that inserts the screen's view
  // below it.
  view()->addSubview(bar);
  if (selectedViewController()) showSelected(nullptr);
  updateTabBarVisibility();
}

std::shared_ptr<View> TabBarController::tabBar() {
  if (!bar_) {
    Rect b = view()->bounds();
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    bar_ = std::make_shared<TabBarView>(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight), self);
    // Keeps the bar at full width and fixed height against the bottom edge when the view is
    // resized.
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    reloadTabBarItems();
  }
  return bar_;
}

void TabBarController::reloadTabBarItems() {
  // Deferred to the layout: the caller changes the item after asking.
  if (bar_) bar_->setNeedsLayout();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
  return tabs_[static_cast<std::size_t>(selected_)];
}


// Takes the old screen off while tabs_ still holds it, then replaces the list. Old parents are
// cleared before new ones are set, so a screen present in both lists ends up with this controller
// as its parent.
void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
  COMIC_ASSERT_MAIN_THREAD();
  auto previous = selectedViewController();
  bool onScreen = isAppearing();
  if (previous && onScreen) previous->beginAppearanceTransition(false, Animated::No);
  if (previous && previous->isViewLoaded()) previous->view()->removeFromSuperview();
  if (previous && onScreen) previous->endAppearanceTransition();
  for (auto& old : tabs_) old->setParentViewController(nullptr);
  tabs_ = std::move(vcs);
  auto self = std::static_pointer_cast<ViewController>(shared_from_this());
  for (auto& vc : tabs_) vc->setParentViewController(self);
  // Keeps the selected index where possible: index 3 with a new list of two becomes 1. An empty
  // list gives 0, for which selectedViewController() returns null.
  selected_ = tabs_.empty() ? 0 : std::min(std::max(selected_, 0), static_cast<int>(tabs_.size()) - 1);
  if (isViewLoaded()) {
    showSelected(nullptr);
    reloadTabBarItems();
    updateTabBarVisibility();
  }
}

// An index out of range or already selected is ignored. Before the view is loaded only the number
// is stored, and viewDidLoad shows that tab later.
void TabBarController::setSelectedIndex(int index) {
  COMIC_ASSERT_MAIN_THREAD();
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  auto previous = selectedViewController();
  selected_ = index;
  if (isViewLoaded()) {
    showSelected(previous);
    reloadTabBarItems();
    updateTabBarVisibility();
  }
}

// Tapping the tab already shown swaps nothing, yet the delegate is still asked and told. The local
// vc and d keep the screen and the delegate alive through both calls.
void TabBarController::tapTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  auto vc = tabs_[static_cast<std::size_t>(index)];
  auto d = delegate();
  if (d && !d->shouldSelectViewController(*this, vc)) return;
  setSelectedIndex(index);
  if (d) d->didSelectViewController(*this, vc);
}

// Begins both appearance transitions before the views change and ends them after. Asking next for
// its view loads it on first use. The frame still relies on the previous tab's barHidden_, so
// callers follow with updateTabBarVisibility.
void TabBarController::showSelected(const std::shared_ptr<ViewController>& previous) {
  auto next = selectedViewController();
  bool onScreen = isAppearing();
  if (onScreen) {
    if (previous) previous->beginAppearanceTransition(false, Animated::No);
    if (next) next->beginAppearanceTransition(true, Animated::No);
  }
  if (previous && previous->isViewLoaded() && previous != next) previous->view()->removeFromSuperview();
  if (next) {
    auto v = next->view();
    v->setFrame(childFrame(*next));
    v->setAutoresizingMask(kFlexibleSize);
    view()->insertSubviewBelow(v, tabBar());
  }
  if (onScreen) {
    if (previous) previous->endAppearanceTransition();
    if (next) next->endAppearanceTransition();
  }
}

// Looks at the whole stack and not just its top: a screen pushed over one that hides the bar keeps
// it hidden.
bool TabBarController::shownStackHidesBar() const {
  auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
  if (!nav) return false;
  for (auto& vc : nav->viewControllers()) {
    if (vc->hidesBottomBarWhenPushed()) return true;
  }
  return false;
}

void TabBarController::updateTabBarVisibility() {
  if (!isViewLoaded()) return;
  bool hide = shownStackHidesBar();
  // Must be set before childFrame is called below, which reads it to decide the height.
  barHidden_ = hide;
  tabBar()->setHidden(hide);
  if (auto vc = selectedViewController(); vc && vc->isViewLoaded()) vc->view()->setFrame(childFrame(*vc));
}

// A view 480 points high leaves 431 for the screen above the bar, or all 480 when the bar is
// hidden; frameForChild then settles the status bar strip.
Rect TabBarController::childFrame(const ViewController& child) {
  Rect b = view()->bounds();
  return frameForChild(child, Rect(0, 0, b.width(), b.height() - (barHidden_ ? 0 : kTabBarHeight)));
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto vc = selectedViewController();
  return vc ? vc->shouldAutorotateToInterfaceOrientation(o) : o == InterfaceOrientation::Portrait;
}

}  // namespace ui
