/*
 * Keeps two lists alive for as long as the screen lives and swaps which one is in view.
 * viewDidLoad() creates both, so the flip callbacks can use either without a null test.
 * isShowUpdateView_ decides which list a layout touches, so it has to be set before
 * layoutShownList() runs. A flip therefore goes in the order flag, subview change, layout,
 * animation, data request.
 */
#include "Src/Tabs/SearchViewController.h"

#include "Platform/UIKit/NavigationController.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Shell/RotatableScreen.h"
#include "Src/Tabs/TabListParts.h"

SearchViewController::SearchViewController() : TabRootScreen("排名更新") {}

void SearchViewController::viewDidLoad() {
  // Not the tab frame's views: the lists cover the whole screen with their own.
  const ui::Rect bounds = view()->bounds();
  // A provisional size: layoutShownList() below gives the update list the full screen, and the
  // ranking list gets its real frame when it is first shown.
  const ui::Rect frame{0, 0, bounds.width(), bounds.height() - 50};
  auto self = std::static_pointer_cast<SearchViewController>(shared_from_this());
  comicUpdateView_ = ComicUpdateView::initWithFrame(frame);
  // The aliasing constructor shares the screen's own reference count while pointing at its
  // delegate base.
  comicUpdateView_->setDelegate(std::shared_ptr<ComicUpdateViewDelegate>(self, self.get()));
  comicTopView_ = ComicTopView::initWithFrame(frame);
  comicTopView_->setDelegate(std::shared_ptr<ComicTopViewDelegate>(self, self.get()));
  view()->addSubview(comicUpdateView_);
  comicUpdateView_->firstGetUpdateData();
  isShowUpdateView_ = true;
  layoutShownList();
}

void SearchViewController::viewWillAppear(ui::Animated) {
  // Coming back on a new day fetches the new day's list.
  if (isShowUpdateView_ && comicUpdateView_) comicUpdateView_->firstGetUpdateData();
}

std::shared_ptr<ui::ImageView> SearchViewController::bgView() const {
  return comicUpdateView_ ? comicUpdateView_->bgView() : nullptr;
}

void SearchViewController::setBgImgWithTag(const std::shared_ptr<ui::Image>& image) {
  // Until viewDidLoad() has run both pointers are null, and the picture is dropped without being
  // kept for later.
  if (comicTopView_) comicTopView_->bgView()->setImage(image);
  if (comicUpdateView_) comicUpdateView_->bgView()->setImage(image);
}

// ---- layout --------------------------------------------------------------------------------

void SearchViewController::setVFrame() {
  // Null until viewDidLoad(), which makes both lists before the first layout, so this one test
  // covers the ranking list too.
  if (!comicUpdateView_) return;
  const ui::Rect frame({0, 0}, screenSize(false));
  if (isShowUpdateView_) {
    comicUpdateView_->setFrame(frame);
    comicUpdateView_->setVFrame();
  } else {
    comicTopView_->setFrame(frame);
    comicTopView_->setVFrame();
  }
}

void SearchViewController::setHFrame() {
  if (!comicUpdateView_) return;
  const ui::Rect frame({0, 0}, screenSize(true));
  if (isShowUpdateView_) {
    comicUpdateView_->setFrame(frame);
    comicUpdateView_->setHFrame();
  } else {
    comicTopView_->setFrame(frame);
    comicTopView_->setHFrame();
  }
}

void SearchViewController::layoutShownList() {
  // Without an app delegate the portrait layout is used.
  auto app = AppDelegate::shared();
  if (app && app->isHorizontalScreen())
    setHFrame();
  else
    setVFrame();
}

// ---- flipping between the lists ------------------------------------------------------------

void SearchViewController::flip(ui::AnimationTransition transition) {
  // Both callers have already swapped and laid out the lists, so the block holds only the
  // transition, applied to the screen's whole view.
  ui::View::beginAnimations("show update view");
  ui::View::setAnimationDuration(1.0);
  ui::View::setAnimationTransition(transition, view(), true);
  ui::View::commitAnimations();
}

void SearchViewController::comicUpdateViewTouchTopBtn() {
  isShowUpdateView_ = false;
  view()->addSubview(comicTopView_);
  layoutShownList();
  flip(ui::AnimationTransition::FlipFromRight);
  comicTopView_->getTopData();
}

void SearchViewController::comicTopViewTouchUpdateBtn() {
  isShowUpdateView_ = true;
  // Only the view tree lets go: comicTopView_ still owns the list, and the next flip adds the same
  // object again.
  comicTopView_->removeFromSuperview();
  layoutShownList();
  flip(ui::AnimationTransition::FlipFromLeft);
  comicUpdateView_->firstGetUpdateData();
}

void SearchViewController::comicUpdateView(ComicUpdateView&, std::shared_ptr<DetailViewController> pushDetailController) {
  // With no navigation controller nothing is pushed, and this reference to the detail screen ends
  // with the call.
  if (auto nav = navigationController()) nav->pushViewController(std::move(pushDetailController), ui::Animated::Yes);
}

void SearchViewController::comicTopView(ComicTopView&, std::shared_ptr<DetailViewController> pushDetailController) {
  if (auto nav = navigationController()) nav->pushViewController(std::move(pushDetailController), ui::Animated::Yes);
}
