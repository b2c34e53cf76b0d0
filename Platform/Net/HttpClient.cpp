#include "Platform/Net/HttpClient.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/RunLoop.h"

namespace net {

// onHeader stores names in lower case, so a name with capitals finds nothing. An absent field and
// an empty one both give "".
std::string HttpResponse::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string HttpResponse::charset() const {
  // "text/html; charset=gbk", "text/html;charset=\"GBK\"": the parameter's
  // name is matched without regard to case, its value is taken as written.
  const std::string type = header("content-type");
  std::size_t at = type.find(';');
  while (at != std::string::npos) {
    std::size_t name = type.find_first_not_of(" \t", at + 1);
    if (name == std::string::npos) break;
    std::size_t next = type.find(';', name);
    std::string param = type.substr(name, next == std::string::npos ? std::string::npos : next - name);
    std::size_t eq = param.find('=');
    std::string key = param.substr(0, eq);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (eq != std::string::npos && key == "charset") {
      std::string value = param.substr(eq + 1);
      std::size_t a = value.find_first_not_of(" \t\"'");
      std::size_t b = value.find_last_not_of(" \t\"'");
      return a == std::string::npos ? std::string() : value.substr(a, b - a + 1);
    }
    at = next;
  }
  return "";
}

namespace {

// Process-wide libcurl state: the global init and the share that gives every
// thread's handle the one cookie store and DNS cache. Never destroyed: worker
// threads may still be finishing a request while the process exits.
struct CurlGlobal {
  CURLSH* share = nullptr;
  bool ok = false;
  // One mutex per kind of shared data, so a thread busy with cookies does not hold up another that
  // needs the DNS cache.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  // Runs once, under the static initialisation in curlGlobal. Any early return leaves ok false,
  // and perform then refuses requests.
  CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
    share = curl_share_init();
    if (!share) return;
    bool fine = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlGlobal::lock) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlGlobal::unlock) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
                curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    // TLS sessions are a nicety; a build without them still works.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    // A half-configured share is dropped whole: handles on several threads using it without the
    // lock functions would race.
    if (!fine) {
      curl_share_cleanup(share);
      share = nullptr;
      return;
    }
    ok = true;
  }

  // libcurl calls this from whichever thread needs the data. It expects a plain function pointer,
  // so the function is static and finds the object through the user pointer.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlGlobal*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlGlobal*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
  }
};

CurlGlobal& curlGlobal() {
  static CurlGlobal* global = new CurlGlobal();
  return *global;
}

// One easy handle per thread: libcurl keeps the handle's connections open
// between transfers, so a thread that fetches one page after another reuses
// its connection.
struct ThreadHandle {
  CURL* curl = nullptr;
  // Runs when the thread exits and closes the connections the handle kept, so a new thread starts
  // without any open ones.
  ~ThreadHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

CURL* threadHandle() {
  thread_local ThreadHandle handle;
  // A failed creation leaves the pointer null, so the next call on this thread tries again.
  if (!handle.curl) {
    handle.curl = curl_easy_init();
    // The cookie engine is switched on once per handle ("" reads no file):
    // naming the file again before every transfer would grow libcurl's list
    // of files to load.
    if (handle.curl && curl_easy_setopt(handle.curl, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
      curl_easy_cleanup(handle.curl);
      handle.curl = nullptr;
    }
  }
  return handle.curl;
}

struct Transfer {
  HttpResponse* response = nullptr;
  std::size_t maxBody = 0;
  bool tooLarge = false;
  bool cancelled = false;
  bool responseSent = false;
  CURL* curl = nullptr;
  const ResponseCallback* onResponse = nullptr;
  const DataCallback* onData = nullptr;

  // Called before each body chunk, and by perform after a successful end so that an empty body
  // still reports its response. libcurl does not pass on the bodies of redirects it follows, so
  // the status and address read here are the final ones.
  void sendResponseOnce() {
    if (responseSent || !onResponse || !*onResponse) return;
    responseSent = true;
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) response->status = status;
    char* url = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response->effectiveUrl = url;
    (*onResponse)(*response);
  }
};

// libcurl treats a short count as a write error and ends the transfer, so returning 0 is how both
// the limit and a cancel stop it. The flag is set first so that perform can name the reason.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->onData) {
    t->sendResponseOnce();
    if (t->cancelled || !(*t->onData)(reinterpret_cast<const std::uint8_t*>(data), n)) {
      t->cancelled = true;
      return 0;
    }
    return n;
  }
  foundation::Bytes& body = t->response->body;
  // Counts the bytes received, because the announced length may be absent or, with gzip, smaller
  // than the unpacked body. With a limit of 100 and 90 held, a chunk of 10 passes and one of 11
  // stops the transfer.
  if (body.size() + n > t->maxBody) {
    t->tooLarge = true;
    return 0;
  }
  if (body.empty()) {
    // Room for the announced length at once (within the limit) spares a
    // large picture its copies while the buffer grows.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0)
      body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(announced, static_cast<curl_off_t>(t->maxBody))));
  }
  // As bytes, so the copy is one block move rather than a loop converting
  // each character.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  body.insert(body.end(), bytes, bytes + n);
  return n;
}

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Called for one header line at a time, including the status line and the blank line at the end.
// The data has no terminating zero, so it is copied by length.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: a redirect or a 100 Continue came before; only the
    // last response's fields count.
    t->response->headers.clear();
    return n;
  }
  std::size_t colon = line.find(':');
  // The blank closing line ends up here. Returning n tells libcurl to carry on.
  if (colon == std::string::npos) return n;
  // Split at the first colon, so a value such as 12:30:00 keeps its own.
  std::string name = trim(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string value = trim(line.substr(colon + 1));
  auto& slot = t->response->headers[name];
  // Repeated fields are joined in order of arrival: "a" and then "b" reads "a, b".
  slot = slot.empty() ? value : slot + ", " + value;
  return n;
}

ErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ErrorKind::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return ErrorKind::InvalidAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR: return ErrorKind::ConnectionFailed;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::TimedOut;
    // Comes from CURLOPT_MAXFILESIZE_LARGE, which can refuse a response on its announced length
    // before onBody sees a byte.
    case CURLE_FILESIZE_EXCEEDED: return ErrorKind::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorKind::Cancelled;
    default: return ErrorKind::Other;
  }
}

// Only http and https addresses with a host go to libcurl; anything else fails
// before a socket is opened.
bool isFetchableAddress(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  // With flags of 0 libcurl guesses no scheme, so "host/page" is rejected here.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string s = scheme;
      ok = (s == "http" || s == "https") && host && *host;
    }
    // Both strings belong to the caller. host is still null when the scheme could not be read, and
    // curl_free accepts that.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
}

// A file that cannot be opened gives "", which the callers replace with a fallback.
std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return trim(line);
}

// Some machines, such as many containers and virtual hosts, offer no product name; the processor
// type from uname, for example x86_64, then takes its place.
std::string machineModel() {
  std::string model = firstLine("/sys/devices/virtual/dmi/id/product_name");
  if (!model.empty()) return model;
  struct utsname u {};
  if (uname(&u) == 0) return u.machine;
  return "unknown";
}

std::string localeIdentifier() {
  std::string locale = foundation::environmentLocale();
  return locale.empty() ? "en_US" : locale;
}

std::string defaultDisplayName() {
  // The kernel keeps 15 bytes of this name, so a longer program name appears cut.
  std::string name = firstLine("/proc/self/comm");
  return name.empty() ? "client" : name;
}

}  // namespace

struct HttpClientState {
  mutable std::mutex mutex;
  std::string displayName = defaultDisplayName();
  std::string version = "1.0";
  FetchLimits page = kPageLimits;
  FetchLimits file = kFileLimits;
  std::string model = machineModel();
  std::string systemName, systemVersion;
  std::string locale = localeIdentifier();
  HttpClientState() {
    struct utsname u {};
    if (uname(&u) == 0) {
      systemName = u.sysname;
      systemVersion = u.release;
    }
  }
};

