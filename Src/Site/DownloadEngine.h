#pragma once
// A resumable file downloader: files go to folders under the Documents
// folder; a download in progress is kept in "temp/" inside it, so a download
// that failed or was paused resumes where it stopped (an HTTP range request)
// the next time the same address is fetched to the same destination.
//
// A partial file is only ever extended by a 206 answer that starts exactly at
// its end; a full answer (200) replaces it, and an answer with an error status
// never touches it nor reaches the destination. Each download's total size
// in megabytes is kept in the settings under "RequestId_%@" (the user info's
// "DownloadEngineRequestId"); the first recorded size stays.
//
// Thread-safety: every call may come from any thread. Downloads run one at a
// time on the engine's own queue thread; the delegate and the progress
// receivers are held weakly and called on the main thread. The list of
// downloads is guarded by mutex_. Releasing the engine stops its downloads
// (their partial files stay) and calls nobody.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"
#include "Src/Site/DownloadEngineDelegate.h"

class DownloadEngine {
 public:
  DownloadEngine();
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // "Picture/" (kind 10), "Book/" (11) or "Default/" (any other) inside the
  // Documents folder, made when missing; the path ends in "/".
  static std::string getDownloadPath(int kind);

  void setDelegate(std::weak_ptr<DownloadEngineDelegate> delegate);
  // "temp/" inside the Documents folder, ending in "/".
  const std::string& fileTmpPath() const { return fileTmpPath_; }
  // The partial file of a download of url to filePath.
  std::string temporaryPathFor(const std::string& url, const std::string& filePath) const;

  // Queues a GET of url into filePath.
  void downLoadFileWithUrl(const std::string& url, std::weak_ptr<DownloadProgressDelegate> progressDelegate,
                           const std::string& filePath, const foundation::Value& usrInfo);
  // Stops every queued or running download whose user info
  // "DownloadEngineRequestId" is requestId, without telling anyone; its
  // partial file stays.
  void pauseOneDownLoad(const std::string& requestId);

  // The steps of a download, on the queue thread.
  // The headers of a 200 or 206 answer are in: records the total size.
  void request(const net::HttpRequest& request, const net::HttpResponse& didReceiveResponseHeaders);
  void requestFinished(const net::HttpRequest& request);
  void requestFailed(const net::HttpRequest& request, const net::HttpResponse& response);

 private:
  struct Download;
  void run(const std::shared_ptr<Download>& download);
  void forget(const std::shared_ptr<Download>& download);

  std::string fileTmpPath_;
  // Cleared by the destructor: a report already on its way to the main
  // thread is then dropped.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex_;
  std::weak_ptr<DownloadEngineDelegate> delegate_;          // guarded by mutex_
  std::vector<std::shared_ptr<Download>> downloads_;        // guarded by mutex_
  // Last, so that it stops (and joins its thread) before the rest goes.
  foundation::OperationQueue netWorkQueue_{"DownloadEngine"};
};
