/*
 * Fetches files into resumable partial files and moves each to its destination once its length
 * checks out. downLoadFileWithUrl queues a Download, run() carries it out on the queue thread, and
 * the status and Content-Range of the answer decide whether the bytes on disk are extended,
 * replaced or thrown away. mutex_ covers the list and the delegate, while the atomic cancelled
 * flag is what a transfer under way looks at. Reports to the main thread carry their own copy of
 * alive_ and no pointer to the engine, so they can outlive it.
 */
#include "Src/Site/DownloadEngine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Base/ABC.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;
using foundation::Value;

namespace {

// The body of an error answer is read and dropped, up to this much.
constexpr std::size_t kMaxDiscardedBytes = 1u << 20;

std::string requestIdOf(const Value& userInfo) {
  const Value& id = userInfo.get("DownloadEngineRequestId");
  return id.isString() ? id.string() : std::string();
}

long long fileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<long long>(size);
}

long long headerNumber(const net::HttpResponse& head, const std::string& name) {
  const std::string text = head.header(name);
  if (text.empty()) return -1;
  long long n = foundation::intValueOf(text);
  return n >= 0 ? n : -1;
}

// "bytes START-END/TOTAL" of a 206 answer: START, and TOTAL when given.
bool contentRange(const net::HttpResponse& head, long long* start, long long* total) {
  const std::string text = head.header("content-range");
  const std::string unit = "bytes ";
  if (text.compare(0, unit.size(), unit) != 0) return false;
  std::size_t dash = text.find('-', unit.size());
  std::size_t slash = text.find('/', unit.size());
  if (dash == std::string::npos || slash == std::string::npos) return false;
  *start = foundation::intValueOf(text.substr(unit.size(), dash - unit.size()));
  std::string tail = text.substr(slash + 1);
  *total = tail == "*" ? -1 : foundation::intValueOf(tail);
  return true;
}

// The size of the whole file an answer delivers (with what a resumed download
// already has), -1 when the answer does not say.
long long totalSize(const net::HttpRequest& request, const net::HttpResponse& head) {
  long long length = headerNumber(head, "content-length");
  if (head.status == 206) {
    long long start = 0;
    long long total = -1;
    if (contentRange(head, &start, &total) && total > 0) return total;
    // The Content-Length of a 206 counts only the part sent: resuming at 400 with 600 bytes to
    // come gives 1000.
    return length >= 0 ? std::max<long long>(request.rangeStart, 0) + length : -1;
  }
  return length;
}

bool moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::path target(to);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // A folder that could not be made needs no check of its own: the rename and the copy below then
  // fail too.
  ec.clear();
  fs::rename(from, to, ec);
  if (!ec) return true;
  // Another file system: copy, then drop the partial file.
  ec.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::remove(from, ec);
  return true;
}

}  // namespace

// Shared by the list, the queued operation and the progress reports. cancelled is atomic because
// pauseOneDownLoad sets it from another thread while run() reads it. request stays as it was
// queued; run() sets rangeStart on a copy for each try.
struct DownloadEngine::Download {
  net::HttpRequest request;
  std::string filePath;
  std::string tmpPath;
  std::string requestId;
  std::weak_ptr<DownloadProgressDelegate> progress;
  std::atomic<bool> cancelled{false};
  std::shared_ptr<foundation::Operation> operation;  // guarded by the engine's mutex_
};

DownloadEngine::DownloadEngine() {
  fileTmpPath_ = foundation::folders::join(foundation::folders::documents(), "temp/");
  std::error_code ec;
  fs::create_directories(fileTmpPath_, ec);
  if (ec) foundation::logf("DownloadEngine: cannot make %s", fileTmpPath_.c_str());
}

DownloadEngine::~DownloadEngine() {
  *alive_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& d : downloads_) d->cancelled = true;
    downloads_.clear();
  }
  // mutex_ is released before this wait: a run that is past its last cancelled check still takes
  // it in forget(), and waiting with it held would deadlock.
  netWorkQueue_.cancelAllOperations();
  netWorkQueue_.waitUntilAllOperationsAreFinished();
}

std::string DownloadEngine::getDownloadPath(int kind) {
  const char* folder = kind == 10 ? "Picture/" : kind == 11 ? "Book/" : "Default/";
  std::string path = foundation::folders::join(foundation::folders::documents(), folder);
  std::error_code ec;
  fs::create_directories(path, ec);
  return path;
}

