#pragma once
// The demo comic site: a real HTTP server on loopback that serves a generated
// comic site (ranking, daily updates, the twelve category lists, comic detail
// pages, chapter pages, chapter images on three image hosts, the search form,
// the blog configuration pages and the announcement feed).
//
// Content is a pure function of the seed, so a test can compare what it
// scraped with catalog(). Images are drawn on first request and kept in
// memory.
//
// Thread-safety: start() and stop() come from one controlling thread. Every
// other call may come from any thread while the server runs; the request log,
// the fault table and the blog texts are guarded by one mutex. Requests are
// served on the server's own worker threads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace demosite {

struct Options {
  int port = 0;          // 0: a free port for each host; otherwise this port and the two after it
  unsigned seed = 1;
  bool extraImageHosts = true;  // false: only the main host serves images
  std::string bindAddress = "127.0.0.1";
};

struct LoggedRequest {
  std::string method;
  std::string path;   // as asked, with its leading "/", without the query
  std::string query;  // raw query text after "?" ("" when none)
  std::string body;
  double time = 0;    // seconds since start() on a monotonic clock
  int connectionId = 0;  // equal for requests that came over one connection
  int port = 0;          // the host port that answered
  std::map<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& lowerName) const;
};

// What a matching request gets instead of its normal answer. Several switches
// combine: the delay comes first, then a status, a redirect or the body
// changes.
struct Fault {
  int status = 0;                 // non-zero: answer this status with a small HTML body
  double delaySeconds = 0;        // wait before answering (cut short by stop())
  // Wait before answering until the test lets held requests go
  // (releaseHeld(), clearFaults() or stop()): a request under way for as long
  // as a test needs, whatever the machine's speed.
  bool held = false;
  long dropAfterBytes = -1;       // >= 0: send the headers without a length, then N body bytes, then close
  long cutBodyAt = -1;            // >= 0: announce the full length, send N bytes, then close
  double trickleSeconds = 0;      // > 0: send the body in 20 pieces spread over this time (chunked)
  double dripSeconds = 0;         // > 0: announce the full length, then send one byte at a time, this long apart
  bool gzip = false;              // send the body gzip-compressed with "Content-Encoding: gzip"
  std::string redirectTo;         // non-empty: 302 to this address (absolute, or a path on this host)
  bool gbk = false;               // HTML pages: encode the page in GBK and declare it in the meta charset
  // Non-empty, HTML pages: declare this charset in the meta element and the
  // content type; a name of the GB family (gb2312, gbk, gb18030) also has the
  // page encoded in GB 18030, which writes every character GBK holds as GBK
  // does, and the others as well. Any other name leaves the UTF-8 bytes.
  std::string charset;
  // Non-empty, HTML pages: as charset, but named in the content type alone
  // (the page's meta element that names a charset is taken out), as a server
  // configured with a charset serves pages that name none.
  std::string headerCharset;
  std::string setCookie;          // non-empty: add this "Set-Cookie" value
  std::string body;               // non-empty: a complete answer with these bytes in place of the page
  int port = 0;                   // non-zero: only requests to this host port
};

// Reads a fault from its command-line form "PATTERN=SWITCH,SWITCH,...", the
// switches being "status:N", "delay:SECONDS", "drop:BYTES", "cut:BYTES",
// "trickle:SECONDS", "drip:SECONDS", "gzip", "gbk", "charset:NAME",
// "header-charset:NAME", "redirect:ADDRESS", "cookie:TEXT" and "port:N"
// (values hold no ","). False on anything else.
bool parseFault(const std::string& text, std::string& pattern, Fault& fault);

struct Chapter {
  std::string title;                    // "第12话"
  std::string path;                     // chapter page, relative to the site root ("manhua/1003/c12.html")
  std::string imagePrefix;              // relative to an image host ("imgs/1003/12/")
  std::vector<std::string> imageNames;  // "001.jpg", ... (the script joins them with "|")
  std::vector<std::string> imagePaths() const;  // prefix + each name
};

