/*
 * Picks comics from the demo catalogue, opens the detail screen on one of them and waits for its
 * background work. The picker draws a comic's first pictures before returning it, so call it
 * before opening the screen. The returned struct keeps the program and screen alive and points at
 * the catalogue's comic without owning it. The waits pump the program until a condition holds and
 * return whether it did.
 */
#include "Tests/Detail/DetailTestSupport.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/TabBarController.h"

namespace detailtest {

const demosite::Comic& comicWithChapters(std::size_t minChapters, std::size_t maxChapters) {
  // The position survives between calls, so the search resumes after the last match and wraps.
  // With 5 comics, starting at 2 and matching at 3 sets it to 4; the next call looks at 4, then 0.
  static std::size_t next = 0;
  const auto& comics = apptest::site().catalog().comics;
  for (std::size_t n = 0; n < comics.size(); ++n) {
    const auto& c = comics[(next + n) % comics.size()];
    if (c.chapters.size() >= minChapters && c.chapters.size() <= maxChapters) {
      next = (next + n + 1) % comics.size();
      // The site draws each picture (text included) on its first request.
      // Drawn here, before the window draws, the two never shape text side by
      // side: the cover (the collection shows it) and the first chapters.
      apptest::site().contentFor(c.coverPath);
      for (std::size_t i = 0; i < 3 && i < c.chapters.size(); ++i)
        for (auto& path : c.chapters[i].imagePaths()) apptest::site().contentFor(path);
      return c;
    }
  }
  ADD_FAILURE() << "no comic with " << minChapters << " to " << maxChapters << " chapters";
  return comics.front();
}

const demosite::Comic& freshComic() { return comicWithChapters(3, 12); }

Opened open(const demosite::Comic& comic, std::shared_ptr<AppDelegate> app) {
  Opened o;
  if (!app) {
    app = apptest::launch();
    EXPECT_TRUE(apptest::pumpUntil([&] { return app->appTabBarController() != nullptr; }));
    apptest::driver().advance(1);  // the frame's ripple
  }
  o.app = app;
  o.comic = &comic;
  o.screen = std::make_shared<DetailViewController>();
  o.screen->setDelegate(app);
  o.screen->getDetailData(comic.detailPath, comic.coverPath);
  o.screen->setHidesBottomBarWhenPushed(true);
  app->setDetailViewController(o.screen);
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
      app->appTabBarController()->selectedViewController());
  // EXPECT_TRUE records a failure but does not leave the function, hence the separate test before
  // the push.
  EXPECT_TRUE(nav);
  if (nav) nav->pushViewController(o.screen, ui::Animated::No);
  apptest::driver().flush();
  return o;
}

std::string screenDetailReply(const demosite::Comic& comic) {
  // The site root is read from the user defaults at each call, so the text follows the setting in
  // force then.
  return "getChapterData:" + foundation::UserDefaults::standard().stringForKey("siteRoot") + comic.detailPath;
}

bool waitForDetail(const Opened& o) {
  return apptest::pumpUntil([&] { return !o.screen->detailDatas().isNil(); });
}

bool waitForDownloadThreads() {
  return apptest::pumpUntil([] { return DetailViewController::runningDownloadThreads() == 0; }, 200);
}

}  // namespace detailtest

