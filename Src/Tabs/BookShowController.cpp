/*
 * Turns paging actions into requests and replies into a new cover grid. Opening a category, the
 * two page buttons and the page bar all end in getComicData, which registers for one
 * category-and-page reply and then asks GrabbleData for it. deliverPage carries the reply to the
 * main thread, where it is stored first and then applied by updateView. The page bar is built
 * once, from the first reply that brings a page count, while the grid is thrown away and rebuilt
 * for each usable page and on each layout change.
 */
#include "Src/Tabs/BookShowController.h"

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Tabs/CategoryListController.h"

using foundation::Value;

namespace {

constexpr const char* kMaintenanceMessage =
    "为了给大家提供更好、更多的漫画，我们需要维护服务器，请耐心等待。也许我们还会更新程序，请时刻关注我们的软件更新哦!";

// Frames for one device and orientation. They are in the root view's coordinates, except title,
// which is relative to the header because the label is a child of headerView_.
struct GridLayout {
  ui::Rect header, background, title, grid, pageBar, previous, next;
  int columns;
};

// Picks one of four fixed tables. Within each, the title and the page bar are centred and the two
// buttons have equal side margins. For the 320-wide case, the title starts at (320 - 95) / 2 =
// 112.5, the bar at (320 - 150) / 2 = 85 and "next" at 320 - 10 - 70 = 240. A changed width has to
// be carried through all of these.
GridLayout layoutFor(bool pad, bool landscape) {
  if (!pad && !landscape)
    return {{0, 0, 320, 44},  {0, 44, 320, 460}, {112.5, 2, 95, 40}, {0, 44, 320, 314},
            {85, 347, 150, 69}, {10, 370, 70, 32}, {240, 370, 70, 32}, 3};
  if (!pad)
    return {{0, 0, 480, 44},   {0, 44, 480, 300}, {192.5, 2, 95, 40}, {0, 44, 480, 154},
            {165, 187, 150, 69}, {10, 210, 70, 32}, {400, 210, 70, 32}, 4};
  if (!landscape)
    return {{0, 0, 768, 50},   {0, 50, 768, 1004}, {336.5, 5, 95, 40}, {0, 50, 768, 830},
            {259, 868, 250, 85}, {40, 903, 90, 38}, {638, 903, 90, 38}, 3};
  return {{0, 0, 1024, 50},  {0, 50, 1024, 748}, {464.5, 5, 95, 40}, {0, 50, 1024, 574},
          {387, 612, 250, 85}, {40, 647, 90, 38}, {894, 647, 90, 38}, 4};
}

// Without an application delegate the answer is portrait.
bool landscapeNow() {
  auto app = AppDelegate::shared();
  return app && app->isHorizontalScreen();
}

GridLayout currentLayout() { return layoutFor(ui::Device::current().isPad(), landscapeNow()); }

// Tells whether at(0) can be read from the list: a missing key, a value of another type and an
// empty array all give false.
bool nonEmptyList(const Value& data, const char* key) {
  const Value& list = data.get(key);
  return list.isArray() && list.count() > 0;
}

// Category 3, page 2 gives "getComicData:3,2". With the page in the name, requests for different
// pages have separate registrations, and deliverPage can end one without touching the others.
std::string replyName(int category, int page) {
  return "getComicData:" + std::to_string(category) + "," + std::to_string(page);
}

}  // namespace

BookShowController::BookShowController() = default;

BookShowController::~BookShowController() {
  // A reply still awaited is dropped.
  foundation::NotificationCenter::defaultCenter().removeObserver(observerKey());
  foundation::log("删除 BookShowController");
}

// Returns a value of its own, so the caller can go on reading one consistent page after the lock
// is released, even if a newer page is stored meanwhile.
Value BookShowController::comicListData() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return comicListData_ ? *comicListData_ : Value();
}

void BookShowController::setComicListData(Value data) {
  // The new page is built before the lock is taken. Nil is kept as a null pointer, which
  // comicListData turns back into an empty Value.
  auto page = data.isNil() ? nullptr : std::make_shared<const Value>(std::move(data));
  std::lock_guard<std::mutex> lock(dataMutex_);
  comicListData_ = std::move(page);
}

// ---- requests and replies ---------------------------------------------------------------

