// Turning the device: the broadcast to every registered screen in its order,
// the rotation lock, and the background change.

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Screen.h"
#include "Src/More/MoreViewControler.h"
#include "Src/Tabs/BookStoreSearchController.h"
#include "Src/Tabs/CategoryListController.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Src/Tabs/SearchViewController.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;
using ui::DeviceOrientation;

namespace {

// A screen of a later kind (detail, reader, ...) that writes down its layouts.
class RecordingScreen : public ui::ViewController, public RotatableScreen {
 public:
  // The log is borrowed, not owned, and must outlive the screen. Several screens write to the same
  // one, which is how their relative order becomes visible.
  RecordingScreen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void setVFrame() override { log_->push_back("V " + name_); }
  void setHFrame() override { log_->push_back("H " + name_); }
  std::shared_ptr<ui::ImageView> bgView() const override { return bg_; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  // Created with the screen, so bgView() is never null and a test can tell "no picture was set"
  // from "no view".
  std::shared_ptr<ui::ImageView> bg_ = ui::View::make<ui::ImageView>();
};

// The screens point at the log inside this object, so it must stay where it is: a copy would hold
// screens that still write to the original's log. The log is declared first and therefore
// destroyed last, after the pointers to the screens.
struct Registered {
  std::vector<std::string> log;
  std::shared_ptr<RecordingScreen> cover, detail, settings, reader, results;
};

// Launches in the full mode and registers one screen of every later kind.
std::shared_ptr<AppDelegate> launchWithScreens(Registered& r) {
  apptest::resetWorld();
  // A stored number 11 makes launch() build the tab frame at once. No flag page is fetched and
  // callers need not wait before they use the tab roots.
  foundation::UserDefaults::standard().setInteger("myFlag", 11);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  auto make = [&r](const char* name) { return ui::ViewController::make<RecordingScreen>(name, &r.log); };
  r.cover = make("cover grid");
  r.detail = make("detail");
  r.settings = make("settings");
  r.reader = make("reader");
  r.results = make("search results");
  app->setBookShowController(r.cover);
  app->setDetailViewController(r.detail);
  app->setSetViewController(r.settings);
  app->setContentViewController(r.reader);
  app->setSearchResultController(r.results);
  // Every tab root builds its views, also those of the tabs not shown yet.
  for (auto& root : std::vector<std::shared_ptr<TabRootScreen>>{
           app->categoryListController(), app->searchViewController(), app->bookStoreSearchController(),
           app->collectionViewController(), app->moreViewController()})
    root->view();
  driver().flush();
  return app;
}

// A screen without a header gives -1, which cannot equal an expected width, so the check fails
// plainly instead of dereferencing null.
double headerWidth(const std::shared_ptr<TabRootScreen>& screen) {
  return screen->headerView() ? screen->headerView()->frame().width() : -1;
}

}  // namespace

TEST(Orientation, BroadcastReachesEveryScreenInItsOrder) {
  Registered r;
  auto app = launchWithScreens(r);
  // The screens are of different classes, so they are compared as pointers to the base they share.
  // The list is the required order; tab roots and later screens are mixed in it.
  const std::vector<RotatableScreen*> expected = {
      app->categoryListController().get(),    r.cover.get(),   r.detail.get(),
      app->collectionViewController().get(),  app->moreViewController().get(),
      app->searchViewController().get(),      app->bookStoreSearchController().get(),
      r.settings.get(),                        r.reader.get(),  r.results.get()};
  std::vector<RotatableScreen*> order;
  for (auto& s : app->screensInBroadcastOrder()) order.push_back(s.get());
  EXPECT_EQ(order, expected);

  // A screen that is not open is passed over.
  app->setDetailViewController(nullptr);
  EXPECT_EQ(app->screensInBroadcastOrder().size(), expected.size() - 1);
  // Registered again because the turn below expects the detail screen in the log.
  app->setDetailViewController(r.detail);

  driver().turnDevice(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(app->currentOrientation(), 3);
  EXPECT_TRUE(app->isHorizontalScreen());
  // Only the five recording screens write to the log, so the tab roots between them leave no line.
  // What remains must keep the broadcast order.
  EXPECT_EQ(r.log, (std::vector<std::string>{"H cover grid", "H detail", "H settings", "H reader", "H search results"}));
  // The tab roots lay themselves out for the landscape width too.
  EXPECT_EQ(headerWidth(app->categoryListController()), 480);
  EXPECT_EQ(headerWidth(app->collectionViewController()), 480);
  EXPECT_EQ(headerWidth(app->moreViewController()), 480);
}

// The steps form one sequence on a single app, and the result of a step depends on those before
// it. Flat positions are ignored and keep the last value, 0 at the start. A turn from one
// landscape to the other, or from one portrait to the other, does lay out again. Portrait, flat,
// portrait does not, since the remembered value is still 1.
TEST(Orientation, WhichTurnsLayOutAgain) {
  struct Step {
    DeviceOrientation turn;
    const char* expectLogged;  // "" = nothing
    int expectCurrent;
  };
  const Step steps[] = {
      {DeviceOrientation::FaceUp, "", 0},
      {DeviceOrientation::LandscapeRight, "H reader", 4},
      {DeviceOrientation::LandscapeLeft, "H reader", 3},
      {DeviceOrientation::FaceDown, "", 3},
      {DeviceOrientation::PortraitUpsideDown, "V reader", 2},
      {DeviceOrientation::Portrait, "V reader", 1},
      {DeviceOrientation::FaceUp, "", 1},
      {DeviceOrientation::Portrait, "", 1},  // back to the same portrait: no layout again
  };
  Registered r;
  auto app = launchWithScreens(r);
  for (const auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.turn));
    // Emptied for each step, so that the lines found afterwards belong to this turn alone.
    r.log.clear();
    driver().turnDevice(s.turn);
    std::vector<std::string> readerCalls;
    for (auto& line : r.log)
      if (line.find("reader") != std::string::npos) readerCalls.push_back(line);
    if (*s.expectLogged) {
      // Compares the whole list and not just its content, so a layout that ran twice for one turn
      // would fail too.
      EXPECT_EQ(readerCalls, std::vector<std::string>{s.expectLogged});
    } else {
      EXPECT_TRUE(readerCalls.empty());
    }
    EXPECT_EQ(app->currentOrientation(), s.expectCurrent);
  }
}

