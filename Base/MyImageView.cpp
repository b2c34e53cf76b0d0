/*
 * Shows one picture file in a zoomable page and reports touches to a delegate. A fill reads the
 * file's header and hands the decoding to a shared worker; the result returns on the main run
 * loop, where generation_ decides whether it still belongs to the page. Zooming and resizing lead
 * to updatePicture, which compares the pixels wanted with those shown or pending before it decodes
 * again. Touches become delayed actions, so a later touch can withdraw them. Pages must come from
 * the initWith functions: the constructor leaves imageView_ and activityView_ null, and the other
 * methods use them unchecked.
 */
#include "Base/MyImageView.h"

#include <algorithm>
#include <cmath>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Shell/AppDelegate.h"

namespace {
constexpr double kMinZoom = 1;
constexpr double kMaxZoom = 5;
constexpr double kSpinnerSide = 20;
constexpr double kFadeInSeconds = 0.7;
// A single tap waits this long so that a second tap can still cancel it.
constexpr double kSingleTapDelay = 0.4;
constexpr double kDoubleTapDelay = 0.2;
// Compared with the movement between two touch events, not with the whole drag: a slow drag moving
// 3 per event is never read as a swipe.
constexpr double kSwipeStep = 4;
// The zoom factor when no application delegate is there to say it.
constexpr double kDefaultZoom = 1.9;
}  // namespace

MyImageView::MyImageView(ui::Rect frame) : ui::ScrollView(frame) {
  setMinimumZoomScale(kMinZoom);
  setMaximumZoomScale(kMaxZoom);
  setBouncesZoom(true);
  setDecelerationRate(ui::kDecelerationRateFast);
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  // The page size at rest. adjustImgOff computes with it, and setVFrame renews it when the page
  // area changes.
  normalFrame_ = frame;
}

void MyImageView::build() {
  const ui::Rect frame = this->frame();
  imageView_ = ui::View::make<ui::ImageView>(ui::Rect{0, 0, frame.width(), frame.height()});
  imageView_->setBackgroundColor(ui::Color::blackColor());
  imageView_->setUserInteractionEnabled(true);
  imageView_->setContentMode(ui::ContentMode::AspectFit);
  addSubview(imageView_);

  activityView_ = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  activityView_->setFrame({0, 0, kSpinnerSide, kSpinnerSide});
  imageView_->addSubview(activityView_);
  placeSpinner();
  activityView_->startAnimating();
}

MyImageView::~MyImageView() {
  // Withdraws the delayed taps still waiting under this view's address.
  foundation::RunLoop::main().cancelPerforms(this);
  if (pending_) pending_->cancel();
}

std::shared_ptr<MyImageView> MyImageView::initWithFrame(ui::Rect frame) {
  auto view = ui::View::make<MyImageView>(frame);
  view->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(view));
  view->build();
  return view;
}

// Leaves path_ empty, so updatePicture returns early for these pages and zooming never decodes
// their picture anew.
void MyImageView::buildPlainPicture(ui::ContentMode mode) {
  const ui::Rect b = bounds();
  imageView_ = ui::View::make<ui::ImageView>(ui::Rect{0, 0, b.width(), b.height()});
  imageView_->setClipsToBounds(true);
  imageView_->setBackgroundColor(ui::Color::blackColor());
  imageView_->setUserInteractionEnabled(true);
  imageView_->setContentMode(mode);
  addSubview(imageView_);
  // Their pictures never spin: the spinner exists only so that every form
  // answers the same calls.
  activityView_ = ui::View::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  activityView_->setFrame({0, 0, kSpinnerSide, kSpinnerSide});
  activityView_->setHidden(true);
  imageView_->addSubview(activityView_);
  placeSpinner();
}