void DownloadEngine::setDelegate(std::weak_ptr<DownloadEngineDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

// The newline keeps url "a" with path "bc" apart from url "ab" with path "c"; joined bare, the two
// would hash alike.
std::string DownloadEngine::temporaryPathFor(const std::string& url, const std::string& filePath) const {
  // Named after both the address and the destination: two downloads whose
  // names end alike never write into one partial file, and a partial file is
  // only resumed from the address it came from.
  return fileTmpPath_ + "tmp_" + ABC::md5(url + "\n" + filePath);
}

void DownloadEngine::downLoadFileWithUrl(const std::string& url,
                                         std::weak_ptr<DownloadProgressDelegate> progressDelegate,
                                         const std::string& filePath, const Value& usrInfo) {
  auto download = std::make_shared<Download>();
  download->request.url = url;
  download->request.userInfo = usrInfo;
  // The bytes on disk must be the bytes of the file: a compressed answer
  // cannot be resumed at a byte offset.
  download->request.headers["Accept-Encoding"] = "identity";
  download->filePath = filePath;
  download->tmpPath = temporaryPathFor(url, filePath);
  download->requestId = requestIdOf(usrInfo);
  download->progress = std::move(progressDelegate);

  // One lock spans both steps: run() may start before addOperation returns, but pauseOneDownLoad
  // and forget() cannot reach the entry until its operation is set.
  std::lock_guard<std::mutex> lock(mutex_);
  downloads_.push_back(download);
  download->operation = netWorkQueue_.addOperation([this, download] { run(download); });
}

// The flag ends a run already under way at its next check, and since the entry is erased here,
// that run returns without calling forget(). An empty requestId matches the downloads queued
// without a string id.
void DownloadEngine::pauseOneDownLoad(const std::string& requestId) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = downloads_.begin(); it != downloads_.end();) {
    if ((*it)->requestId == requestId) {
      (*it)->cancelled = true;
      if ((*it)->operation) (*it)->operation->cancel();
      it = downloads_.erase(it);
    } else {
      ++it;
    }
  }
}

void DownloadEngine::forget(const std::shared_ptr<Download>& download) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
    if (*it == download) {
      downloads_.erase(it);
      return;
    }
  }
}

