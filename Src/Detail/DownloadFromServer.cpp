#include "Src/Detail/DownloadFromServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/Image.h"
#include "Src/Shell/AppDelegate.h"
#include "Src/Site/FileManager.h"

using foundation::RunLoop;
using foundation::Value;

namespace {

constexpr double kTickSeconds = 1.0;
constexpr double kImagePauseSeconds = 0.2;
constexpr double kBackgroundWaitSeconds = 1.0;
constexpr int kRetriesPerImage = 2;
constexpr int kAlertTag = 100;
constexpr int kAlertEvery = 500;
constexpr const char* kImageSuffix = "jpg";

void onMainAndWait(const std::function<void()>& fn) { RunLoop::main().performOnMain(fn, true); }

}  // namespace

std::shared_ptr<DownloadFromServer> DownloadFromServer::sharedDownloadFromServer() {
  return foundation::sharedInstance<DownloadFromServer>();
}

DownloadFromServer::DownloadFromServer() = default;

DownloadFromServer::~DownloadFromServer() {
  if (downloadTimer_ != 0) RunLoop::main().invalidateTimer(downloadTimer_);
}

// ---- the request list --------------------------------------------------------------

Value DownloadFromServer::imgDatas() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  foundation::Array list;
  for (const auto& r : imgDatas_) list.push_back(r.data);
  return list;
}

void DownloadFromServer::setImgDatas(const Value& requests) {
  std::lock_guard<std::mutex> lock(listMutex_);
  imgDatas_.clear();
  for (const auto& r : requests.array()) imgDatas_.push_back({nextSerial_++, r});
}

bool DownloadFromServer::isHead(std::uint64_t serial) const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return !imgDatas_.empty() && imgDatas_.front().serial == serial;
}

bool DownloadFromServer::removeQueued(std::uint64_t serial) {
  std::lock_guard<std::mutex> lock(listMutex_);
  auto it = std::find_if(imgDatas_.begin(), imgDatas_.end(), [&](const auto& r) { return r.serial == serial; });
  if (it == imgDatas_.end()) return false;
  imgDatas_.erase(it);
  return true;
}

// ---- enqueue and the tick -------------------------------------------------------------

void DownloadFromServer::downloadImgWithData(const Value& request) {
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([=] { self->downloadImgWithData(request); }, true);
    return;
  }
  if (!request.isDictionary()) return;
  auto app = AppDelegate::shared();
  const std::string book = request.get("bookUrl").stringValue();
  const std::string title = request.get("downloadChapterName").stringValue();
  if (app && !book.empty() && !title.empty()) app->addWaitDownloadChapter(title, book);

  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    wasEmpty = imgDatas_.empty();
  }
  // The timer exists whenever the list holds something: only this thread
  // adds, and only a tick on this thread that finds the list empty drops it.
  if (wasEmpty) startDownloadTimer();

  const bool first = request.has("downloadIsFirst");
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (first)
      imgDatas_.push_front({nextSerial_++, request});
    else
      imgDatas_.push_back({nextSerial_++, request});
  }
  if (first) {
    // The running chapter ends at its next image and stays queued behind
    // this one; it resumes later and skips what is on disk.
    isStopDownload_ = true;
    if (app) app->removeDownloadingRecord();
  }
  timerDownloadImg();
}

void DownloadFromServer::startDownloadTimer() {
  stopDownloadTimer();
  std::weak_ptr<DownloadFromServer> self = weak_from_this();
  downloadTimer_ = RunLoop::main().scheduleTimer(
      kTickSeconds, true,
      [self] {
        if (auto queue = self.lock()) queue->timerDownloadImg();
      },
      self);
}

void DownloadFromServer::stopDownloadTimer() {
  if (downloadTimer_ != 0) RunLoop::main().invalidateTimer(downloadTimer_);
  downloadTimer_ = 0;
}

void DownloadFromServer::timerDownloadImg() {
  QueuedRequest head;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (!imgDatas_.empty()) head = imgDatas_.front();
  }
  if (head.serial == 0) {
    stopDownloadTimer();
    return;
  }
  // A worker running or waiting: one chapter at a time.
  if (downloadImgDataQueue_.operationCount() > 0) return;
  willDownloadImgWithData(head);
}