std::shared_ptr<MyImageView> MyImageView::initWithFrameImgName(ui::Rect frame, const std::string& path) {
  auto view = ui::View::make<MyImageView>(frame);
  view->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(view));
  view->buildPlainPicture(ui::ContentMode::AspectFill);
  // Read and decoded right here, without the worker; if it fails, the page is returned black and
  // empty.
  if (auto picture = ui::Image::imageWithContentsOfFile(path)) view->imageView_->setImage(picture);
  return view;
}

std::shared_ptr<MyImageView> MyImageView::initWithFrameImgSrc(ui::Rect frame, const std::string& src, bool isFirst) {
  auto view = ui::View::make<MyImageView>(frame);
  view->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(view));
  view->buildPlainPicture(ui::ContentMode::ScaleToFill);
  auto inner = ui::View::make<ui::ImageView>(view->imageView_->bounds());
  view->imageView_->addSubview(inner);
  // A cached picture is put into inner at once; otherwise the loader gets inner itself in the
  // record, together with the address to load. Without a shared ABC the page stays empty.
  if (auto abc = ABC::sharedABC(); abc && !abc->showCachedImage(inner, src)) {
    ABC::ImageLoadRecord record;
    record.imgView = inner;
    record.imgSrc = src;
    abc->loadImage(record, isFirst);
  }
  return view;
}

std::shared_ptr<ui::View> MyImageView::viewForZoomingInScrollView(ui::ScrollView&) { return imageView_; }

// Read anew on each call, so a changed setting takes effect at the next zoom. Callers divide by it
// or by its inverse, so it must not be 0.
double MyImageView::zoomFactor() const {
  auto app = AppDelegate::shared();
  return app ? app->zoomDouble() : kDefaultZoom;
}

// Without an application delegate the reading order counts as left to right.
bool MyImageView::rightToLeft() const {
  auto app = AppDelegate::shared();
  return app && app->orderIndex() == 1;
}

// Uses the picture view's own bounds, so it must run again whenever that view is resized, as
// setVFrame does.
void MyImageView::placeSpinner() {
  const ui::Rect b = imageView_->bounds();
  activityView_->setCenter({b.width() / 2, b.height() / 2});
}

namespace {
// One worker decodes the pages of every page view, the page asked for first
// decoded first; it lives while a page view uses it.
std::shared_ptr<foundation::OperationQueue> sharedDecodeQueue() {
  // Held weakly, so the queue lives through the queue_ members of the pages; once the last of them
  // is gone, the next decode makes a new queue.
  static std::weak_ptr<foundation::OperationQueue> shared;  // main thread only
  auto queue = shared.lock();
  if (!queue) {
    queue = std::make_shared<foundation::OperationQueue>("MyImageView.decode");
    shared = queue;
  }
  return queue;
}

// Zooms this close to 1 show the picture at rest.
constexpr double kZoomEpsilon = 0.01;
}  // namespace

void MyImageView::setImgWithImgName(const std::string& path, bool animation) {
  COMIC_ASSERT_MAIN_THREAD();
  // The header alone says how large the picture is, so a page is never
  // decoded at more pixels than it is shown at.
  const auto pixels = ui::Image::pixelSizeOfFile(path);
  if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
    imgSize_ = {0, 0};
    return;
  }
  const ui::Size size{static_cast<double>(pixels->width), static_cast<double>(pixels->height)};
  // From here the page belongs to the new file: a decode for the former one must not be delivered,
  // and the former picture at rest must not come back through updatePicture.
  cancelDecode();
  restPicture_.reset();
  // One side over the limit is enough: 5001 x 100 gets the notice, while 5000 x 5000 is still
  // decoded.
  if (size.width > kTooLargeSide || size.height > kTooLargeSide) {
    // With an empty path updatePicture does nothing, so a later zoom keeps the notice instead of
    // decoding the huge file.
    path_.clear();
    auto notice = ui::Image::imageNamed("tooLarge.png");
    if (!notice) {
      imgSize_ = {0, 0};
      return;
    }
    imgSize_ = size;
    foundation::logf("图片大小:%lf, %lf", size.width, size.height);
    imageView_->setImage(notice);
    activityView_->stopAnimating();
    activityView_->setHidden(true);
    return;
  }
  path_ = path;
  filePixels_ = *pixels;
  // Known from the header: the reading start corner needs it before the
  // picture may be back from the worker.
  imgSize_ = size;
  // A view that is still zoomed gets the picture at the zoomed size straight away; restPicture_
  // then stays empty until a decode at zoom 1.
  decodePicture(pictureZoom(), animation);
}

