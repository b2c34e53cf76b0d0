#include "Src/Reader/ContentViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"

namespace {
constexpr double kPageAnimation = 0.3;
// Shared by the touch lock after a drag and the delayed page check, so both run out together.
constexpr double kStripPause = 0.3;
constexpr double kBarsAnimation = 0.35;
constexpr double kShowBannerAnimation = 0.4;
constexpr double kHideBannerAnimation = 0.2;
constexpr float kArrowHintSeconds = 2;
constexpr float kZoomHintSeconds = 3;
// Hints appear while the stored count is 0 to 5; from 6 on the count still grows but nothing is
// shown.
constexpr int kZoomHintsShown = 6;
// A position that lies off the strip in both reading directions. With 10 pages it maps to slot -2
// left to right, and to slot 10 - 1 + 2 = 11 right to left, past the last slot 9. parkView() in
// the header uses the same number as a literal, so change both together.
constexpr int kParked = -2;

const char* const kGuide =
    "1.点击中间 ---> 显示工具栏\n"
    " 2.点击左右 ---> 前后翻页\n"
    "3.左右滑动 ---> 前后翻页\n"
    "4.双击屏幕 ---> 放大或恢复\n"
    "5.设置中可以设置左右阅读方向";

bool isPad() { return ui::Device::current().isPad(); }
}  // namespace

// The layout table is in screen points: the header stands just below the
// status bar, and the pages reach the screen's top while the bar is away.
ContentViewController::ContentViewController() { setWantsFullScreenLayout(true); }

ContentViewController::~ContentViewController() {
  foundation::log("删除 ContentViewController");
  // Drops the delayed performs still queued for this reader. The plain this pointer is used
  // because shared_from_this() no longer works once destruction has begun.
  foundation::RunLoop::main().cancelPerforms(this);
  if (baseScrollView_) baseScrollView_->setDelegate({});
  if (pageNavView_) pageNavView_->setDelegate({});
  for (auto* v : {&preImgView_, &midImgView_, &nextImgView_})
    if (*v) (*v)->setDelegateForImageView({});
}

std::weak_ptr<ContentViewController> ContentViewController::weakSelf() {
  // Needs a living shared_ptr owner, so it cannot be used in the constructor or destructor. The
  // weak result lets buttons and delayed calls refer to the reader without keeping it alive.
  return std::static_pointer_cast<ContentViewController>(shared_from_this());
}

// ---- sizes ------------------------------------------------------------------

ContentViewController::Metrics ContentViewController::metrics(bool landscape) {
  const bool pad = isPad();
  Metrics m;
  // The reader covers the status bar's strip too: the whole screen.
  const ui::Size s = screenSize(landscape);
  m.w = s.width;
  m.h = s.height + 20;
  m.banner = pad ? 90 : 50;
  m.header = pad ? 50 : 44;
  return m;
}

bool ContentViewController::landscapeNow() const {
  auto app = AppDelegate::shared();
  // Without an app delegate the reader counts as portrait; rightToLeft() likewise falls back to
  // left to right.
  return app && app->isHorizontalScreen();
}

bool ContentViewController::rightToLeft() const {
  auto app = AppDelegate::shared();
  return app && app->orderIndex() == 1;
}

int ContentViewController::slotOfPage(int page) const {
  // The mapping is its own inverse. Right to left with 10 pages, page 3 sits in slot 6 and slot 6
  // holds page 3, which is why doScrollPageChanged() can use the same formula backwards.
  return rightToLeft() ? imageCount_ - 1 - page : page;
}

ui::Rect ContentViewController::bannerShownFrame() const {
  const Metrics m = metrics(landscapeNow());
  return {0, m.h - m.banner, m.w, m.banner};
}

ui::Rect ContentViewController::bannerHiddenFrame() const {
  const bool landscape = landscapeNow();
  const Metrics m = metrics(landscape);
  if (landscape) return {0, m.h, m.w, m.banner};
  // The view is asked for its height only once it is loaded; before that the portrait screen
  // height stands in. On a phone with a 480-point view the hidden banner starts at 500.
  const double viewHeight = isViewLoaded() ? const_cast<ContentViewController*>(this)->view()->frame().height() : m.h;
  return {0, viewHeight + 20, m.w, m.banner};
}

