// The lazy image loader of the utility object: the waiting list of image
// views, the 0.1 s tick that fills them from the file cache, and the one
// download at a time that brings a missing picture into the cache.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/UIKit/ActivityIndicator.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Image.h"
#include "Platform/UIKit/Screen.h"

using foundation::RunLoop;

namespace {

constexpr double kFadeInSeconds = 0.5;

bool isSuccessStatus(long status) { return status >= 200 && status < 300; }

// The picture of bytes with just the pixels that cover a box of points at
// the screen's scale (aspect kept, never more than the file's), drawn at the
// file's point size. An animation keeps its size: it plays at it.
std::shared_ptr<ui::Image> decodeForBox(const foundation::Bytes& stored, ui::Size box, double screenScale) {
  const std::string bytes(stored.begin(), stored.end());
  const ui::PictureCheck check = ui::Image::checkPicture(bytes);
  ui::DecodeOptions options;
  if (check && check.format != ui::ImageFormat::Gif && box.width > 0 && box.height > 0) {
    const double w = check.size.width, h = check.size.height;
    const double f = std::min(1.0, std::max(box.width * screenScale / w, box.height * screenScale / h));
    options.maxPixelWidth = static_cast<int>(std::ceil(w * f));
    options.maxPixelHeight = static_cast<int>(std::ceil(h * f));
    options.scale = f;
  }
  return ui::Image::imageWithData(bytes, options);
}

}  // namespace

void ABC::loadImage(const ImageLoadRecord& record, bool IsFirst) {
  COMIC_ASSERT_MAIN_THREAD();
  if (record.imgSrc.empty()) return;
  WaitingImage waiting;
  waiting.view = record.imgView;
  waiting.src = record.imgSrc;
  waiting.isOrigin = record.isOrigin;
  if (record.imgView) {
    // A view asks for one picture at a time: an older request of the same
    // view (its row shown again with another cover) is void now.
    const ui::ImageView* view = record.imgView.get();
    _imageDecodeTokens.erase(view);
    std::erase_if(_imageViewDics, [view](const WaitingImage& w) {
      auto v = w.view.lock();
      return v && v.get() == view;
    });
    waiting.hasView = true;
    waiting.shownWhenAsked = record.imgView->image();
    waiting.hadPicture = record.imgView->image() != nullptr;
  }
  if (IsFirst)
    _imageViewDics.push_front(std::move(waiting));
  else
    _imageViewDics.push_back(std::move(waiting));
}

void ABC::cancelAllImgLoad() {
  COMIC_ASSERT_MAIN_THREAD();
  _imageViewDics.clear();
  _loadImageDataQueue.cancelAllOperations();
}

std::vector<std::string> ABC::waitingImageLoadSources() const {
  std::vector<std::string> out;
  for (const auto& w : _imageViewDics) out.push_back(w.src);
  return out;
}

bool ABC::stillWanted(const WaitingImage& record) {
  if (!record.hasView) return true;
  auto view = record.view.lock();
  if (!view) return false;
  auto shown = view->image();
  if (!record.hadPicture) return shown == nullptr;
  auto asked = record.shownWhenAsked.lock();
  return asked && shown == asked;
}

void ABC::timerLoadImage() {
  COMIC_ASSERT_MAIN_THREAD();
  // Records whose view no longer waits for them go without costing a download.
  while (!_imageViewDics.empty() && !stillWanted(_imageViewDics.front())) _imageViewDics.pop_front();
  if (_imageViewDics.empty()) return;

  const WaitingImage head = _imageViewDics.front();
  if (!fileExistsWithName(head.src)) {
    // One loader download at a time: the record stays at the head while its
    // file comes, and a later tick shows it.
    if (_loadImageDataQueue.operationCount() == 0 && _loadingImageSrc.empty()) {
      _loadingImageSrc = head.src;
      willLoadImageDataWithSrc(head.src, 0);
    }
    return;
  }
  _imageViewDics.pop_front();
  auto view = head.view.lock();
  if (!view) return;
  std::weak_ptr<ABC> self = weak_from_this();
  showCachedImage(view, head.src, [self, head](const std::shared_ptr<ui::Image>& image) {
    auto abc = self.lock();
    if (abc && stillWanted(head)) abc->showLoadedImage(head, image);
  });
}

bool ABC::showCachedImage(const std::shared_ptr<ui::ImageView>& view, const std::string& address,
                          std::function<void(const std::shared_ptr<ui::Image>&)> show) {
  COMIC_ASSERT_MAIN_THREAD();
  if (!view || !fileExistsWithName(address)) return false;
  if (!show) show = [weak = std::weak_ptr<ui::ImageView>(view)](const std::shared_ptr<ui::Image>& image) {
    if (auto v = weak.lock()) v->setImage(image);
  };
  const std::uint64_t token = ++_nextImageDecodeToken;
  const ui::ImageView* key = view.get();
  _imageDecodeTokens[key] = token;
  std::weak_ptr<ABC> self = weak_from_this();
  std::weak_ptr<ui::ImageView> weakView = view;
  const ui::Size box = view->bounds().size;
  const double scale = ui::Screen::main().scale();
  _decodeImageQueue.addOperation([self, weakView, key, token, address, box, scale, show = std::move(show)] {
    const foundation::Value stored = readFromFileWithName(address);
    std::shared_ptr<ui::Image> image = stored.isBytes() ? decodeForBox(stored.bytes(), box, scale) : nullptr;
    RunLoop::main().performOnMain(
        [self, weakView, key, token, image, show] {
          auto abc = self.lock();
          if (!abc) return;
          auto it = abc->_imageDecodeTokens.find(key);
          if (it == abc->_imageDecodeTokens.end() || it->second != token) return;
          abc->_imageDecodeTokens.erase(it);
          if (weakView.lock()) show(image);
        },
        false);
  });
  return true;
}

