#pragma once
// Opening the comic detail screen in the launched program, as a list screen
// does: made, given the comic, registered and pushed on the first tab.

#include <memory>
#include <string>

#include "Src/Detail/DetailViewController.h"
#include "Src/Shell/AppDelegate.h"
#include "Tests/App/AppTestSupport.h"

namespace detailtest {

struct Opened {
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DetailViewController> screen;
  const demosite::Comic* comic = nullptr;
};

// A comic of the demo catalogue with at least minChapters chapters; nth
// picks another one each time, so tests do not share cached files.
const demosite::Comic& comicWithChapters(std::size_t minChapters, std::size_t maxChapters);
// The next comic no test has used yet, with 3 to 12 chapters.
const demosite::Comic& freshComic();

// Launches (unless app is given), opens comic and pushes its screen.
Opened open(const demosite::Comic& comic, std::shared_ptr<AppDelegate> app = nullptr);
// The reply with comic's detail page as the screen observes it, posted on
// the scraping engine's worker once it has passed apptest::engineReplyFor
// the same page.
std::string screenDetailReply(const demosite::Comic& comic);
// Waits until the screen holds a record.
bool waitForDetail(const Opened& o);
// Lets the download threads of every screen end (they sleep 3 s at the end).
bool waitForDownloadThreads();

}  // namespace detailtest