// ---- chapter ------------------------------------------------------------------

void ContentViewController::setImgUrls(const std::vector<std::string>& imgUrls, const std::string& bookUrl,
                                       const std::string& chapterName, int currentPage, int index) {
  // currentPage_ takes the new chapter's page here, without touching the views. The later
  // gotoPage(currentPage_) therefore sees a distance of 0 and refills all three views, so pictures
  // of the old chapter are not reused as neighbours.
  comicUrlArray_ = imgUrls;
  currentPage_ = currentPage;
  imageCount_ = static_cast<int>(imgUrls.size());
  bookUrl_ = bookUrl;
  chapterName_ = chapterName;
  chapterIndex_ = index;
}

void ContentViewController::rebuildPageNav(const ui::Rect& frame) {
  // The old bar is cut off from the reader before it is replaced, so it can no longer report a
  // page. The new bar is not added to the view here; each caller does that itself.
  if (pageNavView_) {
    pageNavView_->setDelegate({});
    pageNavView_->removeFromSuperview();
  }
  pageNavView_ = PageNavView::initWithFrame(frame, 0, imageCount_, currentPage_, imageCount_);
  pageNavView_->setDelegate(std::static_pointer_cast<PageNavViewDelegate>(weakSelf().lock()));
}

void ContentViewController::updateView() {
  // Before the view is loaded there is nothing to redraw: viewDidLoad() builds its views from the
  // same fields later.
  if (!isViewLoaded()) return;
  titleLabel_->setText(chapterName_);
  const Metrics m = metrics(landscapeNow());
  rebuildPageNav({0, m.h, m.w, m.banner});
  view()->addSubview(pageNavView_);
  // The strip's length follows the new page count, and has to be set before gotoPage() moves the
  // offset. Ten pages on an upright phone give 3200 points.
  baseScrollView_->setContentSize({imageCount_ * m.w, m.h - m.banner});
  gotoPage(currentPage_);
}

foundation::Value ContentViewController::readPosition() const {
  return foundation::Value::dict({{"chapterIndex", chapterIndex_}, {"currentPage", currentPage_}});
}

void ContentViewController::saveReadedWhenAppResign() {
  // Runs after each page change as well, not just when the app resigns. If the delegate is gone,
  // the position is simply not reported.
  if (auto d = delegate_.lock()) d->contentViewControllerSaveReadedAppResign(readPosition());
}

std::string ContentViewController::getImagPathOfIndex(int page) const {
  // at() throws std::out_of_range for a page outside the chapter, and a negative page becomes a
  // huge index and throws too. Callers check the range first.
  return ABC::s_getFilePathWithUrl(comicUrlArray_.at(static_cast<std::size_t>(page)), "jpg");
}

// ---- the three page views ------------------------------------------------------

void ContentViewController::initThreeImgView() {
  const ui::Rect strip = baseScrollView_->frame();
  const double viewWidth = view()->frame().width();
  auto self = weakSelf().lock();
  // The loop goes over the addresses of the members, so each new view lands in the member itself.
  // All three start two widths to the left, out of sight, until a page is assigned to them. The
  // strip must already exist, as its frame gives their size.
  for (auto* slot : {&preImgView_, &midImgView_, &nextImgView_}) {
    *slot = MyImageView::initWithFrame({-2 * viewWidth + 1, 1, strip.width() - 2, strip.height() - 2});
    (*slot)->setDelegateForImageView(std::static_pointer_cast<MyImageViewDelegate>(self));
    (*slot)->setBaseView(view());
    baseScrollView_->addSubview(*slot);
  }
}

void ContentViewController::setFrameForImgView(MyImageView& imgView, int position) {
  const ui::Rect strip = baseScrollView_->frame();
  const double w = strip.width();
  // Each page view is inset by 1 point on every side, which leaves a 2-point gap between
  // neighbours. On a 320-point strip with 10 pages, page 3 starts at x = 961 left to right and at
  // 1921 right to left.
  imgView.setFrame({slotOfPage(position) * w + 1, 1, w - 2, strip.height() - 2});
}