namespace {
HttpClientState& state() {
  static HttpClientState* s = new HttpClientState();
  return *s;
}

HttpResponse perform(const HttpRequest& req, const ResponseCallback* onResponse, const DataCallback* onData,
                     FetchLimits limits, const std::string& userAgent) {
  HttpResponse res;
  auto fail = [&](ErrorKind kind, const std::string& message) {
    res.error = kind;
    res.errorMessage = message;
    return res;
  };
  if (!isFetchableAddress(req.url)) return fail(ErrorKind::InvalidAddress, "not an http or https address");
  CurlGlobal& global = curlGlobal();
  if (!global.ok) return fail(ErrorKind::Other, "libcurl could not be initialised");
  CURL* curl = threadHandle();
  if (!curl) return fail(ErrorKind::Other, "no libcurl handle");
  // No curl_easy_reset() between transfers: it forgets that the cookie
  // engine is on. Every option that a request may change is set anew below.
  Transfer t;
  t.response = &res;
  t.maxBody = limits.maxBodyBytes;
  t.curl = curl;
  t.onResponse = onResponse;
  t.onData = onData;

  // A request without a usable limit gets the default one, never none.
  double limit = req.timeoutSeconds > 0 ? req.timeoutSeconds : 10;
  long seconds = std::max(1L, static_cast<long>(limit + 0.5));
  // A streamed file keeps moving for as long as it is large; everything else
  // ends within its total time.
  const bool bounded = !(onData && req.fetch == Fetch::File) && limits.totalSeconds > 0;
  const long totalMs = bounded ? std::max(1L, static_cast<long>(limits.totalSeconds * 1000)) : 0L;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* fields = nullptr;
  bool headersOk = true;
  for (const auto& [k, v] : req.headers) {
    curl_slist* next = curl_slist_append(fields, (k + ": " + v).c_str());
    if (!next) {
      headersOk = false;
      break;
    }
    fields = next;
  }
  std::string range = req.rangeStart >= 0 ? std::to_string(req.rangeStart) + "-" : std::string();

  CURLcode rc = headersOk ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, opt, value);
  };
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_NOSIGNAL, 1L);
  // A share that holds cookies turns the handle's cookie engine on.
  set(CURLOPT_SHARE, global.share);
  // A proxy from the environment never sees loopback traffic.
  set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 20L);
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_USERAGENT, userAgent.c_str());
  // The time-out bounds the connect and any stretch without progress; the
  // total time bounds a server that keeps sending a little.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit * 1000));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, seconds);
  set(CURLOPT_TIMEOUT_MS, totalMs);
  set(CURLOPT_MAXAGE_CONN, 60L);
  // Large reads: a chapter picture comes in a few reads rather than dozens.
  set(CURLOPT_BUFFERSIZE, 128L * 1024);
  set(CURLOPT_WRITEFUNCTION, &onBody);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_HEADERFUNCTION, &onHeader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(onData ? 0 : limits.maxBodyBytes));
  set(CURLOPT_HTTPHEADER, fields);
  set(CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  set(CURLOPT_NOBODY, 0L);
  if (req.method == "POST") {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    set(CURLOPT_COPYPOSTFIELDS, req.body.empty() ? "" : reinterpret_cast<const char*>(req.body.data()));
  } else {
    set(CURLOPT_HTTPGET, 1L);
    if (req.method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (req.method != "GET" && !req.method.empty()) {
      set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
  }
  if (rc != CURLE_OK) {
    curl_slist_free_all(fields);
    return fail(ErrorKind::Other, std::string("request setup failed: ") + curl_easy_strerror(rc));
  }

  rc = curl_easy_perform(curl);
  // The list and the error buffer are ours and go away with this frame.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(fields);

  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) res.status = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    res.effectiveUrl = effective;

  if (rc == CURLE_OK) {
    t.sendResponseOnce();
    return res;
  }
  ErrorKind kind = kindOf(rc);
  if (t.tooLarge) kind = ErrorKind::TooLarge;
  if (t.cancelled) kind = ErrorKind::Cancelled;
  if (kind == ErrorKind::TooLarge) res.body = foundation::Bytes();
  res.error = kind;
  res.errorMessage = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
  return res;
}
}  // namespace

void HttpClient::setUpLibrary() { (void)curlGlobal(); }

HttpClient& HttpClient::shared() {
  static HttpClient* client = new HttpClient();
  return *client;
}

HttpResponse HttpClient::sendSynchronous(const HttpRequest& req) {
  return perform(req, nullptr, nullptr, limits(req.fetch), userAgent());
}

HttpResponse HttpClient::get(const std::string& url, Fetch fetch) {
  HttpRequest req;
  req.url = url;
  req.fetch = fetch;
  return sendSynchronous(req);
}

HttpResponse HttpClient::sendStreaming(const HttpRequest& req, ResponseCallback onResponse, DataCallback onData) {
  if (!onData) onData = [](const std::uint8_t*, std::size_t) { return true; };
  return perform(req, &onResponse, &onData, limits(req.fetch), userAgent());
}

std::string HttpClient::userAgent() const {
  HttpClientState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.displayName + " " + s.version + " (" + s.model + "; " + s.systemName + " " + s.systemVersion + "; " +
         s.locale + ")";
}

void HttpClient::setUserAgentParts(const std::string& displayName, const std::string& version) {
  HttpClientState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.displayName = displayName;
  s.version = version;
}

