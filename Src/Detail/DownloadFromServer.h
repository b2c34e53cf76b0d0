#pragma once
// The chapter image download queue: fetches the images of queued chapters
// into the image cache, one chapter at a time and one image at a time, from
// the image host chosen in the settings. Images already on disk are skipped,
// a failed image is tried three times in a row and then given up (with the
// failure alert); an answer fails unless it is a success whose bytes decode
// whole (or, too large to decode, have a sound header), so an error page, a
// fragment or a damaged picture is never stored as a page.
// Every stored image is recorded in the book's progress file and reported to
// the application delegate, which relays it to the open screens. One object
// for the whole run.
//
// A request is the dictionary {"bookUrl", "downloadChapterName", "imgUrls"
// (paths relative to the image host), and optionally "downloadIsFirst", which
// puts it in front of the running chapter}.
//
// Threading: enqueue, the three stops, the 1.0 s tick and the failure alert
// run on the main thread. The worker runs on the serial queue's own thread,
// one at a time; it hands every report and every question about the screens
// to the main thread and waits, so it never runs more than one image ahead of
// them (the failure alert is handed over without waiting). The request list
// is guarded by listMutex_; the stop flag and the retry counter are atomic.
// The worker's pauses follow the run loop's clock, so on a test's virtual
// clock they last until the test has moved time on.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Site/DownloadEngineDelegate.h"

class AppDelegate;

// It counts among the resumable downloader's delegates but fetches its
// images itself, so none of that delegate's operations is used.
class DownloadFromServer : public ui::AlertViewDelegate,
                           public DownloadEngineDelegate,
                           public std::enable_shared_from_this<DownloadFromServer> {
 public:
  static std::shared_ptr<DownloadFromServer> sharedDownloadFromServer();

  DownloadFromServer();
  ~DownloadFromServer() override;
  DownloadFromServer(const DownloadFromServer&) = delete;
  DownloadFromServer& operator=(const DownloadFromServer&) = delete;

  // Main thread; a call from another thread is carried there and waits. A
  // nil request is ignored.
  void downloadImgWithData(const foundation::Value& request);
  void stopDownloadOfChapters(const std::vector<std::string>& titles, const std::string& ofBook);
  void stopDownloadOfBook(const std::string& book);
  void stopAllDownload();

  // The queued requests, head first; the running one stays at the head
  // until its worker ends.
  foundation::Value imgDatas() const;
  void setImgDatas(const foundation::Value& requests);

  // The failure alert's button.
  void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override { alertView(alert, buttonIndex); }

  // Read access for tests.
  bool hasDownloadTimer() const { return downloadTimer_ != 0; }
  bool isStopDownload() const { return isStopDownload_.load(); }
  // Worker operations waiting or running.
  std::size_t workerCount() const { return downloadImgDataQueue_.operationCount(); }
  int needAlertCount() const { return needAlertCount_; }
  bool errorAlertShow() const { return errorAlertShow_; }
  // Forgets the alert state and the retry counter; the queue must be idle.
  void resetForTesting();

 private:
  struct QueuedRequest {
    std::uint64_t serial = 0;  // tells two requests of the same chapter apart
    foundation::Value data;
  };

  void startDownloadTimer();
  void stopDownloadTimer();
  void timerDownloadImg();
  void willDownloadImgWithData(const QueuedRequest& request);
  void donwloadImgDataWithData(const QueuedRequest& request);
  // What made an image fail, for the words of the alert: a full, read-only
  // or missing Caches folder is no network fault.
  enum class Failure { Network, Disk };
  void alertNetError(Failure why = Failure::Network);

  // Worker helpers.
  bool isHead(std::uint64_t serial) const;
  bool removeQueued(std::uint64_t serial);
  bool fetchImage(const std::string& address, const std::string& path);
  void pause(double seconds) const;

  foundation::TimerId downloadTimer_ = 0;  // main thread
  foundation::OperationQueue downloadImgDataQueue_{"DownloadFromServer"};
  mutable std::mutex listMutex_;
  std::deque<QueuedRequest> imgDatas_;  // guarded by listMutex_
  std::uint64_t nextSerial_ = 1;        // guarded by listMutex_
  std::atomic<bool> isStopDownload_{false};
  bool errorAlertShow_ = false;  // main thread
  int needAlertCount_ = 0;       // main thread
  // One counter for the whole queue, not per chapter: failed attempts of the
  // current image. Only the worker changes it.
  std::atomic<int> retryCount_{0};
  // Whether the last image fetched could not be stored. Only the worker uses it.
  bool storeFailed_ = false;
};