void ContentViewController::adjustImgFrame() {
  const int c = currentPage_;
  // The neighbours are parked where the chapter has no such page: the previous view on page 0, the
  // next view on the last page.
  setFrameForImgView(*preImgView_, (c > 0 && c <= imageCount_ - 1) ? c - 1 : kParked);
  setFrameForImgView(*midImgView_, c);
  setFrameForImgView(*nextImgView_, (c >= 0 && c < imageCount_ - 1) ? c + 1 : kParked);
}

void ContentViewController::adjustImgContentSize() {
  // Reads the frames, so it has to follow adjustImgFrame() when the strip changes size.
  for (auto* v : {&preImgView_, &midImgView_, &nextImgView_}) (*v)->setContentSize((*v)->frame().size);
}

void ContentViewController::zoomPreAndNextPicture() {
  // Gives the neighbours the zoom state of the current page, so that a page turn keeps it.
  preImgView_->zoomViewWithFlag(isZoomed_);
  nextImgView_->zoomViewWithFlag(isZoomed_);
}

void ContentViewController::revertZoomThreePicture() {
  isZoomed_ = false;
  // The flag is cleared even when the views do not exist yet. Testing one view is enough, as
  // initThreeImgView() creates all three together.
  if (!preImgView_) return;
  for (auto* v : {&preImgView_, &midImgView_, &nextImgView_}) (*v)->resetZoomAnimated(false);
}

void ContentViewController::fillView(MyImageView& imgView, int page, bool animated) {
  imgView.setImgWithImgName(getImagPathOfIndex(page), animated);
}

void ContentViewController::loadImgViewWithPage(int p) {
  foundation::logf("加载页数:%d", p);
  const int c = currentPage_;
  // One page back: the views change roles and one of them is refilled. Going from page 5 to 4, the
  // view with page 4 becomes the middle, the one with 5 becomes the next, and the one that held 6
  // is emptied and given page 3. The middle view already has its picture, frame and zoom. This
  // relies on currentPage_ still being 5.
  if (c - p == 1) {
    auto oldPre = preImgView_, oldMid = midImgView_, oldNext = nextImgView_;
    midImgView_ = oldPre;
    nextImgView_ = oldMid;
    preImgView_ = oldNext;
    preImgView_->clearImageOfView();
    if (p > 0) {
      setFrameForImgView(*preImgView_, p - 1);
      fillView(*preImgView_, p - 1, false);
      preImgView_->zoomViewWithFlag(isZoomed_);
    } else {
      // Nothing before the first page: keep the empty view out of sight.
      parkView(*preImgView_);
    }
  } else if (p - c == 1) {
    // One page forward, the mirror case: from page 5 to 6 the view that held page 4 is emptied and
    // given page 7. The copies are taken first because the members are overwritten one after
    // another.
    auto oldPre = preImgView_, oldMid = midImgView_, oldNext = nextImgView_;
    preImgView_ = oldMid;
    midImgView_ = oldNext;
    nextImgView_ = oldPre;
    nextImgView_->clearImageOfView();
    if (p < imageCount_ - 1) {
      setFrameForImgView(*nextImgView_, p + 1);
      fillView(*nextImgView_, p + 1, false);
      nextImgView_->zoomViewWithFlag(isZoomed_);
    } else {
      parkView(*nextImgView_);
    }
  } else {
    // A jump, or the same page again as on first show or after a chapter change: nothing can be
    // reused, so all three are emptied before being filled for p and its neighbours.
    preImgView_->clearImageOfView();
    midImgView_->clearImageOfView();
    nextImgView_->clearImageOfView();
    setFrameForImgView(*midImgView_, p);
    fillView(*midImgView_, p, false);
    midImgView_->zoomViewWithFlag(isZoomed_);
    if (p >= 1) {
      setFrameForImgView(*preImgView_, p - 1);
      fillView(*preImgView_, p - 1, false);
      preImgView_->zoomViewWithFlag(isZoomed_);
    } else {
      parkView(*preImgView_);
    }
    if (p < imageCount_ - 1) {
      setFrameForImgView(*nextImgView_, p + 1);
      fillView(*nextImgView_, p + 1, false);
      nextImgView_->zoomViewWithFlag(isZoomed_);
    } else {
      parkView(*nextImgView_);
    }
  }
}