void BookShowController::showComicListView(int category, int page) {
  category_ = category;
  currentPage_ = page;
  if (category < 0 || category >= CategoryListController::kCategoryCount || page < 0) return;
  titleLabelStr_ = CategoryListController::categoryTitle(category);
  // On the first call the label does not exist yet. The string must therefore be set before
  // getComicData, whose view() call runs viewDidLoad, and that copies titleLabelStr_ into the
  // label.
  if (titleLabel_) titleLabel_->setText(titleLabelStr_);
  getComicData(category, page);
}

// May be called again while an earlier request is under way; each call adds its own busy box, and
// updateView clears them together.
void BookShowController::getComicData(int category, int page) {
  auto box = MyAlertView::initWithFrame({0, 0, 100, 100});
  box->addActivity();
  if (auto app = AppDelegate::shared()) box->setCenter(app->messageCentre());
  box->addMessage("正在更新...", 0);
  // The first request is what builds the screen's views.
  view()->addSubview(box);

  std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
  const void* key = observerKey();
  // Registered before the request is made, so that even an immediate reply finds its observer. The
  // handler captures the weak pointer and the key instead of this, since it may run after the
  // screen is gone.
  foundation::NotificationCenter::defaultCenter().addObserver(
      shared_from_this(), replyName(category, page),
      [weakSelf, key](const foundation::Notification& n) { deliverPage(weakSelf, key, n); });
  GrabbleData::sharedGrabbleData()->getDataOfComicListForCategory(category, page, key);
}

// Takes the same path as the handler registered in getComicData.
void BookShowController::notification_getComicData(const foundation::Notification& n) {
  deliverPage(weak_from_this(), observerKey(), n);
}

// Static, working from the weak pointer and the key alone, so that it can run on the worker
// without touching a member of a screen that may be destroyed.
void BookShowController::deliverPage(const std::weak_ptr<ui::ViewController>& weakSelf, const void* key,
                                     const foundation::Notification& n) {
  // A page passed over while paging: the newer request answers, and the
  // registration stays for a later request of the same page.
  if (GrabbleData::isCancelledReply(n)) return;
  // The worker never takes a strong reference: the screen is only reached,
  // and only ever released, on the main thread.
  foundation::NotificationCenter::defaultCenter().removeObserver(key, n.name);
  foundation::RunLoop::main().performOnMain(
      [weakSelf, object = n.object] {
        // The static cast holds because both callers make the weak pointer from a
        // BookShowController. If the screen is gone, the page is dropped here.
        if (auto screen = std::static_pointer_cast<BookShowController>(weakSelf.lock())) {
          // Stored first, because updateView and the grid rebuild read the page through
          // comicListData rather than taking it as an argument.
          screen->setComicListData(object);
          screen->updateView();
        }
      },
      true);
}

void BookShowController::updateView() {
  auto root = view();
  // The busy boxes of every request still shown.
  for (auto& box : root->subviewsOfKind<MyAlertView>()) box->removeFromSuperview();

  const Value data = comicListData();
  // The flag is cleared only once the bar exists, so a first reply without a page count leaves the
  // next reply to try again. After that the count is not read again.
  if (isFirstUpdateView_) {
    if (nonEmptyList(data, "ComicPageCount")) {
      allPageCount_ = static_cast<int>(data.get("ComicPageCount").at(0).intValue());
      pageNavView_ = MyNavView::initWithFrame(currentLayout().pageBar, allPageCount_, 0);
      pageNavView_->setDelegate(std::static_pointer_cast<BookShowController>(shared_from_this()));
      root->addSubview(pageNavView_);
      isFirstUpdateView_ = false;
    } else {
      // A count of zero keeps touchNextBtn from moving until a reply brings a real count.
      allPageCount_ = 0;
    }
  }
  // Otherwise the grid of the previous page stays.
  if (isCorrectDataWithDic(data)) loadPicBtScrollView();
}

bool BookShowController::isCorrectDataWithDic(const Value& data) {
  // A failed fetch was already reported by the scraping engine.
  if (data.isNil()) return false;
  // Covers and detail paths are required because a tap needs both to open a comic; the two name
  // lists are not checked here.
  if (!nonEmptyList(data, "ComicImg") || !nonEmptyList(data, "ComicDetailHtml")) {
    MyAlertView::initWithFrame({0, 0, 100, 100})->addMessage(kMaintenanceMessage, 0);
    return false;
  }
  return true;
}