// Fits the page area times screen scale times zoom: a page 320 wide on a screen of scale 2 at zoom
// 1.9 asks for at most 1216 pixels across. Files with a side over kRedrawSide are limited further
// by adjustImgSize; the floor of 1 keeps a very flat picture from rounding to a limit of 0.
ui::DecodeOptions MyImageView::decodeOptionsFor(double zoom) const {
  ui::DecodeOptions options = ui::DecodeOptions::toFit(imageView_->bounds().size, ui::Screen::main().scale() * zoom);
  if (filePixels_.width > kRedrawSide || filePixels_.height > kRedrawSide) {
    // A very large page stays within twice the page's width, zoomed or not.
    const ui::Size cap = adjustImgSize({static_cast<double>(filePixels_.width), static_cast<double>(filePixels_.height)});
    options.maxPixelWidth = std::min(options.maxPixelWidth, std::max(1, static_cast<int>(std::lround(cap.width))));
    options.maxPixelHeight = std::min(options.maxPixelHeight, std::max(1, static_cast<int>(std::lround(cap.height))));
  }
  return options;
}

// Returns exactly 1 for a page at rest, even if the scroll view reports 1.005. pictureDecoded and
// updatePicture compare with == 1 and depend on that.
double MyImageView::pictureZoom() const { return zoomScale() > 1 + kZoomEpsilon ? zoomScale() : 1; }

void MyImageView::decodePicture(double zoom, bool animation) {
  cancelDecode();
  const ui::DecodeOptions options = decodeOptionsFor(zoom);
  const std::string path = path_;
  // Until the picture is back, the page keeps what it shows: the spinner
  // after a clear, the picture at rest while a zoomed one decodes.
  if (!queue_) queue_ = sharedDecodeQueue();
  std::weak_ptr<MyImageView> weak = std::static_pointer_cast<MyImageView>(shared_from_this());
  // Taken after cancelDecode has raised the counter, so this decode carries the current number and
  // each earlier one an outdated number.
  const std::uint64_t token = generation_;
  pendingPixels_ = options.fit(filePixels_);
  // The worker gets copies and a weak pointer and touches no member of the page; members are read
  // and changed in the block that runs on the main thread.
  pending_ = queue_->addOperation([weak, token, path, options, zoom, animation] {
    auto picture = ui::Image::imageWithContentsOfFile(path, options);
    foundation::RunLoop::main().performOnMain(
        [weak, token, picture, zoom, animation] {
          auto self = weak.lock();
          // Cancelling may come too late for a decode already running or a result already queued,
          // so the number is compared here as well. pending_ is left alone on a mismatch, because
          // it may belong to a newer decode.
          if (!self || self->generation_ != token) return;
          self->pending_.reset();
          self->pictureDecoded(picture, zoom, animation);
        },
        false);
  });
}

// Null entries count as finished. The run loop has to turn while waiting, since pending_ is
// cleared by a block delivered there.
bool MyImageView::waitUntilDecoded(const std::vector<std::shared_ptr<MyImageView>>& pages, double seconds) {
  return foundation::RunLoop::main().runUntil(
      [&] {
        return std::none_of(pages.begin(), pages.end(), [](const auto& p) { return p && p->isDecoding(); });
      },
      seconds);
}

void MyImageView::cancelDecode() {
  ++generation_;
  if (pending_) pending_->cancel();
  pending_.reset();
}

