#include "Tests/App/AppTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Base/ABC.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Site/GrabbleEngine.h"

namespace apptest {

const std::vector<int> kCoversUsed = {10, 11, 12, 20, 21, 22, 30, 31, 40, 41, 42, 43, 44};

namespace {
bool g_siteStarted = false;

// A page, a cover or the feed may still be on its way when the last test
// ends: the site stops answering (and the cover loads are dropped) before the
// process takes its statics down under the site's threads. The page engine's
// last job ends too: libxml2 frees its tables as the process ends, under a
// parse still running.
class StopSiteAtExit : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!g_siteStarted) return;
    ABC::sharedABC()->cancelAllImgLoad();
    site().stop();
    GrabbleEngine::sharedGrabbleEngine()->cancelAllLoadData();
    EXPECT_TRUE(pumpUntil([] { return !GrabbleEngine::sharedGrabbleEngine()->isBusy(); }, 60));
  }
};
[[maybe_unused]] const ::testing::Environment* const kStopSite =
    ::testing::AddGlobalTestEnvironment(new StopSiteAtExit);
}  // namespace

demosite::Server& site() {
  static demosite::Server* server = [] {
    g_siteStarted = true;
    auto* s = new demosite::Server();
    if (!s->start()) ADD_FAILURE() << "the demo site did not start";
    // The site draws each cover (text included) on its first request. Drawn
    // here, before the tests draw anything, the site's text drawing never
    // runs beside the window's: the two share the text shaper's caches.
    for (int comic : kCoversUsed) s->contentFor(s->catalog().comics.at(comic).coverPath);
    s->contentFor(s->catalog().comics.at(s->catalog().gifComic).coverPath);
    return s;
  }();
  return *server;
}

ui::TestDriver& driver() {
  // Made before anything sets a timer, and kept for the whole run, so every
  // timer of the process lives on one virtual time line.
  static ui::TestDriver* d = [] {
    auto window = ui::Window::make();
    return new ui::TestDriver(window);
  }();
  return *d;
}

void resetWorld() {
  driver();
  // The outgoing delegate may outlive its test for a moment: a worker that
  // is delivering a reply to it holds it while it waits for the main thread.
  // It must hear nothing of the next test (a turn of the device, a reply)
  // and start nothing in it, as its own release would have seen to.
  if (auto outgoing = AppDelegate::shared()) {
    foundation::NotificationCenter::defaultCenter().removeObserver(outgoing.get());
    foundation::RunLoop::main().cancelPerforms(outgoing.get());
  }
  ui::AlertView::dismissAllForTesting();
  ABC::sharedABC()->cancelAllImgLoad();
  ui::Application::shared().resetForTesting();
  ui::Device::current().resetForTesting();
  ui::Screen::main().resetForTesting();
  auto window = driver().window();
  window->setInterfaceOrientation(ui::DeviceOrientation::Portrait);
  for (auto& v : std::vector<std::shared_ptr<ui::View>>(window->subviews())) v->removeFromSuperview();

  auto& defaults = foundation::UserDefaults::standard();
  defaults.resetForTesting();
  auto& s = site();
  const auto hosts = s.imageHosts();
  defaults.registerDefaults({{"siteRoot", s.root()},
                             {"imageHost0", hosts.at(0)},
                             {"imageHost1", hosts.at(1)},
                             {"imageHost2", hosts.at(2)},
                             {"blogFlagUrl", s.flagUrl()},
                             {"blogInfoUrl", s.infoUrl()},
                             {"blogMoreAppUrl", s.moreAppUrl()},
                             {"blogKeywordAreaId", s.keywordAreaId()},
                             {"feedUrl", s.feedUrl()},
                             {"defaultAdUnitId", "a1test"}});
  s.setRestrictedMode(false);
  s.clearFaults();
  s.clearLog();
}

std::shared_ptr<AppDelegate> makeDelegate() {
  auto app = std::make_shared<AppDelegate>();
  app->setWindow(driver().window());
  ui::Application::shared().setDelegate(app);
  return app;
}

std::shared_ptr<AppDelegate> launch() {
  resetWorld();
  auto app = makeDelegate();
  ui::Application::shared().launch();
  driver().flush();
  return app;
}

bool pumpUntil(const std::function<bool()>& cond, double maxVirtualSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double moved = 0;
  while (!cond()) {
    if (moved >= maxVirtualSeconds || std::chrono::steady_clock::now() > deadline) return false;
    // Replies of worker threads arrive as performs on the main loop.
    foundation::RunLoop::main().runUntil(cond, 0.005);
    if (cond()) break;
    driver().advance(0.1);
    moved += 0.1;
  }
  driver().flush();
  return true;
}

bool waitForDecodedPictures() {
  auto abc = ABC::sharedABC();
  const bool done = foundation::RunLoop::main().runUntil([&] { return !abc || abc->pendingImageDecodeCount() == 0; }, 5);
  driver().flush();
  return done;
}

std::string tabTitles(const AppDelegate& app) {
  std::string joined;
  auto tabs = app.appTabBarController();
  if (!tabs) return joined;
  for (auto& vc : tabs->viewControllers()) {
    if (!joined.empty()) joined += ",";
    joined += vc->tabBarItem().title;
  }
  return joined;
}

int drawnPixels(const ui::Image& image, const ui::Rect& rect) {
  const double s = image.scale();
  const int x0 = static_cast<int>(rect.minX() * s), y0 = static_cast<int>(rect.minY() * s);
  const int x1 = static_cast<int>(rect.maxX() * s), y1 = static_cast<int>(rect.maxY() * s);
  const std::uint32_t background = image.pixelAt(x0, y0);
  int drawn = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (image.pixelAt(x, y) != background) ++drawn;
  return drawn;
}

std::string snapshotPath(const std::string& name) {
  std::filesystem::create_directories(COMIC_SNAPSHOT_DIR);
  return std::string(COMIC_SNAPSHOT_DIR) + "/" + name;
}

std::string engineReplyFor(const std::string& path) {
  return GrabbleEngine::replyNameForUrl(foundation::UserDefaults::standard().stringForKey("siteRoot") + path);
}

}  // namespace apptest
