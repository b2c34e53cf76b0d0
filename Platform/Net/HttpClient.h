#pragma once
// The HTTP client on libcurl.
//
// sendSynchronous() runs on the calling thread and blocks it up to the
// time-out (10 s as a connect and no-progress limit, not a cap on a long
// download). Redirects are followed, gzip is accepted and inflated, each thread
// keeps its connections alive for reuse, and one cookie store is shared by
// every thread. Only http and https addresses are fetched; a body larger than
// the size cap ends as an error. Thread-safety: every call may come from any
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace net {

enum class ErrorKind { None, ConnectionFailed, TimedOut, InvalidAddress, TooLarge, Cancelled, Other };

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  foundation::Bytes body;                      // POST form body
  std::map<std::string, std::string> headers;  // extra fields (the system sets none)
  foundation::Value userInfo;                  // the requester's record ("name" names its notification)
  double timeoutSeconds = 10;
  std::int64_t rangeStart = -1;                // resumable downloads: "Range: bytes=N-"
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
};

// Streaming: called with each chunk as it arrives; return false to cancel.
using DataCallback = std::function<bool(const std::uint8_t* data, std::size_t size)>;
using ResponseCallback = std::function<void(const HttpResponse& headersOnly)>;

class HttpClient {
 public:
  static HttpClient& shared();

  HttpResponse sendSynchronous(const HttpRequest& req);
  HttpResponse get(const std::string& url);
  // The streaming form (resumable downloads): the body goes to onData, not into
  // the response; onResponse comes once the headers are in.
  HttpResponse sendStreaming(const HttpRequest& req, ResponseCallback onResponse, DataCallback onData);

  // "%@ %@ (%@; %@ %@; %@)": display name, version, model, system name and
  // version, locale.
  std::string userAgent() const;
  void setUserAgentParts(const std::string& displayName, const std::string& version);
  void setMaxBodyBytes(std::size_t bytes);  // default 64 MiB
  std::size_t maxBodyBytes() const;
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