void DownloadFromServer::willDownloadImgWithData(const QueuedRequest& request) {
  // The queue belongs to this object, which is never destroyed.
  downloadImgDataQueue_.addOperation([this, request] { donwloadImgDataWithData(request); },
                                     foundation::QueuePriority::Normal);
}

// ---- the worker ----------------------------------------------------------------------

void DownloadFromServer::pause(double seconds) const {
  auto clock = RunLoop::main().clock();
  if (!clock->isVirtual()) {
    foundation::sleepForSeconds(seconds);
    return;
  }
  const double until = clock->now() + seconds - 1e-9;
  while (clock->now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool DownloadFromServer::fetchImage(const std::string& address, const std::string& path) {
  // Only a whole answer that is a success and a picture that decodes whole
  // counts: an error page, an empty body, bytes of no picture or a picture
  // whose data is damaged, stored under the image's name, would pass for a
  // page of the chapter and never be fetched again. A page too large to
  // decode is kept by its sound header: the reader shows its notice for it.
  storeFailed_ = false;
  net::HttpResponse response = net::HttpClient::shared().get(address);
  if (!response.ok() || response.status < 200 || response.status >= 300) return false;
  if (const ui::PictureCheck picture = ui::Image::checkPictureDecodes(response.body);
      !picture && !picture.overPixelLimit) {
    foundation::logf("image refused: %s: %s", address.c_str(), picture.refusal.c_str());
    return false;
  }
  const bool stored = ABC::s_writeToFile(response.body, path, kImageSuffix);
  storeFailed_ = !stored;
  response.body.clear();
  response.body.shrink_to_fit();
  return stored;
}

void DownloadFromServer::donwloadImgDataWithData(const QueuedRequest& request) {
  const std::string book = request.data.get("bookUrl").stringValue();
  const std::string title = request.data.get("downloadChapterName").stringValue();
  const std::vector<std::string> paths = request.data.get("imgUrls").stringList();
  const std::size_t n = paths.size();

  std::shared_ptr<AppDelegate> app;
  onMainAndWait([&app] { app = AppDelegate::shared(); });
  // The delegate is let go on the main thread, where it lives.
  struct ReleaseOnMain {
    std::shared_ptr<AppDelegate>& app;
    ~ReleaseOnMain() {
      if (app) RunLoop::main().performOnMain([last = std::move(app)] {}, false);
    }
  } release{app};

  isStopDownload_ = false;
  if (app) app->setDownloadingChapter(title, book);
  // Stopped or pushed back between the tick and this start: the list no
  // longer has this request in front, so another start is due instead.
  // (The record is set before this look, so a stop that comes after it
  // finds the chapter being fetched and raises the flag.)
  if (!isHead(request.serial)) {
    if (app) app->removeDownloadingRecord();
    return;
  }
  if (app) app->ImageDownloading(book);

  auto weakSelf = weak_from_this();
  auto alertOnMain = [weakSelf](Failure why) {
    RunLoop::main().performOnMain(
        [weakSelf, why] {
          if (auto queue = weakSelf.lock()) queue->alertNetError(why);
        },
        false);
  };
  std::size_t i = 0;
  while (i < n) {
    if (isStopDownload_) return;  // the stop did the bookkeeping

    bool waitForWifi = false;
    if (app) onMainAndWait([&] { waitForWifi = app->isEnterBackGround() && !ABC::sharedABC()->IsEnableWIFI(); });
    if (waitForWifi) {
      pause(kBackgroundWaitSeconds);
      continue;
    }

    const std::string& path = paths[i];
    if (ABC::s_fileExistsWithName(path, kImageSuffix)) {
      if (i == n - 1 && app) onMainAndWait([&] { app->imageDownloaded(Value::dict({{"bookUrl", book}})); });
      ++i;
      continue;
    }

    const std::string host = app ? app->webOfDownload() : std::string();
    if (fetchImage(host + path, path)) {
      retryCount_ = 0;
      if (!FileManager::sharedFileManager()->saveInFileWithDownloadedIndex(static_cast<long long>(i), book, title))
        alertOnMain(Failure::Disk);
      const Value info = Value::dict({{"bookUrl", book}, {"chapterName", title}, {"index", static_cast<int>(i)}});
      // The detail screen reloads its whole table on each report: while it
      // is on top only every third image and the last are reported.
      const bool always = i % 3 == 0 || i == n - 1;
      if (app) onMainAndWait([&] {
          if (always || !app->isInDetailView()) app->imageDownloaded(info);
        });
      ++i;
    } else if (retryCount_ < kRetriesPerImage) {
      ++retryCount_;
    } else {
      alertOnMain(storeFailed_ ? Failure::Disk : Failure::Network);
      retryCount_ = 0;
      ++i;  // given up: it stays missing and unrecorded
    }
    pause(kImagePauseSeconds);
  }

  // A stop that came during the last image has already taken the request
  // and its bookkeeping away; a second request of the same chapter stays.
  if (!removeQueued(request.serial)) return;
  if (app) {
    app->removeWaitDownloadOfChapter(title, book);
    app->removeDownloadingRecord();
  }
}

// ---- the failure alert ------------------------------------------------------------------

void DownloadFromServer::alertNetError(Failure why) {
  if (errorAlertShow_) return;
  if (needAlertCount_ % kAlertEvery == 0) {
    const char* message = why == Failure::Disk ? "有漫画下载失败，请检查存储空间!" : "有漫画下载失败，请检查网络状况!";
    auto alert = ui::AlertView::create("温馨提示", message, weak_from_this(), "", {"确定"});
    alert->setTag(kAlertTag);
    alert->show();
    errorAlertShow_ = true;
  }
  ++needAlertCount_;
}

void DownloadFromServer::alertView(ui::AlertView& alert, int) {
  if (alert.tag() == kAlertTag) errorAlertShow_ = false;
}

// ---- the stops ---------------------------------------------------------------------------

void DownloadFromServer::stopDownloadOfChapters(const std::vector<std::string>& titles, const std::string& ofBook) {
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([=] { self->stopDownloadOfChapters(titles, ofBook); }, true);
    return;
  }
  auto app = AppDelegate::shared();
  for (const auto& title : titles) {
    {
      std::lock_guard<std::mutex> lock(listMutex_);
      auto it = std::find_if(imgDatas_.begin(), imgDatas_.end(), [&](const QueuedRequest& r) {
        return r.data.get("bookUrl").stringValue() == ofBook &&
               r.data.get("downloadChapterName").stringValue() == title;
      });
      if (it != imgDatas_.end()) imgDatas_.erase(it);
    }
    if (!app) continue;
    if (app->isDownloadingChapter(title, ofBook)) {
      isStopDownload_ = true;
      app->removeDownloadingRecord();
    }
    app->removeWaitDownloadOfChapter(title, ofBook);
  }
}

void DownloadFromServer::stopDownloadOfBook(const std::string& book) {
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([=] { self->stopDownloadOfBook(book); }, true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    std::erase_if(imgDatas_, [&](const QueuedRequest& r) { return r.data.get("bookUrl").stringValue() == book; });
  }
  auto app = AppDelegate::shared();
  if (!app) return;
  if (app->isDownloadingBook(book)) {
    isStopDownload_ = true;
    app->removeDownloadingRecord();
  }
  app->removeWaitDownloadBook(book);
}

void DownloadFromServer::stopAllDownload() {
  if (!RunLoop::isMainThread()) {
    auto self = shared_from_this();
    RunLoop::main().performOnMain([=] { self->stopAllDownload(); }, true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    imgDatas_.clear();
  }
  // Also when nothing runs: the next worker clears it when it starts.
  isStopDownload_ = true;
  if (auto app = AppDelegate::shared()) {
    app->removeDownloadingRecord();
    app->removeAllWaitDownload();
  }
}

void DownloadFromServer::resetForTesting() {
  errorAlertShow_ = false;
  needAlertCount_ = 0;
  retryCount_ = 0;
}