void MyImageView::pictureDecoded(std::shared_ptr<ui::Image> picture, double zoom, bool animation) {
  COMIC_ASSERT_MAIN_THREAD();
  if (!picture) {
    // A header that decodes no further (a file still being written, a
    // damaged file) counts as no file yet; a zoomed decode that fails
    // leaves the picture at rest.
    if (zoom == 1) {
      imgSize_ = {0, 0};
      path_.clear();
    }
    return;
  }
  // True for the first picture after a fill, as the fill emptied restPicture_. Later decodes of
  // the same page, after a zoom or a turn, replace the picture without a fade or a log line.
  const bool first = !restPicture_ && imageView_->image() != picture;
  if (zoom == 1) restPicture_ = picture;
  const ui::Size size = imgSize_;
  if (first) foundation::logf("图片大小:%lf, %lf", size.width, size.height);
  const bool normal = size.width <= kRedrawSide && size.height <= kRedrawSide;
  if (first && normal && animation) {
    // Alpha drops to 0 outside the animation block and rises to 1 inside it, so just the rise is
    // animated.
    imageView_->setAlpha(0);
    ui::View::beginAnimations("loadImageInBackgroundAnimation");
    ui::View::setAnimationDuration(kFadeInSeconds);
    imageView_->setAlpha(1);
    imageView_->setImage(picture);
    ui::View::commitAnimations();
  } else {
    imageView_->setImage(picture);
  }
  activityView_->stopAnimating();
  activityView_->setHidden(true);
}

// Three cases avoid a decode: the kept picture at rest already fits, the pending decode makes the
// wanted pixels, or nothing is pending and the picture shown has them. Calling it repeatedly is
// therefore cheap.
void MyImageView::updatePicture() {
  if (path_.empty() || filePixels_.width <= 0) return;
  const double zoom = pictureZoom();
  const ui::PixelSize wanted = decodeOptionsFor(zoom).fit(filePixels_);
  if (zoom == 1 && restPicture_ && restPicture_->pixelSize() == wanted) {
    // A zoomed decode may still be running; left alone, it would replace the picture at rest after
    // the page has zoomed back.
    cancelDecode();
    imageView_->setImage(restPicture_);
    return;
  }
  if (pending_) {
    if (pendingPixels_ == wanted) return;  // already on its way
  } else if (auto shown = imageView_->image(); shown && shown->pixelSize() == wanted) {
    return;
  }
  decodePicture(zoom, false);
}

void MyImageView::scrollViewDidEndZooming(ui::ScrollView&, const std::shared_ptr<ui::View>&, double) {
  updatePicture();
}

void MyImageView::clearImageOfView() {
  COMIC_ASSERT_MAIN_THREAD();
  cancelDecode();
  path_.clear();
  filePixels_ = {};
  restPicture_.reset();
  imageView_->setImage(nullptr);
  imageView_->setAlpha(1);
  activityView_->setHidden(false);
  activityView_->startAnimating();
  imageView_->setClipsToBounds(true);
}

void MyImageView::setBaseView(const std::shared_ptr<ui::View>& view) {
  baseView_ = view;
  isBaseRefer_ = true;
}

// The visible area at a given scale, around center: a 320 x 480 page at scale 2 and centre (0, 0)
// gives (-80, -120, 160, 240). The origin may be negative. scale must not be 0.
ui::Rect MyImageView::zoomRectForScale(double scale, ui::Point center) const {
  const ui::Rect f = frame();
  const double w = f.width() / scale, h = f.height() / scale;
  return {center.x - w / 2, center.y - h / 2, w, h};
}

void MyImageView::zoomViewWithFlag(bool flag) {
  COMIC_ASSERT_MAIN_THREAD();
  if (flag) {
    const double z = zoomFactor();
    if (zoomScale() != z) zoomToRect(zoomRectForScale(z, {0, 0}), ui::Animated::No);
    // Comes after the zoom, because the offset it sets is measured in the zoomed content.
    adjustImgOff();
  } else if (zoomScale() != 1) {
    resetZoomAnimated(false);
  }
  isZoomed_ = flag;
  // After resetZoomAnimated(false) this is a second call, which finds the picture shown or already
  // on its way and returns.
  updatePicture();
}