void ContentViewController::gotoPage(int p) {
  // A step back from the first page arrives here as -1 and is dropped without a message.
  if (comicUrlArray_.empty() || imageCount_ == 0 || p < 0) return;
  // The page after the last one, reached by a tap, asks about the next chapter and leaves the
  // current page as it is.
  if (p >= imageCount_) {
    noticeInNextChapter();
    return;
  }
  if (!isViewLoaded() || !baseScrollView_) return;
  const double w = baseScrollView_->frame().width();
  ui::View::beginAnimations("dragScrollViewAnimation");
  ui::View::setAnimationDuration(kPageAnimation);
  baseScrollView_->setContentOffset({slotOfPage(p) * w, 0});
  ui::View::commitAnimations();
  // Has to come before currentPage_ is updated; with the new value already stored, each turn would
  // look like a jump of 0 and refill all three views. The position is saved after the update so
  // that the delegate gets the new page.
  loadImgViewWithPage(p);
  currentPage_ = p;
  saveReadedWhenAppResign();
  if (pageNavView_) pageNavView_->setCurrentPage(p);
}

void ContentViewController::loadImgOfBook(const std::string& bookUrl, const std::string& chapterName, int index) {
  // A reader that has no chapter yet holds empty names, so empty arguments are turned away before
  // the comparison.
  if (bookUrl.empty() || chapterName.empty()) return;
  if (bookUrl != bookUrl_ || chapterName != chapterName_) return;
  // Keeps a page outside the chapter from matching a parked neighbour: on page 0, index -1 would
  // otherwise select the previous view.
  if (index < 0 || index >= imageCount_ || !midImgView_) return;
  std::shared_ptr<MyImageView> target;
  if (index == currentPage_ - 1)
    target = preImgView_;
  else if (index == currentPage_)
    target = midImgView_;
  else if (index == currentPage_ + 1)
    target = nextImgView_;
  // A page further away has no view now; its file is looked up when paging brings it next to the
  // current page.
  if (target) fillView(*target, index, true);
}

// ---- the end of a drag ------------------------------------------------------------

int ContentViewController::slotInView() const {
  const double w = baseScrollView_->frame().width();
  // A strip without width would cause a division by zero.
  if (w <= 0) return 0;
  // Truncates towards zero: at 320 points per page, offset 960 gives slot 3, and a bounce at -40
  // gives 0 rather than -1.
  return static_cast<int>(std::trunc(baseScrollView_->contentOffset().x / w));
}

void ContentViewController::disAbleScrolledAwhile() {
  // Touches are off while the strip settles, so a second drag cannot begin before the first one
  // has been counted.
  baseScrollView_->setUserInteractionEnabled(false);
  auto weak = weakSelf();
  foundation::RunLoop::main().performAfterDelay(kStripPause, weak, "enableScrolled", [weak] {
    if (auto self = weak.lock()) self->enableScrolled();
  });
}

void ContentViewController::enableScrolled() {
  if (baseScrollView_) baseScrollView_->setUserInteractionEnabled(true);
}

void ContentViewController::doScrollPageChanged() {
  // Besides the missing strip, an empty chapter must stop here, since the clamp below needs an
  // upper bound of at least 0.
  if (imageCount_ == 0 || !baseScrollView_) return;
  const int s = slotInView();
  int p = rightToLeft() ? imageCount_ - 1 - s : s;
  // A strip caught past either end (a bounce still running) counts as the
  // page at that end, never as a page the chapter does not have.
  p = std::clamp(p, 0, imageCount_ - 1);
  if (p != currentPage_) {
    loadImgViewWithPage(p);
    currentPage_ = p;
    saveReadedWhenAppResign();
    // The strip is already in place after a drag, so this repeats the bookkeeping of gotoPage()
    // without moving the offset.
    if (pageNavView_) pageNavView_->setCurrentPage(p);
  } else if (p >= imageCount_ - 1) {
    // The strip came to rest where it was, on the last page: this is how a drag past the end asks
    // for the next chapter. In a one-page chapter each finished drag ends here.
    noticeInNextChapter();
  }
}

void ContentViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  // Calls from other scroll views are ignored; just the strip changes pages.
  if (&scrollView != baseScrollView_.get()) return;
  disAbleScrolledAwhile();
  auto weak = weakSelf();
  // The offset is read after the pause rather than now, because the strip may still be moving to
  // its page when the finger lifts.
  foundation::RunLoop::main().performAfterDelay(kStripPause, weak, "doScrollPageChanged", [weak] {
    if (auto self = weak.lock()) self->doScrollPageChanged();
  });
  hideHeadAndNavView();
  showAdmob();
}

void ContentViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
  if (&scrollView != baseScrollView_.get()) return;
  doScrollPageChanged();
  hideHeadAndNavView();
  showAdmob();
}

// ---- next chapter -------------------------------------------------------------------

void ContentViewController::noticeInNextChapter() {
  auto alert = ui::AlertView::create("温馨提示", "继续阅读下一章节吗?",
                                     std::static_pointer_cast<ui::AlertViewDelegate>(weakSelf().lock()), "",
                                     {"否", "是"});
  alert->show();
}

void ContentViewController::clickedButtonAtIndex(ui::AlertView&, int buttonIndex) {
  // Button index 1 alone leads on; any other index leaves the reader as it is.
  if (buttonIndex != 1) return;
  // Keeps the reader alive until updateView() has run, even if the owner lets go of it during the
  // call.
  auto keep = shared_from_this();
  // The next chapter to read has the lower index: from chapter 7 the owner is asked for 6. At
  // index 0 it receives -1 and has to deal with that itself.
  if (auto d = delegate_.lock()) d->contentViewControllerInNextChapter(chapterIndex_ - 1);
  // Draws whatever is in place now. If the owner refused and set nothing, that is the same chapter
  // and page again.
  updateView();
}

void ContentViewController::navEnded(int page) {
  if (pageNavView_) pageNavView_->setCurrentPage(page);
  gotoPage(page);
}

// ---- views and layout ------------------------------------------------------------

void ContentViewController::loadView() {
  const Metrics m = metrics(landscapeNow());
  setView(ui::View::make<ui::ControllerView>(ui::Rect{0, 0, m.w, m.h}, weak_from_this()));
}

