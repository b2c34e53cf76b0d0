// The demo site's HTTP side: three cpp-httplib servers (the site with image
// host 0, and image hosts 1 and 2), one handler that renders or looks up the
// answer for a path, and the fault switches laid over it.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "Tools/DemoSite/DemoSite.h"
#include "Tools/DemoSite/SiteInternal.h"

namespace demosite {

// Names in the map are stored in lower case by record(), so a mixed-case name finds nothing. A
// missing header and one sent with no value both give an empty string.
std::string LoggedRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

namespace {

struct Answer {
  int status = 200;
  std::string type;
  std::string body;
  bool html() const { return type.rfind("text/html", 0) == 0; }
};

// The '*' test comes first, so a star in the pattern is a wildcard even where the text holds a
// star too. With "*ab" against "aab", the first try fails at the second 'a'. The star then takes
// one character, and matching from index 1 succeeds.
bool globMatch(const char* p, const char* s) {
  // Iterative '*' matching with one backtrack point.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == *s) {
      ++p;
      ++s;
    } else if (star) {
      // Lets the latest star swallow one more character and retries the pattern after it. Earlier
      // stars need no second try, because the latest one can absorb whatever they could have
      // taken.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Accepts digits only, so a sign or a space is refused, while leading zeros pass: "007" gives 7.
// On failure out keeps its old value.
bool parseInt(const std::string& text, int& out) {
  // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Decodes form text: '+' becomes a space and "%41" becomes "A". A '%' without two hex digits after
// it is kept as it stands, so malformed input never throws from stoi.
std::string formDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the first field with this name; a missing field and an empty one both give "". The body
// is split at '&' and '=' before anything is decoded, so an encoded "%26" inside a value does not
// end the field.
std::string formValue(const std::string& body, const std::string& name) {
  std::size_t at = 0;
  while (at <= body.size()) {
    std::size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(at, end - at);
    std::size_t eq = pair.find('=');
    if (formDecode(pair.substr(0, eq)) == name) return eq == std::string::npos ? "" : formDecode(pair.substr(eq + 1));
    // When no '&' is left, end is body.size(), so this moves past the size and ends the loop.
    at = end + 1;
  }
  return {};
}

// Mirrors the library's own choice of which answers it compresses. handle() uses it to keep the
// gzip switch from compressing an answer that the library will compress again.
bool libraryCompresses(const httplib::Request& req, const std::string& type) {
  bool textual = (type.rfind("text/", 0) == 0 && type.rfind("text/event-stream", 0) != 0) ||
                 type.rfind("application/javascript", 0) == 0 || type.rfind("application/json", 0) == 0 ||
                 type.rfind("application/xml", 0) == 0 || type.rfind("application/xhtml+xml", 0) == 0 ||
                 type.rfind("image/svg+xml", 0) == 0;
  std::string accept = req.get_header_value("Accept-Encoding");
  return textual && (accept.find("gzip") != std::string::npos || accept.find("br") != std::string::npos);
}

// A worker that keeps an idle connection alive waits on it for the whole
// keep-alive time, and the library's stop() waits for every worker. Shutting
// the accepted sockets down (not closing them: their workers still own the
// descriptors) ends those waits at once.
void wakeIdleConnections(const std::vector<int>& ports) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    int fd = -1;
    try {
      // Entry names are descriptor numbers; a name that is not a number is skipped.
      fd = std::stoi(it->path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t len = sizeof local, plen = sizeof peer;
    // Fails for descriptors that are not sockets, which sorts out files and pipes, including the
    // one this directory walk holds open.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET) continue;
    // A listening socket has no peer, so this leaves listeners alone and passes connected sockets
    // only.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    // The local port is compared, not the peer's. A client in this same process has one of our
    // ports as its peer, so its end of the connection is not shut down here.
    int port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

// Everything the handlers work on. The worker threads reach it by reference, so it has to outlive
// them; stop() joins them first. Faults, log, texts and cache survive a stop() and a later
// start().
struct Server::Impl {
  Options options;
  // Filled once by the constructor and only read afterwards, which is why rendering uses it
  // without the mutex.
  Catalog catalog;
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  // Same order as servers: index 0 is the site, 1 and 2 the extra image hosts. Empty unless
  // start() has bound something.
  std::vector<int> ports;
  std::string startProblem;  // why the last start() failed
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  mutable std::mutex mutex;  // guards everything below
  // Shared by hold() and pause(). Each waits with its own predicate, so a notification meant for
  // the other only makes it check again and go on waiting.
  std::condition_variable wake;
  bool stopping = false;
  unsigned long releaseRound = 0;  // bumped to let every held request go
  int heldNow = 0;
  // In the order they were set; faultFor() searches from the back.
  std::vector<std::pair<std::string, Fault>> faults;
  std::vector<LoggedRequest> log;
  // Maps "client address:client port@server port" to a connection id, so requests sent over one
  // kept-alive connection share an id.
  std::map<std::string, int> connections;
  std::string flagText = "quilm_flag_Vandrel=yes";
  std::string infoText = "200000002";
  // Empty until start() builds the default, which needs the bound port for its addresses.
  std::string moreAppText;
  std::vector<FeedItem> feed;
  std::unordered_map<std::string, Answer> cache;  // rendered pages and pictures
  // Sum of the body sizes in cache; it has to change together with the map.
  std::size_t cacheBytes = 0;
  int nextConnectionId = 1;

  // A long session of the demo-site command may ask for every picture of the
  // site; drawing is deterministic, so what falls out of the cache is drawn
  // again byte for byte.
  static constexpr std::size_t kCacheLimit = 96u << 20;
  // The log and the connection table keep the newest entries of a long run.
  static constexpr std::size_t kLogLimit = 50000;

  // Ends in "/", so callers append paths without a leading slash.
  std::string rootFor(int port) const {
    return "http://" + options.bindAddress + ":" + std::to_string(port) + "/";
  }

  Answer page(std::string body) { return {200, "text/html; charset=utf-8", std::move(body)}; }

  Answer notFound() { return {404, "text/html; charset=utf-8", errorPage(404)}; }

  // The answer for a GET of a path (no leading "/"), faults aside.
  Answer render(const std::string& path, bool imageHostOnly) {
    bool image = path.rfind("imgs/", 0) == 0;
    // The extra hosts serve nothing but "imgs/" paths, while the site's own port serves these as
    // well as its pages.
    if (imageHostOnly && !image) return notFound();
    {
      // The blog texts and the feed can be changed while the server runs, so they are read under
      // the lock and never cached. A setter's change shows in the next request.
      std::lock_guard<std::mutex> lock(mutex);
      if (path == "blog/flag.html") return page(blogPage("公告", "keyword_area", flagText));
      if (path == "blog/info.html") return page(blogPage("关于", "keyword_area", infoText));
      if (path == "blog/moreapp.html") return page(blogPage("更多应用", "keyword_area", moreAppText));
      if (path == "blog/rss.xml") return {200, "application/rss+xml; charset=utf-8", feedDocument(feed)};
      auto it = cache.find(path);
      if (it != cache.end()) return it->second;
    }
    // Rendering happens outside the lock so one slow picture does not hold up
    // the others; two requests for the same new path may both draw it.
    Answer a = renderUncached(path);
    // Only successes are kept. Otherwise requests for made-up paths would fill the cache with
    // error pages, and a picture that failed once would never be drawn again.
    if (a.status == 200) {
      std::lock_guard<std::mutex> lock(mutex);
      // Once the new body would take the total past 96 MiB, the whole cache is dropped instead of
      // single entries, so no record of use is needed.
      if (cacheBytes + a.body.size() > kCacheLimit) {
        cache.clear();
        cacheBytes = 0;
      }
      // If another thread stored the same path first, emplace inserts nothing and the size is not
      // counted twice.
      if (cache.emplace(path, a).second) cacheBytes += a.body.size();
    }
    return a;
  }

  // Tries the path shapes in turn. Once a prefix has matched, its branch gives the final answer, a
  // 404 included, and later shapes are not tried. It takes no lock and touches only the catalog,
  // so several threads can draw at once.
  Answer renderUncached(const std::string& path) {
    const Catalog& cat = catalog;
    if (path.empty() || path == "index.html")
      return page("<!DOCTYPE html><html><head><meta charset=\"utf-8\" /><title>漫画演示站</title></head><body>"
                  "<a href=\"top/\">排行</a> <a href=\"comicupdate/\">更新</a></body></html>");
    if (path == "top/") return page(rankingPage(cat));
    if (path == "comicupdate/") return page(updatePage(cat, 0));
    if (path.rfind("comicupdate/day-", 0) == 0 && path.back() == '/') {
      int day = 0;
      // The prefix is 16 characters long and the closing slash one more: "comicupdate/day-3/" has
      // 18, so one character, "3", is parsed. Day 0 is refused because it lives at "comicupdate/"
      // alone.
      if (parseInt(path.substr(16, path.size() - 17), day) && day > 0 &&
          day < static_cast<int>(cat.updateDays.size()))
        return page(updatePage(cat, day));
      return notFound();
    }
    const auto& formats = Catalog::categoryPathFormats();
    for (std::size_t k = 0; k < formats.size(); ++k) {
      // The fixed part of the format, up to its page number; what follows it in the path, less the
      // closing slash, is the page.
      std::string prefix = formats[k].substr(0, formats[k].find("%d"));
      if (path.rfind(prefix, 0) == 0 && path.back() == '/') {
        int n = 0;
        if (parseInt(path.substr(prefix.size(), path.size() - prefix.size() - 1), n) && n >= 1 &&
            n <= static_cast<int>(cat.categoryPages[k].size()))
          return page(categoryPage(cat, static_cast<int>(k), n));
        return notFound();
      }
    }
    if (path.rfind("manhua/", 0) == 0) {
      std::size_t slash = path.find('/', 7);
      int id = 0;
      if (slash == std::string::npos || !parseInt(path.substr(7, slash - 7), id)) return notFound();
      // Comic ids in paths start at 1001: "manhua/1001/" gives index 0. Smaller ids turn negative
      // and are refused by the check below.
      int index = id - 1001;
      if (index < 0 || index >= static_cast<int>(cat.comics.size())) return notFound();
      const Comic& c = cat.comics[index];
      std::string rest = path.substr(slash + 1);
      if (rest.empty()) return page(detailPage(c));
      // Chapters are matched by their whole path, so a chapter listed under another comic's id is
      // not found.
      for (const auto& ch : c.chapters)
        if (ch.path == path) return page(chapterPage(c, ch));
      return notFound();
    }
    if (path.rfind("pic/", 0) == 0) {
      for (std::size_t i = 0; i < cat.comics.size(); ++i) {
        const Comic& c = cat.comics[i];
        // Covers have no id in their path, so the comics are searched; the position found also
        // goes into the drawing.
        if (c.coverPath != path) continue;
        std::string ext = path.substr(path.size() - 3);
        std::string body = coverImage(c, static_cast<int>(i));
        if (body.empty()) return {500, "text/html; charset=utf-8", errorPage(500)};
        return {200, ext == "gif" ? "image/gif" : ext == "png" ? "image/png" : "image/jpeg", body};
      }
      return notFound();
    }
    if (path.rfind("imgs/", 0) == 0) {
      // imgs/<id>/<chapter>/<name>
      std::size_t a = path.find('/', 5), b = a == std::string::npos ? a : path.find('/', a + 1);
      int id = 0, number = 0;
      if (b == std::string::npos || !parseInt(path.substr(5, a - 5), id) ||
          !parseInt(path.substr(a + 1, b - a - 1), number))
        return notFound();
      int index = id - 1001;
      if (index < 0 || index >= static_cast<int>(cat.comics.size())) return notFound();
      const Comic& c = cat.comics[index];
      std::string name = path.substr(b + 1);
      for (const auto& ch : c.chapters) {
        // The chapter is picked by its prefix, closing slash included. The number parsed above
        // only goes into the drawing.
        if (ch.imagePrefix != path.substr(0, b + 1)) continue;
        auto it = std::find(ch.imageNames.begin(), ch.imageNames.end(), name);
        if (it == ch.imageNames.end()) return notFound();
        // Page numbers count from 1 in the order of imageNames: the first name is page 1.
        int pageNumber = static_cast<int>(it - ch.imageNames.begin()) + 1;
        std::string body = chapterImage(c, number, pageNumber, static_cast<int>(ch.imageNames.size()));
        if (body.empty()) return {500, "text/html; charset=utf-8", errorPage(500)};
        return {200, "image/jpeg", body};
      }
      return notFound();
    }
    if (path.rfind("blog/icon", 0) == 0 && path.size() > 13 && path.substr(path.size() - 4) == ".png") {
      int n = 0;
      // The prefix takes 9 characters and ".png" 4, so "blog/icon3.png" leaves "3". Only icons 1
      // to 9 exist.
      if (!parseInt(path.substr(9, path.size() - 13), n) || n < 1 || n > 9) return notFound();
      // An icon is drawn as the cover of a comic made up here. Its ids run from 7 to 63, below the
      // 1001 where the catalog's path ids begin.
      Comic stand;
      stand.id = 7 * n;
      stand.title = "应用" + std::to_string(n);
      stand.coverPath = "x.png";
      return {200, "image/png", coverImage(stand, n)};
    }
    return notFound();
  }

  Answer search(const std::string& text) {
    std::vector<int> found = catalog.search(text);
    // A result page lists at most the first 20 matches.
    if (found.size() > 20) found.resize(20);
    return page(searchPage(catalog, found));
  }

  // Waits until held requests are let go; false when the server is stopping.
  bool hold() {
    std::unique_lock<std::mutex> lock(mutex);
    // The round is read under the lock, so only a release made after this point counts. Comparing
    // rounds instead of using a flag frees everyone now waiting, yet a request held later still
    // waits.
    const unsigned long round = releaseRound;
    ++heldNow;
    wake.wait(lock, [&] { return stopping || releaseRound != round; });
    --heldNow;
    // Stopping wins even when a release came at the same time.
    return !stopping;
  }

  // The caller must already hold the mutex, as the name says; locking it here again would
  // deadlock.
  void releaseHeldLocked() {
    ++releaseRound;
    wake.notify_all();
  }

  // Waits up to `seconds`; false when the server is stopping.
  bool pause(double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns the predicate's value, true when stopping, hence the negation. A release of
    // held requests wakes this wait too, but it then goes on for the time that is left.
    return !wake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
  }

  // Returns a copy, so the request keeps its fault for its whole course even if clearFaults() runs
  // meanwhile.
  std::optional<Fault> faultFor(const std::string& path, int port) {
    std::lock_guard<std::mutex> lock(mutex);
    // Newest first: a later fault hides an earlier one that matches the same path, and their
    // switches are not merged. Port 0 in a fault means every host.
    for (auto it = faults.rbegin(); it != faults.rend(); ++it)
      if ((it->second.port == 0 || it->second.port == port) && globMatch(it->first.c_str(), path.c_str()))
        return it->second;
    return std::nullopt;
  }

  void record(const httplib::Request& req, int port) {
    LoggedRequest r;
    r.method = req.method;
    r.path = req.path;
    // The query is cut from the raw target, so the log shows it still encoded, as the client sent
    // it.
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = req.body;
    r.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.port = port;
    for (const auto& [k, v] : req.headers) {
      std::string lower = k;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      // The library adds these entries to the headers itself; the client did not send them, so
      // they stay out of the log.
      if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port") continue;
      // When a header is repeated, the last value wins.
      r.headers[lower] = v;
    }
    std::string key = req.remote_addr + ":" + std::to_string(req.remote_port) + "@" + std::to_string(port);
    std::lock_guard<std::mutex> lock(mutex);
    // A full table is emptied, but nextConnectionId keeps counting, so new ids cannot collide with
    // those already in the log.
    if (connections.size() >= kLogLimit) connections.clear();
    auto [it, added] = connections.emplace(key, nextConnectionId);
    if (added) ++nextConnectionId;
    r.connectionId = it->second;
    // Drops the older half, 25000 entries, in one go, so the cost of moving the rest falls on one
    // request in 25000 once the log is full.
    if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + kLogLimit / 2);
    log.push_back(std::move(r));
  }

  void handle(const httplib::Request& req, httplib::Response& res, int port, bool imageHostOnly) {
    // Logged before any wait, so a held request already shows in requests() while it is waiting.
    record(req, port);
    std::string path = req.path.empty() ? "" : req.path.substr(1);
    std::optional<Fault> fault = faultFor(path, port);
    // Hold comes first, then the delay, so a fault with both starts its delay after the release.
    // If the server stops during either wait, the request ends with 503 and an empty body, which
    // the error handler fills.
    if (fault && ((fault->held && !hold()) || (fault->delaySeconds > 0 && !pause(fault->delaySeconds)))) {
      res.status = 503;
      return;
    }
    // Set before the redirect returns, so a redirect carries the cookie too.
    if (fault && !fault->setCookie.empty()) res.set_header("Set-Cookie", fault->setCookie);
    if (fault && !fault->redirectTo.empty()) {
      res.set_redirect(fault->redirectTo, 302);
      return;
    }
    Answer a;
    if (fault && fault->status) {
      // A forced status skips rendering, so it works for any path, whether or not the site has it.
      a = Answer{fault->status, "text/html; charset=utf-8", errorPage(fault->status)};
    } else if (req.method == "POST" || path == "comic/s.aspx") {
      if (path == "comic/s.aspx" && !imageHostOnly) {
        // Search takes its text from the form body of a POST or from the query of a GET. A POST to
        // any other path is a 404.
        std::string text = req.method == "POST" ? formValue(req.body, "tbSTxt") : req.get_param_value("tbSTxt");
        a = search(text);
      } else {
        a = notFound();
      }
    } else {
      a = render(path, imageHostOnly);
    }
    if (fault && !fault->body.empty()) {
      if (a.type.empty()) a.type = "text/html; charset=utf-8";
      // Status and type stay those of the answer being replaced, so on a picture's path this text
      // is still sent as a picture.
      a.body = fault->body;
    }
    if (fault && (fault->gbk || !fault->charset.empty() || !fault->headerCharset.empty()) && a.html()) {
      // The switches rank gbk, then charset, then the header's charset. Only when the last one
      // stands alone does the page lose its own declaration, leaving the header as the sole
      // source.
      const bool headerOnly = !fault->gbk && fault->charset.empty();
      std::string name = fault->gbk ? "gbk" : headerOnly ? fault->headerCharset : fault->charset;
      std::string lowerName = name;
      for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The three Chinese names are all converted with GB18030, which extends the other two. Any
      // other name changes the label only and the bytes stay UTF-8, so label and content disagree.
      const char* encoding = fault->gbk ? "GBK"
                             : lowerName == "gb2312" || lowerName == "gbk" || lowerName == "gb18030" ? "GB18030"
                                                                                                     : nullptr;
      std::string body = a.body;
      // The next search starts 8 characters on, behind "charset=", so a name that is itself
      // "utf-8" is not found again and the loop ends.
      for (auto at = body.find("charset=utf-8"); at != std::string::npos; at = body.find("charset=utf-8", at + 8)) {
        std::size_t open = body.rfind("<meta", at);
        std::size_t close = body.find('>', at);
        if (headerOnly && open != std::string::npos && close != std::string::npos) {
          // Removes the whole meta tag, from "<meta" to its ">".
          body.erase(open, close + 1 - open);
          at = open;
        } else {
          body.replace(at, 13, "charset=" + name);
        }
      }
      if (encoding) body = utf8To(body, encoding);
      // Text that cannot be converted comes back empty; the answer then keeps its UTF-8 body and
      // its old type, so the two still agree.
      if (!body.empty()) {
        a.body = std::move(body);
        a.type = "text/html; charset=" + name;
      }
    }
    res.status = a.status;
    // The library itself compresses text answers for a client that accepts
    // gzip; the switch compresses whatever the library would leave alone.
    if (fault && fault->gzip && !libraryCompresses(req, a.type)) {
      std::string z = gzipCompress(a.body);
      // The header is set only when compression worked; otherwise the client would try to unpack
      // plain bytes.
      if (!z.empty()) {
        a.body = std::move(z);
        res.set_header("Content-Encoding", "gzip");
      }
    }
    if (fault && fault->trickleSeconds > 0) {
      // The provider runs after handle() has returned, so the body moves into shared ownership
      // that the lambda keeps alive. Of the delivery switches trickle comes first, then drip, then
      // cut and drop; only one takes effect.
      auto body = std::make_shared<std::string>(std::move(a.body));
      // Gives at most 20 pieces, and the 1 added keeps a piece from being empty. A body of 1000
      // bytes goes out as 19 pieces of 51 and a last one of 31.
      std::size_t piece = body->size() / 20 + 1;
      double gap = fault->trickleSeconds / 20;
      res.set_chunked_content_provider(a.type.c_str(), [this, body, piece, gap](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        // No wait before the first piece, so 20 pieces have 19 gaps: a 2 second trickle takes
        // about 1.9 seconds. A stopping server breaks the wait and the answer with it.
        if (offset > 0 && !pause(gap)) return false;
        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
        return true;
      });
      return;
    }
    if (fault && fault->dripSeconds > 0) {
      auto body = std::make_shared<std::string>(std::move(a.body));
      double gap = fault->dripSeconds;
      // With its length announced, so that the library sends each byte as it
      // comes instead of compressing a chunked answer in blocks.
      res.set_content_provider(body->size(), a.type.c_str(),
                               [this, body, gap](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // One byte for each call, and no wait before the first: 10 bytes
                                 // at 0.5 seconds take about 4.5 seconds.
                                 if (offset > 0 && !pause(gap)) return false;
                                 return sink.write(body->data() + offset, 1);
                               });
      return;
    }
    if (fault && (fault->cutBodyAt >= 0 || fault->dropAfterBytes >= 0)) {
      auto body = std::make_shared<std::string>(std::move(a.body));
      // Negative means the switch is off, so 0 is a real value that sends no body at all. When
      // both are set, cut wins over drop.
      bool cut = fault->cutBodyAt >= 0;
      std::size_t limit = static_cast<std::size_t>(cut ? fault->cutBodyAt : fault->dropAfterBytes);
      // Keeps the limit inside the body, so the provider never reads past its end.
      limit = std::min(limit, body->size());
      // Returning false makes the library close the connection mid-body.
      auto provider = [body, limit](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset >= limit) return false;
        sink.write(body->data() + offset, limit - offset);
        return true;
      };
      if (cut) {
        res.set_content_provider(body->size(), a.type.c_str(), provider);
      } else {
        // Without an announced length the client can tell the loss only by the missing end of the
        // chunks, which is why sink.done() is not called here, even when the whole body went out.
        res.set_chunked_content_provider(a.type.c_str(), [body, limit](std::size_t offset, httplib::DataSink& sink) {
          if (offset < limit) {
            sink.write(body->data() + offset, limit - offset);
            return true;
          }
          return false;
        });
      }
      return;
    }
    // The library cuts the body to the asked range only for a 206.
    if (a.status == 200 && !req.ranges.empty()) res.status = 206;
    res.set_content(a.body, a.type.c_str());
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // Uses the seed from impl_->options, since the argument has just been moved from.
  impl_->catalog = makeCatalog(impl_->options.seed);
  impl_->feed = {{"公告", "欢迎使用漫画演示站，所有内容均为生成的演示数据"},
                 {"AdmobId", "android=b2demo00android;ios66=" + feedAdUnitId()},
                 {"更新说明", "修复了若干问题 &amp;lt;测试&amp;gt; 并提升了稳定性"}};
}

// Impl must not go away while workers still use it, and destroying a thread that was not joined
// would end the program.
Server::~Server() { stop(); }

std::string Server::feedAdUnitId() { return "a1demo66feed0001"; }
std::string Server::restrictedFlagText() { return "quilm_flag_Vandrel=no"; }

// Binds every port first and only then starts listening, so a taken port is found before any host
// answers. Returns true at once if the site is already up.
bool Server::start() {
  Impl& d = *impl_;
  if (!d.servers.empty()) return true;
  d.startProblem.clear();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Left true by an earlier stop(); without the reset every hold and delay would give up at
    // once.
    d.stopping = false;
  }
  int hosts = d.options.extraImageHosts ? 3 : 1;
  for (int i = 0; i < hosts; ++i) {
    auto srv = std::make_unique<httplib::Server>();
    // A keep-alive connection holds a worker while it idles, and every client
    // thread keeps one open: the site gets room for many such threads, the
    // image hosts (asked only by the download queue and tests) for fewer.
    std::size_t workers = i == 0 ? 24 : 8;
    srv->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    srv->set_keep_alive_max_count(100000);
    srv->set_keep_alive_timeout(5);
    // Headers and body go out in separate writes; without this every answer
    // waits out the peer's delayed acknowledgement.
    srv->set_tcp_nodelay(true);
    // Request bodies over 1 MiB are refused by the library.
    srv->set_payload_max_length(1 << 20);
    // The library's own options share the port with any other listener
    // (SO_REUSEPORT), which would split the connections between two sites. A
    // listening port stays ours alone; SO_REUSEADDR only lets a restarted
    // site bind beside the closed connections of the last one.
    srv->set_socket_options([](int fd) {
      int yes = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = 0;
    // Cleared so that a failure which sets no errno is not explained by an older error.
    errno = 0;
    if (d.options.port > 0) {
      // The hosts take consecutive ports: 18080 gives 18080, 18081 and 18082.
      port = d.options.port + i;
      if (!srv->bind_to_port(d.options.bindAddress.c_str(), port)) port = -1;
    } else {
      port = srv->bind_to_any_port(d.options.bindAddress.c_str());
    }
    if (port <= 0) {
      // Saved first, because building the text and stop() may overwrite errno.
      const int error = errno;
      std::string where = d.options.bindAddress + (d.options.port > 0 ? ":" + std::to_string(d.options.port + i) : "");
      d.servers.push_back(std::move(srv));
      // Lets go of the hosts already bound and empties the lists, so start() can be tried again.
      stop();
      d.startProblem = "cannot listen on " + where + (error == EADDRINUSE ? ": the port is taken"
                                                      : error ? std::string(": ") + std::strerror(error)
                                                              : std::string());
      return false;
    }
    bool imageOnly = i > 0;
    // The port and the host kind are copied because they are locals of this loop turn; d outlives
    // the handlers.
    auto handler = [&d, port, imageOnly](const httplib::Request& req, httplib::Response& res) {
      d.handle(req, res, port, imageOnly);
    };
    srv->Get(".*", handler);
    srv->Post(".*", handler);
    srv->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content(errorPage(500), "text/html; charset=utf-8");
    });
    srv->set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // Fills in a page only where the body is empty, so error answers written by handle() keep
      // their own.
      if (res.body.empty()) res.set_content(errorPage(res.status), "text/html; charset=utf-8");
    });
    d.ports.push_back(port);
    d.servers.push_back(std::move(srv));
  }
  d.started = std::chrono::steady_clock::now();
  // Has to follow the binding loop, because root() is empty until a port is known. A text that is
  // already there is kept.
  if (d.moreAppText.empty()) {
    std::string r = root();
    // Four groups parted by "$0000$": icons, titles, descriptions and ids. Each holds three
    // entries parted by ";", and entries at the same position belong together.
    d.moreAppText = r + "blog/icon1.png;" + r + "blog/icon2.png;" + r + "blog/icon3.png$0000$漫画速递;小说阅读器;动画时间表"
                    "$0000$每日更新最新漫画;海量小说随身看;新番播出一目了然$0000$300000001;300000002;300000003";
  }
  for (auto& srv : d.servers) {
    httplib::Server* s = srv.get();
    // listen_after_bind() blocks until the server is stopped, so each host needs a thread. The raw
    // pointer stays valid because stop() joins the threads before it clears the servers.
    d.threads.emplace_back([s] { s->listen_after_bind(); });
  }
  for (auto& srv : d.servers)
    while (!srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Can be called again or without a start(), as the destructor does: the lists are then empty. The
// order matters: waiting handlers are let go first, since the join below would otherwise wait for
// a request held without a time limit.
void Server::stop() {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Set under the mutex, so a handler that has just checked its predicate but is not yet asleep
    // cannot miss the notification.
    d.stopping = true;
  }
  d.wake.notify_all();
  for (auto& srv : d.servers) srv->stop();
  wakeIdleConnections(d.ports);
  for (auto& t : d.threads)
    if (t.joinable()) t.join();
  d.threads.clear();
  d.servers.clear();
  d.ports.clear();
}

bool Server::running() const { return !impl_->threads.empty(); }

std::string Server::startProblem() const { return impl_->startProblem; }

// Empty while nothing is bound; the address getters below then return a bare path.
std::string Server::root() const { return impl_->ports.empty() ? std::string() : impl_->rootFor(impl_->ports[0]); }

std::vector<std::string> Server::imageHosts() const {
  std::vector<std::string> out;
  for (int i = 0; i < 3; ++i) {
    // The result has three entries in any case. Without extra hosts, 1 and 2 fall back to the
    // site's own port, which also serves "imgs/".
    std::size_t k = static_cast<std::size_t>(i) < impl_->ports.size() ? i : 0;
    out.push_back(impl_->ports.empty() ? std::string() : impl_->rootFor(impl_->ports[k]));
  }
  return out;
}

std::vector<int> Server::ports() const { return impl_->ports; }
std::string Server::flagUrl() const { return root() + "blog/flag.html"; }
std::string Server::infoUrl() const { return root() + "blog/info.html"; }
std::string Server::moreAppUrl() const { return root() + "blog/moreapp.html"; }
std::string Server::feedUrl() const { return root() + "blog/rss.xml"; }
std::string Server::keywordAreaId() const { return "keyword_area"; }

void Server::setRestrictedMode(bool restricted) {
  setFlagText(restricted ? restrictedFlagText() : "quilm_flag_Vandrel=yes");
}
void Server::setFlagText(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->flagText = text;
}
void Server::setInfoText(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->infoText = text;
}
void Server::setMoreAppText(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->moreAppText = text;
}
std::string Server::moreAppText() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->moreAppText;
}
std::string Server::infoText() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->infoText;
}
void Server::setFeedItems(std::vector<FeedItem> items) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->feed = std::move(items);
}
std::vector<Server::FeedItem> Server::feedItems() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->feed;
}