void MyImageView::resetZoomAnimated(bool animated) {
  const ui::Rect f = frame();
  zoomToRect({0, 0, f.width(), f.height()}, animated ? ui::Animated::Yes : ui::Animated::No);
  isZoomed_ = false;
  // An animated zoom ends in scrollViewDidEndZooming.
  if (!animated) updatePicture();
}

// Twice the picture view's width, with the height following the aspect: 4000 x 6000 in a view 320
// wide gives 640 x 960. A width of 0 or less yields height 0 instead of a division by zero.
ui::Size MyImageView::adjustImgSize(ui::Size pictureSize) const {
  const double w = imageView_->frame().width() * 2;
  if (pictureSize.width <= 0) return {w, 0};
  return {w, w * pictureSize.height / pictureSize.width};
}

// Scrolls past the black bars that aspect-fit leaves, to the top corner where reading starts. With
// a 320 x 480 page and zoom 1.9, a 1000 x 1000 picture has bars of 80 above and below, so y is 80
// * 1.9 = 152, and x is 0 or, right to left, 608 - 320 = 288.
void MyImageView::adjustImgOff() {
  const double fw = normalFrame_.width(), fh = normalFrame_.height();
  const double iw = imgSize_.width, ih = imgSize_.height;
  if (iw <= 0 || ih <= 0 || fw <= 0 || fh <= 0) return;
  const double z = zoomFactor();
  const bool rtl = rightToLeft();
  double x = 0, y = 0;
  if (iw / fw >= ih / fh) {
    x = rtl ? fw * z - fw : 0;
    y = (fh - ih * fw / iw) / 2 * z;
  } else {
    // The bars are at the sides here: a 500 x 1000 picture is shown 240 wide on a 320 x 480 page,
    // so m is 40 * 1.9 = 76. Right to left starts at 608 - 320 - 76 = 212.
    const double m = (fw - iw * fh / ih) / 2 * z;
    x = rtl ? fw * z - fw - m : m;
    y = 0;
  }
  setContentOffset({x > 0 ? x : 0, y > 0 ? y : 0}, ui::Animated::Yes);
}

void MyImageView::setVFrame() {
  const ui::Rect own = frame();
  imageView_->setFrame({0, 0, own.width(), own.height()});
  placeSpinner();
  normalFrame_ = imageView_->frame();
  // A page area of another size (a turn of the device) wants other pixels.
  if (restPicture_ && zoomScale() <= 1 + kZoomEpsilon) updatePicture();
}

void MyImageView::setHFrame() { setVFrame(); }

void MyImageView::layoutSubviews() {
  ui::ScrollView::layoutSubviews();
  ui::Rect f = imageView_->frame();
  // Centres a picture view narrower than the page: 200 in 320 starts at x = 60. A wider one starts
  // at 0 so that its left edge can be reached by scrolling.
  const double bw = bounds().width();
  f.origin.y = 0;
  f.origin.x = f.width() < bw ? (bw - f.width()) / 2 : 0;
  imageView_->setFrame(f);
}

void MyImageView::cancelTapActions() {
  auto& loop = foundation::RunLoop::main();
  // The names must match those given to scheduleTap, or the pending action would still fire.
  loop.cancelPerforms(this, "tapLeft");
  loop.cancelPerforms(this, "tapMiddle");
  loop.cancelPerforms(this, "tapRight");
}

void MyImageView::scheduleTap(const char* selector, double delay, void (MyImageView::*action)()) {
  std::weak_ptr<MyImageView> weak = std::static_pointer_cast<MyImageView>(shared_from_this());
  foundation::RunLoop::main().performAfterDelay(delay, weak, selector, [weak, action] {
    if (auto self = weak.lock()) ((*self).*action)();
  });
}