void ContentViewController::viewDidLoad() {
  auto app = AppDelegate::shared();
  ui::Application::shared().setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
  auto root = view();
  root->setBackgroundColor(ui::Color::rgb255(254, 200, 230));
  root->setOpaque(true);
  const bool pad = isPad();
  const double viewWidth = root->frame().width(), viewHeight = root->frame().height();
  const Metrics portrait = metrics(false);
  auto weak = weakSelf();

  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  // Built with portrait heights and above the top edge, so hidden; layout() further down sets the
  // frames for the actual orientation.
  headerView_->setFrame({0, -portrait.header, viewWidth, portrait.header});
  headerView_->setUserInteractionEnabled(true);
  root->addSubview(headerView_);

  backButton_ = ui::View::make<ui::Button>(pad ? ui::Rect{10, 8, 55, 33} : ui::Rect{5, 5, 55, 33});
  backButton_->setImage(ui::Image::imageNamed("but_back_ys.png"), ui::ControlStateNormal);
  backButton_->setImage(ui::Image::imageNamed("but_back_jj.png"), ui::ControlStateHighlighted);
  // The button belongs to the reader, so its handler holds a weak pointer; a strong one would form
  // a cycle and keep both alive.
  backButton_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->touchBackBtn(); }, ui::ControlEventTouchUpInside);
  headerView_->addSubview(backButton_);

  setBtn_ = ui::View::make<ui::Button>(pad ? ui::Rect{viewWidth - 60, 7, 50, 30} : ui::Rect{viewWidth - 55, 7, 50, 30});
  setBtn_->setTitle("设置");
  setBtn_->setTitleColor(ui::Color::whiteColor());
  setBtn_->setTitleFont(ui::Font::boldSystemFont(12));
  setBtn_->setBackgroundImage(ui::Image::imageNamed("but_dhl_ys.png"), ui::ControlStateNormal);
  setBtn_->setBackgroundImage(ui::Image::imageNamed("but_dhl_jj.png"), ui::ControlStateHighlighted);
  setBtn_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->touchSetBtn(); }, ui::ControlEventTouchUpInside);
  headerView_->addSubview(setBtn_);

  lockOrientationBtn_ = ui::View::make<ui::Button>();
  setLockImg();
  lockOrientationBtn_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->touchedLockBtn(); },
                                 ui::ControlEventTouchUpInside);
  headerView_->addSubview(lockOrientationBtn_);

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText(chapterName_);
  titleLabel_->setFont(ui::Font::systemFont(14));
  titleLabel_->setTextColor(ui::Color::blackColor());
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setLineBreakMode(ui::LineBreak::TruncateMiddle);
  headerView_->addSubview(titleLabel_);

  rebuildPageNav({0, viewHeight + 20, viewWidth, portrait.banner});
  root->addSubview(pageNavView_);

  baseScrollView_ = ui::View::make<ui::ScrollView>(ui::Rect{0, 0, viewWidth, portrait.h - portrait.banner});
  baseScrollView_->setBackgroundColor(ui::Color::blackColor());
  baseScrollView_->setPagingEnabled(true);
  baseScrollView_->setShowsHorizontalScrollIndicator(false);
  baseScrollView_->setShowsVerticalScrollIndicator(false);
  baseScrollView_->setScrollsToTop(false);
  baseScrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(weak.lock()));
  baseScrollView_->setContentSize({imageCount_ * viewWidth, portrait.h - portrait.banner});
  // Index 0 puts the strip behind the header and the page bar added before it.
  root->insertSubview(baseScrollView_, 0);
  initThreeImgView();

  // Places the three views but loads no pictures; gotoPage() needs the strip's final width and
  // does the filling.
  if (landscapeNow())
    setHFrame();
  else
    setVFrame();
  gotoPage(currentPage_);

  if (app) app->showDialogGuideWithMsg(kGuide, "ContentViewGuide", 1);
  showHint(rightToLeft() ? "⬅⬅⬅⬅⬅" : "➡➡➡➡➡", kArrowHintSeconds);
}

void ContentViewController::viewDidAppear(ui::Animated) {
  if (auto app = AppDelegate::shared()) app->addAdmob(shared_from_this(), bannerShownFrame());
}

void ContentViewController::showHint(const std::string& text, float seconds) {
  auto app = AppDelegate::shared();
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  const bool pad = isPad();
  // Without the app delegate, the hint goes to a fixed point for the device and orientation.
  const ui::Point centre = app ? app->messageCentre()
                               : (landscapeNow() ? (pad ? ui::Point{512, 352} : ui::Point{240, 128})
                                                 : (pad ? ui::Point{384, 480} : ui::Point{160, 208}));
  box->setCenter(centre);
  view()->addSubview(box);
  box->addMessage(text, seconds);
}

void ContentViewController::setVFrame() { layout(false); }
void ContentViewController::setHFrame() { layout(true); }

void ContentViewController::layout(bool landscape) {
  // An orientation call may come before the views exist; viewDidLoad() runs the layout itself once
  // they do.
  if (!isViewLoaded() || !baseScrollView_) return;
  const bool pad = isPad();
  const Metrics m = metrics(landscape);
  // A new layout puts the header and page bar off screen, whether or not they were open.
  headerView_->setFrame({0, -m.header, m.w, m.header});
  if (auto app = AppDelegate::shared()) app->addAdmob(shared_from_this(), {0, m.h - m.banner, m.w, m.banner});
  if (pad) {
    titleLabel_->setFrame({(m.w - 249) / 2 - 5, 5, 200, 40});
    setBtn_->setFrame({m.w - 60, 7, 50, 30});
    lockOrientationBtn_->setFrame({m.w - 119, 0, 44, 44});
  } else {
    // On an upright phone the title spans x 58 to 208, the lock button 216 to 260 and the settings
    // button 265 to 315, so they do not overlap.
    titleLabel_->setFrame({(m.w - 194) / 2 - 5, 2, 150, 40});
    setBtn_->setFrame({m.w - 55, 7, 50, 30});
    lockOrientationBtn_->setFrame({m.w - 104, 0, 44, 44});
  }

  rebuildPageNav({0, m.h, m.w, m.banner});
  // singleTouchMiddle() sets the alpha back to 1 when it brings the bar in.
  if (landscape) pageNavView_->setAlpha(0);
  view()->addSubview(pageNavView_);

  baseScrollView_->setFrame({0, 0, m.w, m.h - m.banner});
  baseScrollView_->setContentSize({imageCount_ * m.w, m.h - m.banner});
  // The slot width has changed, so the old offset would point at another place: page 3 left to
  // right is at 960 upright but at 1440 on a phone's side. No animation, so the strip does not
  // slide across pages.
  baseScrollView_->setContentOffset({slotOfPage(currentPage_) * m.w, 0}, ui::Animated::No);
  // Zoom goes first, so that the frames and content sizes below are set on views at their normal
  // scale.
  resetImgZooned();
  adjustImgFrame();
  adjustImgContentSize();
  for (auto* v : {&preImgView_, &midImgView_, &nextImgView_}) {
    if (landscape)
      (*v)->setHFrame();
    else
      (*v)->setVFrame();
  }
}

