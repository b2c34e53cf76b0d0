/*
 * Gives download tests a known starting state and ways to wait for the queue. freshWorld drains
 * the shared queue, resets the alerts, application and settings, and points the settings at one
 * demo server that lives as long as the process. A test then takes an unused chapter, builds a
 * request from it and waits with pumpUntil or turnUntil. What happened is read back from the
 * delegate's vectors, the server's request log and the disk.
 */
#include "Tests/Downloads/DownloadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Base/ABC.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Src/Detail/DownloadFromServer.h"
#include "Src/Site/FileManager.h"

namespace dltest {

// Called on another thread, the delegate's own relay carries the call to the
// main thread, where it arrives here again.
void RecordingDelegate::imageDownloaded(const foundation::Value& info) {
  // Returning before the push_back keeps the vectors on the main thread, so they need no lock, and
  // a relayed call is recorded once rather than twice.
  if (!foundation::RunLoop::isMainThread()) return AppDelegate::imageDownloaded(info);
  reports.push_back(info);
  AppDelegate::imageDownloaded(info);
}

void RecordingDelegate::ImageDownloading(const std::string& book) {
  if (!foundation::RunLoop::isMainThread()) return AppDelegate::ImageDownloading(book);
  downloadingRelays.push_back(book);
  AppDelegate::ImageDownloading(book);
}

// Reports without a chapter name are skipped, so positions here need not match positions in
// reports.
std::vector<int> RecordingDelegate::reportedIndexes() const {
  std::vector<int> out;
  for (const auto& r : reports)
    if (r.has("chapterName")) out.push_back(static_cast<int>(r.get("index").intValue()));
  return out;
}

int RecordingDelegate::bookOnlyReports() const {
  int n = 0;
  for (const auto& r : reports)
    if (r.count() == 1 && r.has("bookUrl")) ++n;
  return n;
}

demosite::Server& site() {
  // Built on first use and never deleted, so no destructor stops it during process exit. A failed
  // start is reported once, in the test that came first; later callers get the same server.
  static demosite::Server* server = [] {
    auto* s = new demosite::Server();
    if (!s->start()) ADD_FAILURE() << "the demo site did not start";
    return s;
  }();
  return *server;
}

void useVirtualClock() {
  // The static initializer runs once per process, so virtual time carries on from one test to the
  // next instead of starting again.
  static const bool once = [] {
    foundation::RunLoop::main().setClock(std::make_shared<foundation::VirtualClock>());
    return true;
  }();
  (void)once;
}

std::shared_ptr<RecordingDelegate> freshWorld() {
  useVirtualClock();
  // Needs the virtual clock set just above, because waiting here advances it. It also comes before
  // the resets, so that work left by the previous test does not run on into the new state.
  settle();
  ui::AlertView::dismissAllForTesting();
  ui::Application::shared().resetForTesting();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.resetForTesting();
  auto& s = site();
  const auto hosts = s.imageHosts();
  defaults.registerDefaults({{"siteRoot", s.root()},
                             {"imageHost0", hosts.at(0)},
                             {"imageHost1", hosts.at(1)},
                             {"imageHost2", hosts.at(2)},
                             {"feedUrl", s.feedUrl()},
                             {"reachabilityOverride", "wifi"},
                             {"defaultAdUnitId", "a1test"}});
  // Cleared only after settle(), so late requests of the previous test are not counted by
  // requestsFor.
  s.clearFaults();
  s.clearLog();
  DownloadFromServer::sharedDownloadFromServer()->resetForTesting();
  auto app = std::make_shared<RecordingDelegate>();
  app->setDownloadWebWithIndex(1);
  ui::Application::shared().setDelegate(app);
  return app;
}

const demosite::Chapter& freshChapter(std::size_t minImages) {
  // The position is kept across calls, which is what stops two tests from sharing a chapter.
  static std::size_t comic = 0, chapter = 0;
  const auto& comics = site().catalog().comics;
  while (comic < comics.size()) {
    const auto& chapters = comics[comic].chapters;
    while (chapter < chapters.size()) {
      // The position moves on before the size check, so a chapter that is too short is used up
      // too: one with 5 images, skipped for a minimum of 8, is not offered later to a test that
      // asks for 4.
      const auto& ch = chapters[chapter++];
      if (ch.imageNames.size() < minImages) continue;
      for (const auto& p : ch.imagePaths()) {
        ABC::s_removeFileWithName(p, "jpg");
        // Drawn here, on the test's thread, the site's threads only send
        // what it keeps: the text drawing libraries share unguarded caches,
        // and what orders one request after another (the socket) is hidden
        // from the race detector.
        site().contentFor(p);
      }
      FileManager::sharedFileManager()->removeDownloadedRecordFromeFileWithBook(kBook, ch.title);
      return ch;
    }
    ++comic;
    chapter = 0;
  }
  // The reference must still name a chapter, so the failure is recorded and the very first one is
  // returned, even though it may have been used.
  ADD_FAILURE() << "the demo site ran out of chapters";
  return comics.front().chapters.front();
}

foundation::Value requestFor(const std::string& book, const std::string& title,
                             const std::vector<std::string>& paths) {
  return foundation::Value::dict(
      {{"bookUrl", book}, {"downloadChapterName", title}, {"imgUrls", foundation::Value::strings(paths)}});
}

bool pumpUntil(const std::function<bool()>& cond, double maxVirtualSeconds) {
  // The real-time limit ends the wait even when virtual time has hardly moved.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double moved = 0;
  while (!cond()) {
    if (moved >= maxVirtualSeconds || std::chrono::steady_clock::now() > deadline) return false;
    foundation::RunLoop::main().runUntil(cond, 0.005);
    // Tested again before the clock moves, so time does not run past the moment cond came true.
    // cond is called several times a round and must bear repetition.
    if (cond()) break;
    foundation::RunLoop::main().advance(0.1);
    moved += 0.1;
  }
  return true;
}

bool turnUntil(const std::function<bool()>& cond) { return foundation::RunLoop::main().runUntil(cond, 5); }

void settle() {
  auto queue = DownloadFromServer::sharedDownloadFromServer();
  queue->stopAllDownload();
  // Stopping is not taken as finished: both the workers and the timer must be gone. A wait that
  // runs out fails the test instead of hanging it.
  EXPECT_TRUE(pumpUntil([&] { return queue->workerCount() == 0 && !queue->hasDownloadTimer(); }));
}

// Logged paths begin with a slash and the argument does not. Repeated requests for one path each
// count.
int requestsFor(const std::string& path) {
  int n = 0;
  for (const auto& r : site().requests())
    if (r.path == "/" + path) ++n;
  return n;
}

bool onDisk(const std::string& path) { return ABC::s_fileExistsWithName(path, "jpg"); }

}  // namespace dltest