void MyImageView::touchesBegan(const std::vector<ui::Touch>&, const ui::Event&) { swiped_ = false; }

void MyImageView::touchesCancelled(const std::vector<ui::Touch>&, const ui::Event&) {
  // The strip (or this page, zoomed) took the finger as a drag: whatever the
  // first moves looked like, it is no tap or swipe, and the drag turns the
  // page itself.
  if (swiped_) cancelTapActions();
  swiped_ = false;
}

void MyImageView::touchesEnded(const std::vector<ui::Touch>& touches, const ui::Event&) {
  if (touches.empty()) return;
  const ui::Touch& touch = touches.front();
  double x = 0, w = 0;
  if (auto base = baseView_.lock()) {
    x = touch.locationInView(base.get()).x;
    w = base->frame().width();
  } else {
    x = touch.locationInView(this).x;
    w = frame().width();
  }
  if (swiped_) {
    // A swipe keeps the side it asked for; where the finger lifted is no tap.
    swiped_ = false;
    return;
  }
  if (touch.tapCount() == 1) {
    cancelTapActions();
    // Thirds of the measured width: with w = 320, x = 100 is left, 200 is middle and 220 is right.
    if (x < w / 3)
      scheduleTap("tapLeft", kSingleTapDelay, &MyImageView::tapLeft);
    else if (x < 2 * w / 3)
      scheduleTap("tapMiddle", kSingleTapDelay, &MyImageView::tapMiddle);
    else
      scheduleTap("tapRight", kSingleTapDelay, &MyImageView::tapRight);
  } else if (touch.tapCount() == 2) {
    // The first tap of the pair has already scheduled a single-tap action, which would turn the
    // page or call tapOnce as well.
    cancelTapActions();
    scheduleTap("tapTwice", kDoubleTapDelay, &MyImageView::tapTwice);
  }
}

void MyImageView::touchesMoved(const std::vector<ui::Touch>& touches, const ui::Event&) {
  if (touches.empty()) return;
  const ui::Touch& touch = touches.front();
  const double dx = touch.locationInView(this).x - touch.previousLocationInView(this).x;
  // A finger moving left acts like a tap on the right third, and the other way round. Each further
  // fast move restarts the delay, so one swipe yields one action, 0.4 s after its last fast move.
  if (dx < -kSwipeStep) {
    swiped_ = true;
    cancelTapActions();
    scheduleTap("tapRight", kSingleTapDelay, &MyImageView::tapRight);
  } else if (dx > kSwipeStep) {
    swiped_ = true;
    cancelTapActions();
    scheduleTap("tapLeft", kSingleTapDelay, &MyImageView::tapLeft);
  }
}

// isZoomed_ changes before the delegate is told, so the delegate reads the new state. Zooming back
// asks for scale 1 / z, for example 1 / 1.9 or about 0.53, which lies below the minimum scale of
// 1.
void MyImageView::tapTwice() {
  const double z = zoomFactor();
  if (zoomScale() > 1 && isZoomed_) {
    isZoomed_ = false;
    zoomToRect(zoomRectForScale(1 / z, {0, 0}), ui::Animated::Yes);
  } else {
    isZoomed_ = true;
    zoomToRect(zoomRectForScale(z, {0, 0}), ui::Animated::Yes);
    foundation::logf("放大倍数:%f", z);
    adjustImgOff();
  }
  // The delegate may release this page (leaving the reader): keep it alive
  // for the two calls.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->doubleTouch(*this);
    d->tapTwice(*this);
  }
}

// The specific message goes out before the general tapOnce; tapMiddle and tapRight keep the same
// order.
void MyImageView::tapLeft() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->singleTouchLeft(*this);
    d->tapOnce(*this);
  }
}

void MyImageView::tapMiddle() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->singleTouchMiddle(*this);
    d->tapOnce(*this);
  }
}

void MyImageView::tapRight() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->singleTouchRight(*this);
    d->tapOnce(*this);
  }
}