void HttpClient::setLimits(Fetch fetch, FetchLimits limits) {
  HttpClientState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  (fetch == Fetch::Page ? s.page : s.file) = limits;
}

FetchLimits HttpClient::limits(Fetch fetch) const {
  HttpClientState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return fetch == Fetch::Page ? s.page : s.file;
}

// The cookies live in the share, so clearing them through this thread's handle clears them for the
// other threads too. The share is attached first because this handle may never have been through
// perform, and would then clear only its own store.
void HttpClient::clearCookies() {
  CurlGlobal& global = curlGlobal();
  if (!global.ok) return;
  CURL* curl = threadHandle();
  if (!curl) return;
  if (curl_easy_setopt(curl, CURLOPT_SHARE, global.share) != CURLE_OK) return;
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
}

std::shared_ptr<UrlConnection> UrlConnection::start(HttpRequest req, std::weak_ptr<Delegate> delegate) {
  // A shared_ptr must own the object before the thread starts, because deliver calls
  // shared_from_this.
  std::shared_ptr<UrlConnection> self(new UrlConnection());
  self->request_ = std::move(req);
  self->delegate_ = std::move(delegate);
  // The worker holds the connection until its last callback is queued; each
  // queued callback holds it until it has run on the main thread.
  std::thread([self] { self->run(); }).detach();
  return self;
}

// Sets a flag and returns. The worker tests it at its next body chunk, and queued callbacks test
// it on the main thread, so a cancel made there is followed by no further delegate call.
void UrlConnection::cancel() { cancelled_ = true; }

// Queues one delegate call for the main thread without waiting for it, so a slow delegate does not
// hold up the transfer.
void UrlConnection::deliver(std::function<void(Delegate&, UrlConnection&)> call) {
  auto self = shared_from_this();
  foundation::RunLoop::main().performOnMain(
      [self, call = std::move(call)] {
        if (self->cancelled_) return;
        // Locked at delivery: a delegate released in the meantime is skipped, and one still alive
        // cannot vanish during the call.
        if (auto d = self->delegate_.lock()) call(*d, *self);
      },
      false);
}

// Runs on the worker thread and blocks there for the whole transfer. It ends by queuing either the
// finish or the failure call, never both.
void UrlConnection::run() {
  HttpResponse res = HttpClient::shared().sendStreaming(
      request_,
      [this](const HttpResponse& head) {
        // head refers to a local of perform that may be gone when the main thread runs the call,
        // so the call carries a copy.
        HttpResponse copy = head;
        deliver([copy](Delegate& d, UrlConnection& c) { d.connectionDidReceiveResponse(c, copy); });
      },
      [this](const std::uint8_t* data, std::size_t size) {
        if (cancelled_) return false;
        // libcurl's buffer is valid only during this callback, so the chunk gets memory of its
        // own.
        foundation::Bytes chunk(data, data + size);
        deliver([chunk = std::move(chunk)](Delegate& d, UrlConnection& c) { d.connectionDidReceiveData(c, chunk); });
        return true;
      });
  if (res.ok()) {
    deliver([](Delegate& d, UrlConnection& c) { d.connectionDidFinishLoading(c); });
  } else {
    // A transfer stopped by cancel() also ends here, but deliver then drops the call and the
    // delegate hears nothing of it.
    deliver([res](Delegate& d, UrlConnection& c) { d.connectionDidFailWithError(c, res); });
  }
}

namespace {
// Percent-encodes every byte outside the ASCII letters, digits and `keep`.
std::string percentEncodeExcept(const std::string& text, const char* keep, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Zero is tested apart because strchr would match it with the terminator of keep and let it
    // through.
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c != 0 && std::strchr(keep, c) != nullptr);
    if (plain) {
      out += static_cast<char>(c);
    } else if (spaceAsPlus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high four bits come first: a slash, 0x2F, becomes %2F. c is unsigned, so bytes above
      // 127 stay within the table.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
}  // namespace

// Here a space becomes a plus and a plus is escaped: "a b+c" gives "a+b%2Bc".
std::string formEncode(const std::string& text) { return percentEncodeExcept(text, "*-._", true); }

// Here a space becomes %20, since a plus would not be read as a space outside form data.
std::string percentEncode(const std::string& text) { return percentEncodeExcept(text, "-._~", false); }

// Incomplete or malformed escapes stay as they are: "%41" gives "A", while "%zz" and a trailing
// "%4" are copied unchanged. A plus is not turned into a space, so this reverses percentEncode but
// not the spaces of formEncode.
std::string percentDecode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 && value(text[i + 2]) >= 0) {
      out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace net