bool ContentViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  const bool locked = app && app->lockOrientation();
  // Being asked about rotation also hides the status bar, except when rotation is locked or the
  // settings screen is open.
  if (!locked && !isInSetView_) ui::Application::shared().setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
  return !locked;
}

// ---- taps -------------------------------------------------------------------------

void ContentViewController::singleTouchLeft(MyImageView&) {
  hideHeadAndNavView();
  showAdmob();
  const int s = slotInView();
  // A left tap means forward when reading right to left. With 10 pages and slot 6 (page 3) it goes
  // to 10 - 6 = 4; in slot 0 it gives 10, which brings up the next-chapter question. Left to right
  // it goes one page back.
  gotoPage(rightToLeft() ? imageCount_ - s : s - 1);
}

void ContentViewController::singleTouchRight(MyImageView&) {
  hideHeadAndNavView();
  showAdmob();
  const int s = slotInView();
  // The counterpart of the left tap: right to left, slot 6 of 10 pages gives 10 - 2 - 6 = 2, one
  // page back.
  gotoPage(rightToLeft() ? imageCount_ - 2 - s : s + 1);
}

void ContentViewController::singleTouchMiddle(MyImageView&) {
  const Metrics m = metrics(landscapeNow());
  // The header's position is the record of whether the bars are open: y is 20 when shown and minus
  // its height when hidden. No separate flag is kept, so code that moves the header changes this
  // state too.
  const bool hidden = headerView_->frame().minY() < 0;
  auto& application = ui::Application::shared();
  ui::View::beginAnimations("headerViewPageNavViewAnimation");
  ui::View::setAnimationCurve(ui::AnimationCurve::EaseInOut);
  ui::View::setAnimationDuration(kBarsAnimation);
  ui::Rect bar = pageNavView_->frame();
  if (hidden) {
    pageNavView_->setAlpha(1);
    headerView_->setFrame({0, 20, m.w, m.header});
    pageNavView_->setFrame({0, m.h - bar.height(), m.w, bar.height()});
    application.setStatusBarHidden(false, ui::StatusBarAnimation::Slide);
    view()->bringSubviewToFront(headerView_);
    view()->bringSubviewToFront(pageNavView_);
  } else {
    headerView_->setFrame({0, -m.header, m.w, m.header});
    pageNavView_->setFrame({0, m.h, m.w, bar.height()});
    application.setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
  }
  ui::View::commitAnimations();
  // The page bar and the banner share the bottom edge, so one leaves as the other comes in.
  if (hidden)
    hideAdmob();
  else
    showAdmob();
}

void ContentViewController::hideHeadAndNavView() {
  // Does nothing when the bars are already away, so taps and drags can call it freely.
  if (!headerView_ || headerView_->frame().minY() < 0) return;
  const Metrics m = metrics(landscapeNow());
  ui::View::beginAnimations("headerViewPageNavViewAnimation");
  ui::View::setAnimationCurve(ui::AnimationCurve::EaseInOut);
  ui::View::setAnimationDuration(kBarsAnimation);
  headerView_->setFrame({0, -m.header, m.w, m.header});
  pageNavView_->setFrame({0, m.h, m.w, pageNavView_->frame().height()});
  ui::View::commitAnimations();
  ui::Application::shared().setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
}

