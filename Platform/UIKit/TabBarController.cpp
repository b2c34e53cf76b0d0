#include "Platform/UIKit/TabBarController.h"

#include <cassert>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/GraphicsContext.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/NavigationController.h"

namespace ui {
namespace {
const unsigned kFlexibleSize = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;

// The bar draws its items itself: a picture over a small title per tab, the
// selected one lit.
class TabBarView : public View {
 public:
  TabBarView(Rect frame, std::weak_ptr<TabBarController> owner) : View(frame), owner_(std::move(owner)) {
    setBackgroundColor(Color::rgb255(26, 26, 26));
    setOpaque(true);
  }

  void setItems(std::vector<TabBarItem> items, int selected) {
    items_ = std::move(items);
    selected_ = selected;
    setNeedsDisplay();
  }

  Rect itemFrame(int i) const {
    if (items_.empty()) return {};
    double w = bounds().width() / static_cast<double>(items_.size());
    return Rect(w * i, 0, w, bounds().height());
  }

  void draw(GraphicsContext& g, const Rect&) override {
    g.fillRect(Rect(0, 0, bounds().width(), 1), Color::rgb255(60, 60, 60));
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
      Rect f = itemFrame(i);
      const TabBarItem& item = items_[static_cast<std::size_t>(i)];
      bool lit = i == selected_;
      if (lit) g.fillRoundedRect(f.insetBy(3, 2), 3, Color::white(1, 0.15));
      if (item.image) {
        Size s = item.image->size();
        double scale = std::min({1.0, 30 / std::max(s.width, 1.0), 30 / std::max(s.height, 1.0)});
        Size d{s.width * scale, s.height * scale};
        g.drawImage(*item.image, Rect(f.midX() - d.width / 2, 4 + (30 - d.height) / 2, d.width, d.height),
                    lit ? 1.0 : 0.55);
      }
      g.drawText(item.title, Rect(f.x(), 34, f.width(), 13), Font::boldSystemFont(10),
                 lit ? Color::whiteColor() : Color::white(0.6), TextAlignment::Center);
    }
  }

  void touchesEnded(const std::vector<Touch>& touches, const Event&) override {
    if (touches.empty() || items_.empty()) return;
    Point p = touches.front().locationInView(this);
    if (!bounds().contains(p)) return;
    int i = static_cast<int>(p.x / (bounds().width() / static_cast<double>(items_.size())));
    if (auto o = owner_.lock()) o->tapTab(i);
  }
  void touchesBegan(const std::vector<Touch>&, const Event&) override {}
  void touchesMoved(const std::vector<Touch>&, const Event&) override {}
  void touchesCancelled(const std::vector<Touch>&, const Event&) override {}

 private:
  std::weak_ptr<TabBarController> owner_;
  std::vector<TabBarItem> items_;
  int selected_ = 0;
};
}  // namespace

void TabBarController::loadView() {
  auto v = std::make_shared<ControllerView>(applicationFrame(), weak_from_this());
  v->setClipsToBounds(true);
  setView(v);
}

void TabBarController::viewDidLoad() {
  auto bar = tabBar();
  view()->addSubview(bar);
  if (selectedViewController()) showSelected(nullptr);
  updateTabBarVisibility();
}

std::shared_ptr<View> TabBarController::tabBar() {
  if (!bar_) {
    Rect b = view()->bounds();
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    bar_ = std::make_shared<TabBarView>(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight), self);
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    reloadTabBarItems();
  }
  return bar_;
}

void TabBarController::reloadTabBarItems() {
  if (!bar_) return;
  std::vector<TabBarItem> items;
  for (auto& vc : tabs_) items.push_back(vc->tabBarItem());
  static_cast<TabBarView&>(*bar_).setItems(std::move(items), selected_);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
  return tabs_[static_cast<std::size_t>(selected_)];
}


void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
  assert(foundation::RunLoop::isMainThread());
  auto previous = selectedViewController();
  bool onScreen = isAppearing();
  if (previous && onScreen) previous->beginAppearanceTransition(false, Animated::No);
  if (previous && previous->isViewLoaded()) previous->view()->removeFromSuperview();
  if (previous && onScreen) previous->endAppearanceTransition();
  for (auto& old : tabs_) old->setParentViewController(nullptr);
  tabs_ = std::move(vcs);
  auto self = std::static_pointer_cast<ViewController>(shared_from_this());
  for (auto& vc : tabs_) vc->setParentViewController(self);
  selected_ = tabs_.empty() ? 0 : std::min(std::max(selected_, 0), static_cast<int>(tabs_.size()) - 1);
  if (isViewLoaded()) {
    showSelected(nullptr);
    reloadTabBarItems();
    updateTabBarVisibility();
  }
}

void TabBarController::setSelectedIndex(int index) {
  assert(foundation::RunLoop::isMainThread());
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  auto previous = selectedViewController();
  selected_ = index;
  if (isViewLoaded()) {
    showSelected(previous);
    reloadTabBarItems();
    updateTabBarVisibility();
  }
}

void TabBarController::tapTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  auto vc = tabs_[static_cast<std::size_t>(index)];
  auto d = delegate();
  if (d && !d->shouldSelectViewController(*this, vc)) return;
  setSelectedIndex(index);
  if (d) d->didSelectViewController(*this, vc);
}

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
    Rect b = view()->bounds();
    v->setFrame(Rect(0, 0, b.width(), b.height() - (barHidden_ ? 0 : kTabBarHeight)));
    v->setAutoresizingMask(kFlexibleSize);
    view()->insertSubviewBelow(v, tabBar());
  }
  if (onScreen) {
    if (previous) previous->endAppearanceTransition();
    if (next) next->endAppearanceTransition();
  }
}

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
  barHidden_ = hide;
  tabBar()->setHidden(hide);
  if (auto vc = selectedViewController(); vc && vc->isViewLoaded()) {
    Rect b = view()->bounds();
    vc->view()->setFrame(Rect(0, 0, b.width(), b.height() - (hide ? 0 : kTabBarHeight)));
  }
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto vc = selectedViewController();
  return vc ? vc->shouldAutorotateToInterfaceOrientation(o) : o == InterfaceOrientation::Portrait;
}

}  // namespace ui