void BookShowController::loadPicBtScrollView() { rebuildGrid(landscapeNow()); }

// Builds a new grid from the stored page. The orientation is a parameter because layout passes the
// one it was asked for, while loadPicBtScrollView passes the current one.
void BookShowController::rebuildGrid(bool landscape) {
  // Empties the loader's whole list, whichever screen queued the loads.
  ABC::sharedABC()->cancelAllImgLoad();
  if (picBtScrollView_) {
    picBtScrollView_->removeFromSuperview();
    picBtScrollView_.reset();
  }
  // The column count is given to the grid when it is made, 3 in portrait and 4 in landscape, which
  // is why a rotation replaces the grid instead of resizing it.
  const GridLayout l = layoutFor(ui::Device::current().isPad(), landscape);
  picBtScrollView_ = PictureButtonScrollView::initWithFrame(l.grid, l.columns);
  picBtScrollView_->setDelegate(std::static_pointer_cast<BookShowController>(shared_from_this()));
  auto root = view();
  // A busy box of a request still under way stays in front of the new grid.
  auto boxes = root->subviewsOfKind<MyAlertView>();
  if (boxes.empty())
    root->addSubview(picBtScrollView_);
  else
    root->insertSubviewBelow(picBtScrollView_, boxes.front());
  const Value data = comicListData();
  picBtScrollView_->addViewInScrollWithpicUrls(data.get("ComicImg"), data.get("ComicName"),
                                               data.get("ComicMoreName"));
}

// ---- actions --------------------------------------------------------------------------

void BookShowController::touchBackBtn() {
  // The stack and the registry may hold the last references.
  auto self = shared_from_this();
  if (auto app = AppDelegate::shared()) app->setBookShowController(nullptr);
  if (auto nav = navigationController()) nav->popViewController(ui::Animated::Yes);
}

// Pages count from zero. The page number moves before the reply arrives, so quick taps add up:
// from page 4, three taps request 3, 2 and 1.
void BookShowController::touchPreBtn() {
  if (currentPage_ <= 0) return;
  --currentPage_;
  getComicData(category_, currentPage_);
  if (pageNavView_) pageNavView_->setValue(currentPage_);
}

void BookShowController::touchNextBtn() {
  // With 5 pages the last index is 4, so at page 4 the test 4 >= 5 - 1 stops the step. Before a
  // count is known, nothing happens.
  if (allPageCount_ == 0 || currentPage_ >= allPageCount_ - 1) return;
  ++currentPage_;
  getComicData(category_, currentPage_);
  if (pageNavView_) pageNavView_->setValue(currentPage_);
}

// Unlike the buttons it does not call setValue, and it takes the page from the bar without a range
// check of its own.
void BookShowController::myNavViewChanged(int page) {
  // The bar has already moved itself.
  currentPage_ = page;
  getComicData(category_, page);
}

void BookShowController::pictureButtonScrollView(PictureButtonScrollView&, int touchBtnIndex) {
  const Value data = comicListData();
  // The two lists run in parallel: a tap on cover 2 takes entry 2 of ComicDetailHtml and entry 2
  // of ComicImg.
  const std::string detailPath = data.get("ComicDetailHtml").at(static_cast<std::size_t>(touchBtnIndex)).stringValue();
  const std::string coverPath = data.get("ComicImg").at(static_cast<std::size_t>(touchBtnIndex)).stringValue();
  // After a reply without data the covers of the page before stay on screen
  // while there is no page to open them from; the detail screen needs both.
  if (touchBtnIndex < 0 || detailPath.empty() || coverPath.empty()) return;
  auto app = AppDelegate::shared();
  auto nav = navigationController();
  // Checked before the detail screen is made, since it has to be both registered with the delegate
  // and pushed on the stack.
  if (!app || !nav) return;

  auto detail = std::make_shared<DetailViewController>();
  // The delegate is set before the data is requested and the screen shown, so its back button can
  // already report to detailViewControllerDidEnterBackButton.
  detail->setDelegate(std::static_pointer_cast<BookShowController>(shared_from_this()));
  detail->setHidesBottomBarWhenPushed(true);
  app->setDetailViewController(detail);
  detail->getDetailData(detailPath, coverPath);
  nav->pushViewController(app->detailViewController(), ui::Animated::Yes);
}

