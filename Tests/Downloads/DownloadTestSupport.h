#pragma once
// Ground shared by the download tests: one demo site, one virtual clock, and
// an application delegate that stands in for the screens: it records what
// the relays send and says whether a detail screen is on top. No window is
// made: nothing here is drawn, so the site's image drawing on its own
// threads never meets the window's text drawing (they share the text
// shaper's caches).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Src/Shell/AppDelegate.h"
#include "Tools/DemoSite/DemoSite.h"

namespace dltest {

class RecordingDelegate : public AppDelegate {
 public:
  void imageDownloaded(const foundation::Value& info) override;
  void ImageDownloading(const std::string& book) override;
  bool isInDetailView() const override { return detailOnTop; }

  // Main thread only, like the relays.
  bool detailOnTop = false;
  std::vector<foundation::Value> reports;  // every ImageDownloadedInfo, in order
  std::vector<std::string> downloadingRelays;
  // The "index" of each report that names a chapter, in order.
  std::vector<int> reportedIndexes() const;
  // Reports holding only "bookUrl".
  int bookOnlyReports() const;
};

demosite::Server& site();
// Puts the main run loop on a virtual clock (once).
void useVirtualClock();

// Settings for the demo site, no alert, an idle queue, and a fresh
// delegate made the application's delegate (not launched), fetching from
// image host 1.
std::shared_ptr<RecordingDelegate> freshWorld();

// The book path the tests queue their chapters under.
inline constexpr const char* kBook = "manhua/dl/";

// A chapter of the demo site with at least minImages images that no test of
// this process used before, its files and its progress under kBook removed
// (titles repeat across comics).
const demosite::Chapter& freshChapter(std::size_t minImages = 8);
foundation::Value requestFor(const std::string& book, const std::string& title,
                             const std::vector<std::string>& paths);

// Moves the virtual clock in 0.1 s steps while giving the worker real time,
// until cond holds (true) or maxVirtualSeconds or about ten real seconds
// have passed.
bool pumpUntil(const std::function<bool()>& cond, double maxVirtualSeconds = 30);
// Turns the loop without moving the clock until cond holds or about five
// real seconds passed.
bool turnUntil(const std::function<bool()>& cond);
// Stops everything and waits until no worker is left.
void settle();

// Requests for path (relative to a host) that reached the site.
int requestsFor(const std::string& path);
bool onDisk(const std::string& path);

}  // namespace dltest