void ContentViewController::doubleTouch(MyImageView& imgView) {
  // The tapped view has the say; its state is stored and then copied to the neighbours.
  isZoomed_ = imgView.isZoomed();
  zoomPreAndNextPicture();
  hideHeadAndNavView();
  showAdmob();
  auto& defaults = foundation::UserDefaults::standard();
  const std::string stored = defaults.stringForKey("orderAlertCount");
  // The count is kept as text, and a missing entry counts as 0. Even counts (0, 2, 4) show the
  // hint on restoring the size, odd ones (1, 3, 5) the hint on reading direction.
  const int n = stored.empty() ? 0 : static_cast<int>(foundation::Value(stored).intValue());
  if (n < kZoomHintsShown)
    showHint(n % 2 == 0 ? "再次双击还原大小" : "设置中可选阅读方向(左☛右 右☚左)", kZoomHintSeconds);
  char text[16];
  std::snprintf(text, sizeof text, "%d", n + 1);
  defaults.setString("orderAlertCount", text);
}

// ---- banner -------------------------------------------------------------------------

void ContentViewController::showAdmob() {
  auto app = AppDelegate::shared();
  // Leaves before the animation block is opened, so each begin has its commit.
  if (!app) return;
  ui::View::beginAnimations("showAdmobAnimation");
  ui::View::setAnimationDuration(kShowBannerAnimation);
  app->addAdmob(shared_from_this(), bannerShownFrame());
  ui::View::commitAnimations();
}

void ContentViewController::hideAdmob() {
  auto app = AppDelegate::shared();
  if (!app) return;
  ui::View::beginAnimations("hideAdmobAnimation");
  ui::View::setAnimationDuration(kHideBannerAnimation);
  app->addAdmob(shared_from_this(), bannerHiddenFrame());
  ui::View::commitAnimations();
}

// ---- header buttons -------------------------------------------------------------------

void ContentViewController::setLockImg() {
  auto app = AppDelegate::shared();
  // The lock state lives in the app delegate and is read afresh here, so this has to be called
  // after each change to it.
  const bool locked = app && app->lockOrientation();
  auto picture = ui::Image::imageNamed(locked ? "lockScreen.png" : "unlockScreen.png");
  lockOrientationBtn_->setImage(picture, ui::ControlStateNormal);
  lockOrientationBtn_->setImage(picture, ui::ControlStateHighlighted);
}

void ContentViewController::touchedLockBtn() {
  auto app = AppDelegate::shared();
  if (!app) return;
  if (!app->lockOrientation())
    app->disableOrientation();
  else
    app->enableOrientation();
  setLockImg();
}

void ContentViewController::touchSetBtn() {
  auto nav = navigationController();
  if (!nav) return;
  auto settings = SetViewController::create();
  settings->setDelegate(std::static_pointer_cast<SetViewControllerDelegate>(weakSelf().lock()));
  settings->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(settings, ui::Animated::Yes);
  if (auto app = AppDelegate::shared()) app->setSetViewController(settings);
  // Keeps shouldAutorotateToInterfaceOrientation() from hiding the status bar while settings are
  // open; cleared when the user comes back.
  isInSetView_ = true;
}

void ContentViewController::setViewControllerDidEnterBackButton() {
  auto app = AppDelegate::shared();
  if (app) app->setSetViewController(nullptr);
  // The lock may have changed while settings were open, so its picture is chosen again.
  setLockImg();
  const Metrics m = metrics(landscapeNow());
  headerView_->setFrame({0, -m.header, m.w, m.header});
  pageNavView_->setFrame({0, m.h, m.w, pageNavView_->frame().height()});
  ui::Application::shared().setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
  isInSetView_ = false;
}

void ContentViewController::touchBackBtn() {
  // The owner drops its last reference to this reader while it is told.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->popViewController(ui::Animated::Yes);
  // The position is read and handed over after the pop has been started; keep holds the members
  // valid until the end.
  if (auto d = delegate_.lock()) d->contentViewControllerDidEnterBackButton(readPosition());
  ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::None);
}