void Server::setFault(const std::string& pathPattern, Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Added at the end, so it takes precedence over earlier patterns; those stay in the list
  // underneath.
  impl_->faults.emplace_back(pathPattern, std::move(fault));
}
void Server::clearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->faults.clear();
  // Without this, requests held by a fault that is now gone would go on waiting. They still carry
  // out the other switches from their copy.
  impl_->releaseHeldLocked();
}

int Server::heldCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->heldNow;
}

void Server::releaseHeld() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->releaseHeldLocked();
}

std::vector<LoggedRequest> Server::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->log;
}
void Server::clearLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // The connection table is kept, so a connection that is still open keeps its id in the new log.
  impl_->log.clear();
}
int Server::connectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::set<int> ids;
  // Counts the connections seen in the current log, so after clearLog() only those used since
  // then.
  for (const auto& r : impl_->log) ids.insert(r.connectionId);
  return static_cast<int>(ids.size());
}

const Catalog& Server::catalog() const { return impl_->catalog; }

// Gives what the site would serve for a path with faults left aside and nothing logged. It uses
// the same cache as real requests and also works while the server is stopped.
std::string Server::contentFor(const std::string& path) const {
  std::string p = !path.empty() && path[0] == '/' ? path.substr(1) : path;
  // A search page depends on the text searched for, which a path alone does not carry.
  if (p == "comic/s.aspx") return {};
  Answer a = impl_->render(p, false);
  return a.status == 200 ? a.body : std::string();
}

}  // namespace demosite