void DownloadEngine::run(const std::shared_ptr<Download>& download) {
  enum class Mode { None, Append, Replace, Restart, Reject };
  // Two tries at most: the second one starts from nothing, after the server
  // refused to continue the partial file where it ends.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (download->cancelled) return;
    // Measured anew for each try, since the first may have deleted the file. A missing partial
    // file counts as 0 bytes, and the request then carries no range start.
    const long long have = fileSize(download->tmpPath);
    net::HttpRequest req = download->request;
    req.rangeStart = have > 0 ? have : -1;

    Mode mode = Mode::None;
    std::FILE* out = nullptr;
    bool writeFailed = false;
    long long onDisk = 0;
    long long total = -1;
    std::size_t discarded = 0;
    float lastProgress = -1;

    auto onResponse = [&](const net::HttpResponse& head) {
      // A paused download leaves its partial file exactly as it was.
      if (download->cancelled) return;
      long long start = -1;
      long long ignored = -1;
      bool ranged = head.status == 206 && contentRange(head, &start, &ignored);
      // With 400 bytes on disk, a 206 starting at 400 appends and a 200 replaces; a 206 starting
      // at 200, or a 416, restarts; a 404 is rejected. With nothing on disk Restart cannot be
      // chosen, so a 206 that starts past 0 is rejected.
      if (have > 0 && ranged && start == have) {
        mode = Mode::Append;
      } else if (head.status == 200 || (ranged && start == 0)) {
        // A full answer to a range request: the partial file is replaced,
        // never extended.
        mode = Mode::Replace;
      } else if (have > 0 && (head.status == 206 || head.status == 416)) {
        mode = Mode::Restart;
        return;
      } else {
        mode = Mode::Reject;
        return;
      }
      onDisk = mode == Mode::Append ? have : 0;
      total = totalSize(req, head);
      // "ab" goes on at the end of the partial file, "wb" empties it first. onDisk starts at the
      // matching length, so progress and the final check count the whole file.
      out = std::fopen(download->tmpPath.c_str(), mode == Mode::Append ? "ab" : "wb");
      if (!out) writeFailed = true;
      request(req, head);
    };

    auto onData = [&](const std::uint8_t* data, std::size_t size) -> bool {
      if (download->cancelled) return false;
      if (mode == Mode::Restart) return false;
      if (mode == Mode::Reject) {
        discarded += size;
        return discarded <= kMaxDiscardedBytes;
      }
      if (!out || std::fwrite(data, 1, size, out) != size) {
        writeFailed = true;
        return false;
      }
      onDisk += static_cast<long long>(size);
      if (total > 0) {
        float p = std::min(1.0f, static_cast<float>(onDisk) / static_cast<float>(total));
        // Reports below 100% are at least one percent apart, which spares the main thread a call
        // per chunk. lastProgress starts at -1, so the first chunk is reported however small its
        // share is.
        if (p - lastProgress >= 0.01f || p >= 1.0f) {
          lastProgress = p;
          auto receiver = download->progress;
          foundation::RunLoop::main().performOnMain(
              [alive = alive_, receiver, download, p] {
                if (!*alive || download->cancelled) return;
                if (auto r = receiver.lock()) r->setProgress(p);
              },
              false);
        }
      }
      return true;
    };

    net::HttpResponse response = net::HttpClient::shared().sendStreaming(req, onResponse, onData);
    // Closing flushes what stdio still buffers, so a full disk may show only here. It must also
    // come before the file is moved or measured again.
    if (out && std::fclose(out) != 0) writeFailed = true;

    if (download->cancelled) return;
    // A partial file that already holds all 1000 of 1000 bytes asks for a range from 1000 and may
    // get a 416; it is deleted and the second try fetches everything. If the second try is refused
    // as well, for instance because the deletion failed, the download ends as a failure.
    if (mode == Mode::Restart && attempt == 0) {
      std::error_code ec;
      fs::remove(download->tmpPath, ec);
      continue;
    }
    forget(download);
    // A stated size must be met exactly: 999 of 1000 bytes fail and keep the partial file for
    // resuming. When the answer gives no size, response.ok() and the writes decide alone.
    bool complete = response.ok() && !writeFailed && (mode == Mode::Append || mode == Mode::Replace) &&
                    (total < 0 || onDisk == total);
    if (complete && moveFile(download->tmpPath, download->filePath)) {
      requestFinished(req);
    } else {
      if (mode == Mode::Replace || mode == Mode::Append) {
        foundation::logf("DownloadEngine: %s stopped at %lld bytes", req.url.c_str(), onDisk);
      }
      requestFailed(req, response);
    }
    return;
  }
}

void DownloadEngine::request(const net::HttpRequest& request, const net::HttpResponse& didReceiveResponseHeaders) {
  const std::string id = requestIdOf(request.userInfo);
  if (id.empty()) return;
  const long long total = totalSize(request, didReceiveResponseHeaders);
  if (total <= 0) return;
  auto& defaults = foundation::UserDefaults::standard();
  const std::string key = "RequestId_" + id;
  if (defaults.doubleForKey(key) != 0) return;
  // 5242880 bytes are stored as 5.0. A stored 0 counts as nothing recorded, which is why sizes of
  // 0 or less are not written.
  defaults.setDouble(key, static_cast<double>(total) / 1024.0 / 1024.0);
}

void DownloadEngine::requestFinished(const net::HttpRequest& request) {
  std::weak_ptr<DownloadEngineDelegate> delegate;
  {
    // The delegate is copied under mutex_ and the lock is dropped before the report is posted. The
    // weak pointer is locked only on the main thread, so a delegate that is gone by then is
    // skipped.
    std::lock_guard<std::mutex> lock(mutex_);
    delegate = delegate_;
  }
  Value userInfo = request.userInfo;
  foundation::RunLoop::main().performOnMain(
      [alive = alive_, delegate, userInfo] {
        if (!*alive) return;
        if (auto d = delegate.lock()) d->downloadFinished(userInfo);
      },
      false);
}

void DownloadEngine::requestFailed(const net::HttpRequest& request, const net::HttpResponse& response) {
  std::weak_ptr<DownloadEngineDelegate> delegate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate = delegate_;
  }
  foundation::RunLoop::main().performOnMain(
      [alive = alive_, delegate, request, response] {
        if (!*alive) return;
        if (auto d = delegate.lock()) d->downloadFailed(request, response);
      },
      false);
}
