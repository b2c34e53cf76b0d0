#pragma once
// The HTTP client on libcurl.
//
// sendSynchronous() runs on the calling thread and blocks it for as long as
// the request's bounds allow: the time-out (10 s) limits the connect and any
// stretch without progress, and the whole transfer ends within the total time
// of its kind of fetch, whatever the server does (a server that sends a byte
// now and then never holds the caller longer). Redirects are followed, gzip is
// accepted and inflated, each thread keeps its connections alive for reuse,
// and one cookie store is shared by every thread. Only http and https
// addresses are fetched; a body larger than its kind's cap ends as TooLarge,
// a transfer past its total time as TimedOut. Thread-safety: every call may
// come from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace net {

enum class ErrorKind { None, ConnectionFailed, TimedOut, InvalidAddress, TooLarge, Cancelled, Other };

// What a request fetches, which decides its bounds: a page (a document read
// whole) or a file (a picture, or a download streamed to disk).
enum class Fetch { Page, File };

struct FetchLimits {
  std::size_t maxBodyBytes;  // a larger body kept in the response ends as TooLarge
  double totalSeconds;       // the whole transfer, connect included, ends as TimedOut past this
};
// A page is at most a few hundred KB, so its cap leaves wide room and its time
// is what a user waits at the most; a picture's cap is the largest picture
// the reader decodes, and its time lets that cap arrive at a rate any usable
// connection keeps.
inline constexpr FetchLimits kPageLimits{8u << 20, 60};
inline constexpr FetchLimits kFileLimits{64u << 20, 240};

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  foundation::Bytes body;                      // POST form body
  std::map<std::string, std::string> headers;  // extra fields (the system sets none)
  foundation::Value userInfo;                  // the requester's record ("name" names its notification)
  double timeoutSeconds = 10;                  // the connect, and any stretch without progress
  std::int64_t rangeStart = -1;                // resumable downloads: "Range: bytes=N-"
  Fetch fetch = Fetch::File;                   // the bounds (HttpClient::limits)
};

struct HttpResponse {
  ErrorKind error = ErrorKind::None;
  std::string errorMessage;
  long status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  foundation::Bytes body;
  std::string effectiveUrl;
  bool ok() const { return error == ErrorKind::None; }
  // The server answered with what was asked for (2xx), not with an error page.
  bool succeeded() const { return ok() && status >= 200 && status < 300; }
  std::string bodyText() const { return std::string(body.begin(), body.end()); }
  std::string header(const std::string& lowerName) const;
  // The charset parameter of the content type, unquoted ("" when none).
  std::string charset() const;
};

// Streaming: called with each chunk as it arrives; return false to cancel.
using DataCallback = std::function<bool(const std::uint8_t* data, std::size_t size)>;
using ResponseCallback = std::function<void(const HttpResponse& headersOnly)>;

class HttpClient {
 public:
  static HttpClient& shared();
  // Sets up libcurl's process-wide state (and the TLS library under it). A
  // program calls it on its main thread before any other thread starts:
  // that set-up is not safe beside other threads, nor beside the end of the
  // process, which tears the TLS library down. Later calls do nothing.
  static void setUpLibrary();

  HttpResponse sendSynchronous(const HttpRequest& req);
  HttpResponse get(const std::string& url, Fetch fetch = Fetch::File);
  // The streaming form (resumable downloads): the body goes to onData, not into
  // the response; onResponse comes once the headers are in. No body is kept,
  // so no cap applies; a streamed file, whose size is the caller's to judge,
  // is bounded by its progress alone, a streamed page by its total time too.
  HttpResponse sendStreaming(const HttpRequest& req, ResponseCallback onResponse, DataCallback onData);

  // "%@ %@ (%@; %@ %@; %@)": display name, version, model, system name and
  // version, locale.
  std::string userAgent() const;
  void setUserAgentParts(const std::string& displayName, const std::string& version);
  // The bounds of each kind of fetch: kPageLimits and kFileLimits unless set
  // (tests set shorter ones).
  void setLimits(Fetch fetch, FetchLimits limits);
  FetchLimits limits(Fetch fetch) const;
  // Drops every stored cookie (tests).
  void clearCookies();
};

// The asynchronous connection of the search POST: callbacks come on the main
// run loop. The connection holds itself alive until it finishes or fails.
class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
 public:
  struct Delegate {
    virtual ~Delegate() = default;
    virtual void connectionDidReceiveResponse(UrlConnection&, const HttpResponse&) {}
    virtual void connectionDidReceiveData(UrlConnection&, const foundation::Bytes&) {}
    virtual void connectionDidFinishLoading(UrlConnection&) {}
    virtual void connectionDidFailWithError(UrlConnection&, const HttpResponse&) {}
  };
  static std::shared_ptr<UrlConnection> start(HttpRequest req, std::weak_ptr<Delegate> delegate);
  // After cancel() no callback reaches the delegate; the transfer stops at
  // its next chunk.
  void cancel();
  const HttpRequest& request() const { return request_; }

 private:
  UrlConnection() = default;
  void run();
  void deliver(std::function<void(Delegate&, UrlConnection&)> call);

  HttpRequest request_;
  std::weak_ptr<Delegate> delegate_;
  std::atomic<bool> cancelled_{false};
};

// Form encoding of a value (application/x-www-form-urlencoded over UTF-8):
// letters, digits and "*-._" stay, a blank becomes "+", every other byte %XX.
std::string formEncode(const std::string& text);
// Percent encoding of everything but the unreserved characters (RFC 3986).
std::string percentEncode(const std::string& text);
// Undoes %XX escapes; a "+" stays a "+", a broken escape stays as it is.
std::string percentDecode(const std::string& text);

}  // namespace net