void ABC::showLoadedImage(const WaitingImage& record, const std::shared_ptr<ui::Image>& image) {
  auto view = record.view.lock();
  if (!view) return;
  for (auto& spinner : view->subviewsOfKind<ui::ActivityIndicator>()) spinner->removeFromSuperview();

  view->setContentMode(record.isOrigin.isNumber() && record.isOrigin.intValue() == 1 ? ui::ContentMode::AspectFit
                                                                                     : ui::ContentMode::AspectFill);
  view->setAlpha(0);
  ui::View::beginAnimations("loadImageInBackgroundAnimation");
  ui::View::setAnimationDuration(kFadeInSeconds);
  view->setAlpha(1);
  view->setImage(image);
  ui::View::commitAnimations();

  if (image && record.src.find("gif") != std::string::npos) {
    // Animated pictures play in a view of their own at the picture's size,
    // centred on the view (within its bounds, so a view placed away from its
    // superview's origin still holds its picture).
    view->setImage(nullptr);
    const ui::Size size = image->size();
    auto player = ui::View::make<ui::ImageView>(image);
    player->setFrame({0, 0, size.width, size.height});
    player->setCenter(view->bounds().center());
    player->setOpaque(false);
    player->setBackgroundColor(ui::Color::blackColor());
    player->setUserInteractionEnabled(false);
    view->addSubview(player);
    player->startAnimating();
  }
}

// The loader waits for word from every download it queued before it queues
// the next. A download dropped from the queue before it started (any cancel
// of the queue) sends that word as it goes, so the loader never waits for a
// download that will not come.
struct ABCImageDownloadTicket {
  std::weak_ptr<ABC> abc;
  std::string src;
  std::atomic<bool> ran{false};
  ~ABCImageDownloadTicket() {
    if (ran.load()) return;
    RunLoop::main().performOnMain(
        [abc = abc, src = src] {
          if (auto a = abc.lock()) a->imageDownloadEnded(src, false);
        },
        false);
  }
};

void ABC::willLoadImageDataWithSrc(const std::string& src, int Priority) {
  auto ticket = std::make_shared<ABCImageDownloadTicket>();
  ticket->abc = weak_from_this();
  ticket->src = src;
  _loadImageDataQueue.addOperation(
      [ticket] {
        ticket->ran = true;
        if (auto abc = ticket->abc.lock()) abc->loadImageDataWithSrc(ticket->src);
      },
      Priority);
}

void ABC::loadImageDataWithSrc(const std::string& src) {
  // The status and the bytes decide, not only the connection: an error page
  // or a body that is no picture must never become a cover in the cache.
  net::HttpResponse response = net::HttpClient::shared().get(src);
  bool stored = false;
  if (response.ok() && isSuccessStatus(response.status)) {
    // Decoded whole here, off the main thread, so what is stored is what a
    // view can show.
    if (const ui::PictureCheck picture = ui::Image::checkPictureDecodes(response.body); picture)
      stored = writeToFile(foundation::Value(std::move(response.body)), src);
    else
      foundation::logf("image refused: %s: %s", src.c_str(), picture.refusal.c_str());
  }
  if (!stored) foundation::logf("下载图片失败:%s", src.c_str());
  std::weak_ptr<ABC> self = weak_from_this();
  RunLoop::main().performOnMain(
      [self, src, stored] {
        if (auto abc = self.lock()) abc->imageDownloadEnded(src, !stored);
      },
      false);
}

void ABC::imageDownloadEnded(const std::string& src, bool failed) {
  if (_loadingImageSrc == src) _loadingImageSrc.clear();
  if (!failed) return;
  // The head may be another record by now (an urgent one jumped in, or the
  // list was cancelled and refilled): only the failed address goes.
  std::erase_if(_imageViewDics, [&src](const WaitingImage& w) { return w.src == src; });
}

void ABC::imageInImageView(ui::Size imageSize, const std::shared_ptr<ui::ImageView>& imageView) {
  if (!imageView || imageSize.width <= 0 || imageSize.height <= 0) return;
  const ui::Rect frame = imageView->frame();
  if (frame.width() <= 0) return;
  const double imageRatio = imageSize.height / imageSize.width;
  const double viewRatio = frame.height() / frame.width();
  if (imageRatio <= viewRatio) {
    imageView->setContentMode(ui::ContentMode::AspectFit);
    return;
  }
  imageView->setContentMode(ui::ContentMode::AspectFill);
  const double y = 0.9 * ((frame.width() / imageSize.width) * imageSize.height - frame.height()) / 2;
  imageView->setFrame({0, y, frame.width(), frame.height()});
}