// Undoes the registration made in pictureButtonScrollView when the cover was opened.
void BookShowController::detailViewControllerDidEnterBackButton() {
  if (auto app = AppDelegate::shared()) app->setDetailViewController(nullptr);
}

// ---- views and layout -------------------------------------------------------------------

void BookShowController::viewDidLoad() {
  const bool pad = ui::Device::current().isPad();
  auto app = AppDelegate::shared();
  auto root = view();
  std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
  // Wraps a member function as a button handler. It holds the screen weakly because the screen
  // owns the views and they own their handlers; a strong pointer would form a cycle that keeps the
  // screen alive.
  auto action = [weakSelf](void (BookShowController::*fn)()) {
    return [weakSelf, fn] {
      if (auto self = std::static_pointer_cast<BookShowController>(weakSelf.lock())) ((*self).*fn)();
    };
  };

  // Views are added from back to front, with the background first. Most are made without a frame
  // and get one from the layout call at the end.
  bgView_ = ui::View::make<ui::ImageView>();
  bgView_->setContentMode(ui::ContentMode::AspectFill);
  bgView_->setClipsToBounds(true);
  if (app) bgView_->setImage(app->backgroundImg());
  root->addSubview(bgView_);

  headerView_ = ui::View::make<ui::ImageView>(ui::Image::imageNamed("dhl_bj.png"));
  root->addSubview(headerView_);

  auto back = ui::View::make<ui::Button>(pad ? ui::Rect{10, 8, 55, 33} : ui::Rect{5, 5, 55, 33});
  back->setBackgroundImage(ui::Image::imageNamed("but_back_ys.png"), ui::ControlStateNormal);
  back->setBackgroundImage(ui::Image::imageNamed("but_back_jj.png"), ui::ControlStateHighlighted);
  back->addTarget(weakSelf, action(&BookShowController::touchBackBtn), ui::ControlEventTouchUpInside);
  root->addSubview(back);

  titleLabel_ = ui::View::make<ui::Label>();
  titleLabel_->setText(titleLabelStr_);
  titleLabel_->setBackgroundColor(ui::Color::clearColor());
  titleLabel_->setTextColor(ui::Color::whiteColor());
  titleLabel_->setFont(ui::Font::boldSystemFont(20));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  headerView_->addSubview(titleLabel_);

  // Makes the parts common to both page buttons, which differ only in their images and the method
  // they call.
  auto pageButton = [&](const char* normal, const char* highlighted, void (BookShowController::*fn)()) {
    auto b = ui::View::make<ui::Button>();
    b->setBackgroundImage(ui::Image::imageNamed(normal), ui::ControlStateNormal);
    b->setBackgroundImage(ui::Image::imageNamed(highlighted), ui::ControlStateHighlighted);
    b->setTitleFont(ui::Font::systemFont(12), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::brownColor(), ui::ControlStateNormal);
    b->addTarget(weakSelf, action(fn), ui::ControlEventTouchUpInside);
    root->addSubview(b);
    return b;
  };
  preButton_ = pageButton("prev.png", "prev_jj.png", &BookShowController::touchPreBtn);
  nextButton_ = pageButton("next.png", "next_jj.png", &BookShowController::touchNextBtn);

  // Has to come last: layout sets frames on the title label and both page buttons without testing
  // each for null.
  if (landscapeNow())
    setHFrame();
  else
    setVFrame();
}

void BookShowController::setVFrame() { layout(false); }
void BookShowController::setHFrame() { layout(true); }

void BookShowController::layout(bool landscape) {
  // An orientation change relayed before the views exist is ignored; viewDidLoad then lays out for
  // the orientation of that moment.
  if (!isViewLoaded() || !headerView_) return;
  if (picBtScrollView_) rebuildGrid(landscape);
  const GridLayout l = layoutFor(ui::Device::current().isPad(), landscape);
  headerView_->setFrame(l.header);
  bgView_->setFrame(l.background);
  titleLabel_->setFrame(l.title);
  // The bar is missing until a reply has brought a page count; updateView then creates it with the
  // right frame itself.
  if (pageNavView_) pageNavView_->setFrame(l.pageBar);
  preButton_->setFrame(l.previous);
  nextButton_->setFrame(l.next);
}

// The answer depends only on the application delegate's lock, not on the orientation asked for.
// Without a delegate, rotation is allowed.
bool BookShowController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  auto app = AppDelegate::shared();
  return !app || !app->lockOrientation();
}