struct Comic {
  int id = 0;                  // the number in its paths
  std::string title;
  std::string moreName;        // the list pages' second line: the newest chapter ("更新至第12话")
  std::string author;
  std::string state;           // "连载中" or "已完结"
  std::string titleSuffix;     // what search results show right after the title: the state ("(连载中)")
  std::string category;        // the category title shown on search results
  int categoryIndex = 2;       // the genre list it appears on (2..11); 0 or 1 by state as well
  long hits = 0;
  std::string detailPath;      // "manhua/1003/"
  std::string coverPath;       // "pic/1003.jpg" (or .png, .gif)
  std::string briefHtml;       // the introduction block as served
  std::string briefText;       // what the introduction reads as plain text after the cutter
  std::vector<Chapter> chapters;  // newest first, as the detail page lists them
};

// One page of a list as served: the comics in page order.
struct ListPage {
  std::vector<int> comics;  // indexes into Catalog::comics
};

struct Catalog {
  std::vector<Comic> comics;
  // The twelve category lists in their fixed order; pages counted from 1.
  static const std::vector<std::string>& categoryPathFormats();  // "ManhuaWanjie-%d/", ...
  std::vector<std::vector<ListPage>> categoryPages;  // [category][page - 1]
  std::vector<int> ranking;                          // "top/" in order
  // Daily updates: day 0 is "comicupdate/", day d > 0 is updateDayPath(d).
  std::vector<std::vector<int>> updateDays;
  static std::string updateDayPath(int day);         // "comicupdate/" for 0, "comicupdate/day-2/" for 2
  int bigComic = 0;                                  // index of the comic with 300 or more chapters
  int gifComic = 0;                                  // index of the comic whose cover is an animated GIF
  std::vector<int> search(const std::string& text) const;  // comics whose title or author holds text
  const Comic* comicForDetailPath(const std::string& path) const;
};

class Server {
 public:
  explicit Server(Options options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds every host and starts serving; false when a port cannot be bound,
  // a port being taken by any other listener (another site included).
  bool start();
  // After a failed start(): which address could not be bound and why
  // ("cannot listen on 127.0.0.1:18081: the port is taken").
  std::string startProblem() const;
  void stop();
  bool running() const;

  std::string root() const;                     // "http://127.0.0.1:PORT/"
  std::vector<std::string> imageHosts() const;  // three addresses, each ending in "/"
  std::vector<int> ports() const;
  std::string flagUrl() const;
  std::string infoUrl() const;
  std::string moreAppUrl() const;
  std::string feedUrl() const;
  std::string keywordAreaId() const;  // "keyword_area"

  // The blog texts: the keyword-area text of each configuration page.
  static std::string restrictedFlagText();  // "quilm_flag_Vandrel=no"
  void setRestrictedMode(bool restricted);  // the flag page's text; default: full mode
  void setFlagText(const std::string& text);
  void setInfoText(const std::string& text);     // default: a store number
  void setMoreAppText(const std::string& text);  // default: three applications in the "$0000$" form
  std::string moreAppText() const;
  std::string infoText() const;
  // The feed: items of title and description (description "" leaves it out).
  struct FeedItem { std::string title, description; };
  void setFeedItems(std::vector<FeedItem> items);
  std::vector<FeedItem> feedItems() const;
  static std::string feedAdUnitId();  // the ad unit id of the default "AdmobId" item

  // Faults by pattern on the path without its leading "/" ("*" matches any
  // run of characters; "imgs/*" hits every chapter image). The last matching
  // pattern set wins.
  void setFault(const std::string& pathPattern, Fault fault);
  // Also lets every held request go.
  void clearFaults();
  // Held requests: how many wait now, and letting all of them go (later ones
  // matching a held fault wait again).
  int heldCount() const;
  void releaseHeld();

  std::vector<LoggedRequest> requests() const;
  void clearLog();
  // The number of distinct connections seen in the log.
  int connectionCount() const;

  const Catalog& catalog() const;

  // The bytes served for a path (tests compare downloads with them); empty
  // when nothing is served there.
  std::string contentFor(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace demosite
