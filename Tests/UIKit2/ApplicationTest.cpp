/*
 * Checks the services around the window: the application's life cycle, background tasks, opening
 * web addresses, the status bar strip, the location manager and the banner view. Delegates that
 * log their calls show what was told and in which order. The application object and the user
 * defaults are shared by the whole process, so the fixture resets the first around each test and
 * the location test removes its setting at the end. Most timing goes through the driver; the URL
 * test waits on the real run loop, because it starts another program.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/BannerView.h"
#include "Platform/UIKit/LocationManager.h"
#include "Platform/UIKit/ViewController.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit2/UiFixture.h"

using namespace ui;
using ui2test::UiTest;

namespace {

class AppLog : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  bool didFinishLaunchingWithOptions(Application&, const foundation::Dictionary&) override {
    calls.push_back("launch");
    return true;
  }
  void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
  void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
  void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
  void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }
};

// Gives each test a freshly reset application with a logging delegate. Setting up starts with the
// window, and tearing down resets the application first, while that window still exists.
class ApplicationTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Application::shared().resetForTesting();
    // The application holds its delegate weakly, so the fixture's own pointer is what keeps the
    // log alive.
    Application::shared().setDelegate(log);
  }
  void TearDown() override {
    Application::shared().resetForTesting();
    UiTest::TearDown();
  }
  // Hands over the calls logged so far and leaves the log empty, so each check sees just what
  // happened since the one before.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log->calls);
    return out;
  }
  std::shared_ptr<AppLog> log = std::make_shared<AppLog>();
};

using Calls = std::vector<std::string>;

TEST_F(ApplicationTest, LifeCycleCallsComeInOrderFromTheWindow) {
  auto& app = Application::shared();
  app.attachToWindow(window);
  EXPECT_TRUE(app.launch());
  // Launching ends in the active state, so two calls come from one.
  EXPECT_EQ(take(), (Calls{"launch", "active"}));
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);

  window->setMinimized(true);
  // Minimizing goes through the inactive step before the background, and the attached window sets
  // this off by itself.
  EXPECT_EQ(take(), (Calls{"resign", "background"}));
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  app.enterBackground();  // already there
  EXPECT_TRUE(take().empty());

  window->setMinimized(false);
  EXPECT_EQ(take(), (Calls{"foreground", "active"}));
  // A step whose predecessor never came does that first.
  app.handleLifecycleEvent(LifecycleEvent::DidEnterBackground);
  app.handleLifecycleEvent(LifecycleEvent::DidBecomeActive);
  // Two events were sent and four calls came: resigning was put before the background, and the
  // foreground before becoming active.
  EXPECT_EQ(take(), (Calls{"resign", "background", "foreground", "active"}));

  EXPECT_EQ(app.delegate(), log);
  log.reset();
  window->setMinimized(true);  // the delegate is held weakly: nothing to tell
  // The state moves on even when no delegate is left to hear of it.
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  window->setMinimized(false);
}

TEST_F(ApplicationTest, BackgroundTasksEndByIdAndExpireAtTermination) {
  auto& app = Application::shared();
  app.launch();
  take();
  std::vector<int> expired;
  BackgroundTaskIdentifier first = 0, second = 0;
  // The handler catches the id by reference, because the id is known only once this call has
  // returned.
  first = app.beginBackgroundTaskWithExpirationHandler([&] {
    expired.push_back(1);
    app.endBackgroundTask(first);
  });
  second = app.beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(2); });
  EXPECT_TRUE(app.isMultitaskingSupported());
  EXPECT_NE(first, kBackgroundTaskInvalid);
  EXPECT_NE(first, second);
  EXPECT_EQ(app.runningBackgroundTaskCount(), 2u);
  app.endBackgroundTask(second);
  app.endBackgroundTask(second);  // twice: nothing more
  // An id that was never given out is ignored; the count stays at 1.
  app.endBackgroundTask(12345);
  EXPECT_EQ(app.runningBackgroundTaskCount(), 1u);
  app.terminate();
  app.terminate();
  // The second task ended before termination, so its handler never runs. The first runs once,
  // although terminate() is called twice.
  EXPECT_EQ(expired, (std::vector<int>{1}));
  EXPECT_EQ(take(), (Calls{"terminate"}));
  EXPECT_EQ(app.runningBackgroundTaskCount(), 0u);
}

// The opener is replaced by a script that writes down its arguments.
TEST_F(ApplicationTest, OpensOnlyWebAddressesAndPassesThemWhole) {
  std::string dir = testsupport::makeTempDir("opener");
  std::string script = dir + "/opener.sh";
  std::string out = dir + "/args.txt";
  {
    std::ofstream f(script);
    // The script writes the number of arguments, then each argument on its own line. It writes to
    // a temporary name and renames it at the end, so the waiting test never meets a half-written
    // file.
    f << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
  }
  // Without the execute permission the script couldn't be started as a program.
  chmod(script.c_str(), 0755);
  auto& app = Application::shared();
  app.setURLOpenerProgram(script);

  // An address opens when it has an http or https scheme, in upper or lower case, followed by a
  // host and free of blanks and line breaks.
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"ftp://host/x", false},
      {"http://", false},           {"http://a b", false},           {"https://x/\ny", false},
      {"-http://x", false},         {"HTTPS://Store.Example/cn/app/id1?l=en&mt=8", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Application::canOpenURL(c.url), c.opens);
  }
  EXPECT_FALSE(app.openURL("file:///etc/passwd"));

  // Full of characters a shell would act on. If one ever read this address, the touch command
  // would leave a file named pwned; IFS stands for the blank that an address may not contain.
  std::string tricky = "http://127.0.0.1/a?x=1&y=$(touch${IFS}" + dir + "/pwned);z`id`";
  ASSERT_TRUE(app.openURL(tricky));
  // The opener runs as a separate process, so its output may appear some time after openURL has
  // returned.
  bool written = foundation::RunLoop::main().runUntil([&] { return std::filesystem::exists(out); }, 10);
  ASSERT_TRUE(written);
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  // One argument, equal to the address, shows that nothing was split or expanded on the way.
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, tricky);
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));

  app.setURLOpenerProgram(dir + "/missing-opener");
  // A program that can't be started is reported to the caller as false.
  EXPECT_FALSE(app.openURL("http://127.0.0.1/"));
}

TEST_F(ApplicationTest, StatusBarStripHidesAndShowsWithAnimation) {
  auto& app = Application::shared();
  app.attachToWindow(window);
  auto strip = app.statusBarView();
  ASSERT_EQ(strip->superview(), window);
  EXPECT_EQ(strip->frame(), Rect(0, 0, 320, Application::kStatusBarHeight));

  app.setStatusBarHidden(true, StatusBarAnimation::Slide);
  EXPECT_TRUE(app.isStatusBarHidden());
  // The application's answer changes at once, but the view stays visible until the slide is over.
  EXPECT_FALSE(strip->isHidden());  // still sliding away
  driver->advance(0.5);
  EXPECT_TRUE(strip->isHidden());
  // The slide moved the strip; once hidden, it is back at its normal place, ready to be shown.
  EXPECT_EQ(strip->frame(), Rect(0, 0, 320, Application::kStatusBarHeight));

  app.setStatusBarHidden(false, StatusBarAnimation::Fade);
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_FALSE(strip->isHidden());
  driver->advance(0.5);
  EXPECT_EQ(strip->alpha(), 1);

  // Hidden and shown again before the slide ends: it stays.
  app.setStatusBarHidden(true, StatusBarAnimation::Slide);
  app.setStatusBarHidden(false, StatusBarAnimation::Slide);
  driver->advance(0.5);
  // The first slide's ending must not hide a strip that has been asked for again in the meantime.
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(strip->frame().y(), 0);
}

// Keeps the new location of each report and leaves the previous one aside; failures are just
// counted.
class Where : public LocationManagerDelegate {
 public:
  std::vector<Location> fixes;
  int failures = 0;
  void didUpdateToLocation(LocationManager&, const Location& l, const std::optional<Location>&) override {
    fixes.push_back(l);
  }
  void didFailWithError(LocationManager&, const std::string&) override { ++failures; }
};

TEST_F(ApplicationTest, LocationComesFromTheSettingOnTheNextTurn) {
  auto& defaults = foundation::UserDefaults::standard();
  // Blanks around the numbers are accepted. 91 and 181 lie just past the limits of 90 for latitude
  // and 180 for longitude; too few or too many parts, words and nan also count as no location.
  struct Case {
    const char* setting;  // nullptr: unset
    bool located;
    double lat, lon;
  } cases[] = {
      {"31.2304,121.4737", true, 31.2304, 121.4737},
      {" -33.5 , -70.25 ", true, -33.5, -70.25},
      {nullptr, false, 0, 0},
      {"", false, 0, 0},
      {"91,0", false, 0, 0},
      {"0,181", false, 0, 0},
      {"abc,def", false, 0, 0},
      {"1,2,3", false, 0, 0},
      {"12.5", false, 0, 0},
      {"nan,0", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    // The defaults outlive each round, so the unset case has to remove what the case before it
    // stored.
    if (c.setting) defaults.setString("fakeLocation", c.setting);
    else defaults.removeObject("fakeLocation");
    auto manager = LocationManager::create();
    auto where = std::make_shared<Where>();
    manager->setDelegate(where);
    manager->startUpdatingLocation();
    // Starting tells the delegate nothing yet; the report comes when the flush turns the run loop.
    EXPECT_TRUE(where->fixes.empty());
    EXPECT_EQ(where->failures, 0);
    driver->flush();
    if (c.located) {
      ASSERT_EQ(where->fixes.size(), 1u);
      EXPECT_DOUBLE_EQ(where->fixes[0].latitude, c.lat);
      EXPECT_DOUBLE_EQ(where->fixes[0].longitude, c.lon);
      EXPECT_TRUE(manager->location());
    } else {
      EXPECT_TRUE(where->fixes.empty());
      // A setting that can't be used leads to exactly one failure call, and the manager keeps no
      // location.
      EXPECT_EQ(where->failures, 1);
      EXPECT_FALSE(manager->location());
    }
  }
  // Stopped before the run loop turned: nothing is told.
  defaults.setString("fakeLocation", "1,2");
  auto manager = LocationManager::create();
  auto where = std::make_shared<Where>();
  manager->setDelegate(where);
  manager->startUpdatingLocation();
  // Stopping also cancels the report that was already on its way.
  manager->stopUpdatingLocation();
  driver->flush();
  EXPECT_TRUE(where->fixes.empty());
  EXPECT_EQ(where->failures, 0);
  // The defaults are shared, so the setting is taken out again for later tests.
  defaults.removeObject("fakeLocation");
}

TEST_F(ApplicationTest, BannerStandInCountsLoadsAndHoldsItsScreenWeakly) {
  auto banner = show(View::make<BannerView>(Rect(0, 410, kAdSizeBanner.width, kAdSizeBanner.height)));
  auto host = std::make_shared<ViewController>();
  banner->setAdUnitID("unit-1");
  banner->setRootViewController(host);
  banner->loadRequest(AdRequest::request());
  banner->loadRequest(AdRequest::request());
  // Each request counts, even one made straight after another.
  EXPECT_EQ(banner->loadCount(), 2);
  EXPECT_EQ(banner->adUnitID(), "unit-1");
  EXPECT_EQ(banner->rootViewController(), host);
  host.reset();
  // The test held the last strong reference, so the banner gives null instead of a pointer to a
  // destroyed controller.
  EXPECT_EQ(banner->rootViewController(), nullptr);
  // The banner can still be drawn after its controller is gone.
  EXPECT_TRUE(driver->snapshot());
}

}  // namespace