TEST(Orientation, LockKeepsTheLayoutItHad) {
  Registered r;
  auto app = launchWithScreens(r);
  driver().turnDevice(DeviceOrientation::LandscapeLeft);
  app->disableOrientation();
  EXPECT_TRUE(app->lockOrientation());
  EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("lockOrientationOrNot"), "1");
  r.log.clear();
  driver().turnDevice(DeviceOrientation::Portrait);
  EXPECT_TRUE(r.log.empty());
  // The answer follows the layout on the screen and not the way the device is held. The device is
  // upright by now, but the locked screens still have their landscape frames.
  EXPECT_TRUE(app->isHorizontalScreen()) << "still answers for the landscape layout";
  EXPECT_EQ(app->currentOrientation(), 3);

  // Unlocking twice registers once: one layout per change.
  app->enableOrientation();
  app->enableOrientation();
  EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("lockOrientationOrNot"), "0");
  // Counts the observers directly. With two of them a single turn would lay the screens out twice.
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(ui::kDeviceOrientationDidChangeNotification),
            1u);
  // The landscape turn comes first because the device already stands upright, and going straight
  // to portrait would be no change. Only the portrait layouts are counted below.
  driver().turnDevice(DeviceOrientation::LandscapeLeft);
  driver().turnDevice(DeviceOrientation::Portrait);
  int readerCalls = 0;
  for (auto& line : r.log) readerCalls += line == "V reader";
  EXPECT_EQ(readerCalls, 1);
  EXPECT_FALSE(app->isHorizontalScreen());
}

TEST(Orientation, RestrictedModeStillLaysOutTheHiddenTabs) {
  apptest::resetWorld();
  // The number 10 is accepted as a stored mode, so the frame with three tabs stands when launch()
  // returns.
  foundation::UserDefaults::standard().setInteger("myFlag", 10);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  ASSERT_EQ(app->appTabBarController()->viewControllers().size(), 3u);
  app->categoryListController()->view();  // built, though no tab shows it
  driver().turnDevice(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(headerWidth(app->categoryListController()), 480);
  // Goes to the category screen as well, though it has no tab. Its background view must take the
  // very image object that the delegate holds.
  app->setBgImgWithTag(3);
  EXPECT_EQ(app->categoryListController()->bgView()->image(), app->backgroundImg());
}

TEST(Background, TagChangesEveryScreenButTheReader) {
  Registered r;
  auto app = launchWithScreens(r);
  auto& defaults = foundation::UserDefaults::standard();
  for (auto& root : std::vector<std::shared_ptr<TabRootScreen>>{app->categoryListController(),
                                                                 app->searchViewController(),
                                                                 app->bookStoreSearchController(),
                                                                 app->collectionViewController(),
                                                                 app->moreViewController()})
    root->view();
  // Kept to show that the refused tag below leaves the same image object in place, not merely a
  // similar picture.
  const auto before = app->backgroundImg();

  // The first tag past the end: 16 is the last one, for bg_17.png. A refused tag is not stored
  // either.
  app->setBgImgWithTag(17);
  EXPECT_EQ(app->backgroundImg(), before);
  EXPECT_TRUE(defaults.objectForKey("backgroundImgTag").isNil());

  app->setBgImgWithTag(0);
  auto first = app->backgroundImg();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelAt(0, 0), ui::Image::imageNamed("bg_1.png")->pixelAt(0, 0));
  // Tag 0 is a valid choice and must be stored as a number, distinct from the nil of a key that
  // was never written.
  EXPECT_EQ(defaults.objectForKey("backgroundImgTag"), foundation::Value(0));
  // The casts bring the screens to one pointer type, which a braced list in a loop needs.
  for (auto* screen : {static_cast<RotatableScreen*>(app->categoryListController().get()),
                       static_cast<RotatableScreen*>(app->searchViewController().get()),
                       static_cast<RotatableScreen*>(app->moreViewController().get()),
                       static_cast<RotatableScreen*>(r.cover.get()), static_cast<RotatableScreen*>(r.detail.get()),
                       static_cast<RotatableScreen*>(r.settings.get()), static_cast<RotatableScreen*>(r.results.get())})
    EXPECT_EQ(screen->bgView()->image(), first);
  EXPECT_FALSE(r.reader->bgView()->image()) << "the reader keeps its own look";

  // A screen built later takes the current picture.
  auto later = CollectionViewController::create();
  // Building the view is the step that takes over the delegate's current picture, so no further
  // broadcast is needed for a screen that arrives late.
  later->view();
  EXPECT_EQ(later->bgView()->image(), first);
}
