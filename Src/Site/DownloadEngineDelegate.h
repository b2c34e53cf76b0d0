#pragma once
// What the resumable file downloader tells the objects that use it. Both
// operations of each are optional (the defaults do nothing). The downloader
// holds them weakly and calls them on the main thread.

#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"

class DownloadEngineDelegate {
 public:
  virtual ~DownloadEngineDelegate() = default;
  // The download of request did not complete: no connection, a cut-off body,
  // an answer that is not the file (an error status). A partial file that can
  // be resumed stays in the temporary folder.
  virtual void downloadFailed(const net::HttpRequest& request, const net::HttpResponse& response) {}
  // The file is at its destination; the user info the download was given.
  virtual void downloadFinished(const foundation::Value& userInfo) {}
};

// A progress receiver (a progress bar): the share of the whole file that is
// on disk, 0 to 1, counting what a resumed download had already.
class DownloadProgressDelegate {
 public:
  virtual ~DownloadProgressDelegate() = default;
  virtual void setProgress(float progress) = 0;
};
