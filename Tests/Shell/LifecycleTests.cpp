// Leaving and returning: the pause of the banner after a quick second leave,
// the background task over WiFi, the ad reload after a long absence, the
// feed's ad unit identifier, and where the one banner goes.

#include <gtest/gtest.h>

#include "Base/ABC.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Screen.h"
#include "Tests/App/AppTestSupport.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::Notification;
using foundation::UserDefaults;
using foundation::Value;

namespace {

// Seconds in a day. The feed cases of 3 and 5 days are 259200 and 432000 seconds of age.
constexpr double kDay = 86400;

// Seconds since 2001, the same scale as the times kept in the defaults, so a stored value can be
// compared with it or aged by plain subtraction.
double now() { return foundation::Date::now().secondsSince2001; }

// A launch in a stored mode; the feed is marked as read a moment ago unless
// the test says when it was last read (a negative age: never).
std::shared_ptr<AppDelegate> launchInMode(int flag, double feedAgeSeconds = 0) {
  // The reset comes first and the settings go in before launch(), because the activation inside
  // launch() decides from them whether the feed is asked.
  apptest::resetWorld();
  auto& defaults = UserDefaults::standard();
  defaults.setInteger("myFlag", flag);
  // An age of 0 stores the present moment, which keeps the launch from asking the feed. A negative
  // age leaves the key absent, as on a first launch.
  if (feedAgeSeconds >= 0) defaults.setDouble("getAdmobIdLastTime", now() - feedAgeSeconds);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  driver().flush();
  return app;
}

// A bare controller to place the banner on. view() is called only so that the view exists before
// the banner is added; its result is dropped.
std::shared_ptr<ui::ViewController> hostScreen() {
  auto host = ui::ViewController::make<ui::ViewController>();
  host->view();
  return host;
}

// Counts from the site's request log, so requests that are already answered still count. A test
// that wants only new requests has to compare with an earlier count.
long feedRequests() {
  long n = 0;
  for (auto& r : site().requests())
    if (r.path == "/blog/rss.xml") ++n;
  return n;
}

bool feedAsked() { return feedRequests() > 0; }

// As wide as the phone's ad, so the centring leaves no margin: (320 - 320) / 2 = 0.
const ui::Rect kPhoneFrame{0, 410, 320, 50};

}  // namespace

TEST(Banner, IsOneViewOverTheGivenWidthWithItsAdCentredAndMovedBetweenHosts) {
  struct Case {
    const char* name;
    bool pad;
    ui::Rect given;
    ui::Rect expected;
  };
  // The ad is 320x50 on the phone and 728x90 on the tablet, centred in the given width: (480 -
  // 320) / 2 = 80, (768 - 728) / 2 = 20, (1024 - 728) / 2 = 148. The row with x = 100 expects the
  // ad at 0, since only y, width and height of the given frame are taken.
  const Case cases[] = {
      {"phone", false, {0, 410, 320, 50}, {0, 410, 320, 50}},
      {"phone landscape", false, {0, 250, 480, 50}, {80, 250, 320, 50}},
      {"the given x is not used", false, {100, 10, 320, 50}, {0, 10, 320, 50}},
      {"tablet", true, {0, 914, 768, 90}, {20, 914, 728, 90}},
      {"tablet landscape", true, {0, 658, 1024, 90}, {148, 658, 728, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(11);
    // The device kind and the identifier have to be set before the first placement, because
    // addAdmob makes the banner and both shape it.
    ui::Device::current().setKind(c.pad ? ui::DeviceKind::Pad : ui::DeviceKind::Phone);
    app->setAdmobID("a1case");
    auto first = hostScreen(), second = hostScreen();
    app->addAdmob(first, c.given);
    auto banner = app->bannerView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->frame(), (ui::Rect{0, c.given.y(), c.given.width(), c.given.height()}));
    // adFrame() is in the banner's own coordinates; the conversion brings it into the host's view,
    // where the expected frames are written.
    EXPECT_EQ(banner->convertRectToView(banner->adFrame(), first->view().get()), c.expected);
    EXPECT_EQ(banner->superview(), first->view());
    EXPECT_EQ(banner->adUnitID(), "a1case");
    EXPECT_EQ(banner->rootViewController(), first);
    EXPECT_EQ(banner->loadCount(), 1);
    EXPECT_EQ(app->lastAddAdmobColl(), first);
    // The remembered frame is the one handed in, with its x, not the banner's corrected frame. A
    // later re-placement starts from this value.
    EXPECT_EQ(app->lastAdmobFrame(), c.given);

    // The same banner moves, without asking for another ad.
    app->addAdmob(second, {0, 0, c.given.width(), c.given.height()});
    EXPECT_EQ(app->bannerView(), banner);
    EXPECT_EQ(banner->superview(), second->view());
    EXPECT_EQ(banner->rootViewController(), second);
    EXPECT_EQ(banner->frame().y(), 0);
    EXPECT_EQ(banner->loadCount(), 1);
    // Moving has to take the banner off the old host as well as add it to the new one.
    EXPECT_EQ(first->view()->subviews().size(), 0u);
  }
}

// The second leave follows the first at once, which counts as quick: the banner comes off its host
// for forty seconds. What happens at the end depends on whether a detail screen is still
// registered at that moment.
TEST(Banner, QuickSecondLeavePausesItForFortySeconds) {
  struct Case {
    const char* name;
    bool detailOpen;  // a detail screen is registered when the pause ends
  };
  for (const Case c : {Case{"detail open", true}, Case{"detail closed", false}}) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(11);
    auto& application = ui::Application::shared();
    auto detail = hostScreen(), reader = hostScreen();
    app->setDetailViewController(detail);
    app->addAdmob(detail, kPhoneFrame);
    auto banner = app->bannerView();

    application.enterBackground();  // the first leave of the run is no quick one
    application.enterForeground();
    EXPECT_FALSE(app->isFastEnter());
    EXPECT_EQ(banner->superview(), detail->view());
    // The time of leaving and returning is kept in the defaults. The check allows a minute,
    // because the clock moves between the storing and the reading.
    EXPECT_GT(UserDefaults::standard().doubleForKey("lastTimeInterval"), now() - 60);

    // The flag is set and the banner removed during the leave itself, before the return.
    application.enterBackground();
    EXPECT_TRUE(app->isFastEnter());
    EXPECT_FALSE(banner->superview());
    application.enterForeground();

    // Placements during the pause are only remembered.
    const ui::Rect readerFrame{0, 0, 480, 50};
    app->addAdmob(reader, readerFrame);
    EXPECT_FALSE(banner->superview());
    EXPECT_EQ(app->lastAddAdmobColl(), reader);
    EXPECT_EQ(app->lastAdmobFrame(), readerFrame);

    // Closed only after the placement above, so the reader is still the remembered host in both
    // cases. Only the missing detail registration keeps the banner off in the second.
    if (!c.detailOpen) app->setDetailViewController(nullptr);
    // 39.9 and then 0.2 more seconds bracket the forty: still paused at 39.9, over at 40.1.
    driver().advance(39.9);
    EXPECT_TRUE(app->isFastEnter());
    EXPECT_FALSE(banner->superview());
    driver().advance(0.2);
    EXPECT_FALSE(app->isFastEnter());
    EXPECT_EQ(app->bannerView(), banner) << "kept through the pause";
    if (c.detailOpen) {
      // The banner returns to the reader, the host remembered during the pause, and not to the
      // detail screen it was taken from. The ad is centred in the new width: (480 - 320) / 2 = 80.
      EXPECT_EQ(banner->superview(), reader->view());
      EXPECT_EQ(banner->frame(), readerFrame);
      EXPECT_EQ(banner->adFrame(), (ui::Rect{80, 0, 320, 50}));
    } else {
      EXPECT_FALSE(banner->superview());
      app->addAdmob(detail, kPhoneFrame);
      EXPECT_EQ(banner->superview(), detail->view()) << "back at the next placement";
    }
    // Taking the banner off and putting it back costs no new ad request, whichever way it came
    // back.
    EXPECT_EQ(banner->loadCount(), 1);
  }
}

// With the second leave at 0 s, the first pause would end at 40 s. The third leave at 30 s moves
// the end to 70 s, so the banner is still off at 69 s and back at 70.1 s. A timer left over from
// the first pause would bring it back too early.
TEST(Banner, AnotherQuickLeaveStartsThePauseAgain) {
  auto app = launchInMode(11);
  auto& application = ui::Application::shared();
  auto detail = hostScreen();
  app->setDetailViewController(detail);
  app->addAdmob(detail, kPhoneFrame);
  auto banner = app->bannerView();
  // This first leave and return only make the next leave a quick one; the pause starts with the
  // second enterBackground().
  application.enterBackground();
  application.enterForeground();
  application.enterBackground();
  application.enterForeground();
  driver().advance(30);
  application.enterBackground();
  application.enterForeground();
  driver().advance(39);
  EXPECT_FALSE(banner->superview()) << "the first pause's timer was replaced";
  driver().advance(1.1);
  EXPECT_EQ(banner->superview(), detail->view());
}

// The link is read at the moment of leaving, so the override can be set after the launch. Both the
// full mode and WiFi are needed for a task to begin.
TEST(Lifecycle, BackgroundTaskRunsOnlyInTheFullModeOverWifi) {
  struct Case {
    const char* name;
    int flag;
    const char* link;
    bool inBackground;
    bool task;
  };
  // Without WiFi the full mode still notes that it is in the background and only the task is left
  // out. The restricted mode does not even set that flag.
  const Case cases[] = {
      {"full mode, wifi", 11, "wifi", true, true},
      {"full mode, cellular", 11, "cellular", true, false},
      {"full mode, no network", 11, "none", true, false},
      {"restricted mode, wifi", 10, "wifi", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(c.flag);
    UserDefaults::standard().setString("reachabilityOverride", c.link);
    auto& application = ui::Application::shared();
    application.enterBackground();
    EXPECT_EQ(app->isEnterBackGround(), c.inBackground);
    EXPECT_EQ(app->doBackgroundTask(), c.task);
    EXPECT_EQ(application.runningBackgroundTaskCount(), c.task ? 1u : 0u);

    // Returning clears both flags and ends the task. This is checked for the rows without a task
    // too, where there is nothing to end.
    application.enterForeground();
    EXPECT_FALSE(app->isEnterBackGround());
    EXPECT_FALSE(app->doBackgroundTask());
    EXPECT_EQ(application.runningBackgroundTaskCount(), 0u);
  }
}

TEST(Lifecycle, ExpiredTaskIsEndedAndARepeatedLeaveBeginsNoSecond) {
  auto app = launchInMode(11);
  UserDefaults::standard().setString("reachabilityOverride", "wifi");
  auto& application = ui::Application::shared();
  application.enterBackground();
  ASSERT_EQ(application.runningBackgroundTaskCount(), 1u);
  // Kept to compare after the repeated entry. The delegate exposes one identifier, so replacing it
  // while the first task runs would lose the number needed to end that task.
  const auto task = app->backgroundTaskIdentifier();
  EXPECT_NE(task, ui::kBackgroundTaskInvalid);
  // A second background entry while the first task runs: still one task.
  app->applicationDidEnterBackground(application);
  EXPECT_EQ(application.runningBackgroundTaskCount(), 1u);
  EXPECT_EQ(app->backgroundTaskIdentifier(), task);
  // The end of the run expires the task; its handler ends it.
  application.terminate();
  EXPECT_EQ(application.runningBackgroundTaskCount(), 0u);
}

// Returning after a long time since the last decision stores a new decision time at once, but the
// ad itself is loaded only thirty seconds later.
TEST(Lifecycle, LongAbsenceReloadsTheAdHalfAMinuteAfterReturning) {
  struct Case {
    const char* name;
    double sinceDecision;  // seconds since the last refresh decision
    bool reloads;
  };
  // 1500 and 600 seconds lie on either side of the limit; the exact limit is not pinned down here.
  const Case cases[] = {{"25 minutes", 25 * 60, true}, {"10 minutes", 10 * 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(11);
    auto detail = hostScreen();
    app->addAdmob(detail, kPhoneFrame);
    auto banner = app->bannerView();
    const double decision = now() - c.sinceDecision;
    // Written after the launch, so that the return below judges exactly this age.
    UserDefaults::standard().setDouble("refreshAdmobInterval", decision);
    auto& application = ui::Application::shared();
    application.enterBackground();
    application.enterForeground();
    const double stored = UserDefaults::standard().doubleForKey("refreshAdmobInterval");
    if (c.reloads) {
      EXPECT_GT(stored, now() - 60) << "the decision is stored";
    } else {
      // A return that decides against a reload must leave the old time as it is. Storing a new one
      // would push the reload further away with each short visit.
      EXPECT_EQ(stored, decision);
    }
    driver().advance(29.9);
    // Nothing is loaded at 29.9 s; the count is read again at 30.1 s. It is read from the same
    // banner, so the reload happens in place and not by making a new view.
    EXPECT_EQ(banner->loadCount(), 1);
    driver().advance(0.2);
    EXPECT_EQ(banner->loadCount(), c.reloads ? 2 : 1);
  }
}

// A decision one hour old makes the reload due, and 31 seconds take the clock past its delay.
// Neither the timer nor a direct refreshAdmob() may create a banner; that is left to addAdmob().
TEST(Lifecycle, ReloadWithoutABannerDoesNothing) {
  auto app = launchInMode(11);
  UserDefaults::standard().setDouble("refreshAdmobInterval", now() - 3600);
  ui::Application::shared().enterBackground();
  ui::Application::shared().enterForeground();
  driver().advance(31);
  EXPECT_FALSE(app->bannerView());
  app->refreshAdmob();
  EXPECT_FALSE(app->bannerView());
}

// The age is that of the last identifier read, and the limit lies between 3 and 5 days. With no
// stored time the feed is asked as well.
TEST(Feed, IsAskedOnActivationOnlyWhenTheLastIdentifierIsOld) {
  struct Case {
    const char* name;
    double age;  // seconds since the last identifier; negative: none stored
    bool asks;
  };
  const Case cases[] = {{"first launch", -1, true}, {"3 days", 3 * kDay, false}, {"5 days", 5 * kDay, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(11, c.age);
    // Asking is synchronous: the registration and the queued request exist
    // right after the activation, or never. The launch runs the loop, so a
    // quick answer may already have ended the registration: then the site
    // has seen the request.
    const bool waiting = foundation::NotificationCenter::defaultCenter().observerCount("NOTIFICATION_QQ") == 1;
    if (!c.asks) {
      EXPECT_FALSE(waiting);
      continue;
    }
    EXPECT_TRUE(waiting || feedAsked());
    ASSERT_TRUE(pumpUntil([&] { return app->admobID() == demosite::Server::feedAdUnitId(); }));
    EXPECT_TRUE(feedAsked());
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("admobId_k"), demosite::Server::feedAdUnitId());
    EXPECT_GT(defaults.doubleForKey("getAdmobIdLastTime"), now() - 60);
    // The observer lives only as long as the request; one left behind would handle the next reply
    // twice.
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount("NOTIFICATION_QQ"), 0u);
  }
}

// The launch is written out here because launchInMode() resets the world, which would drop the
// fault and the kept identifier. No time is stored, so this launch asks the feed.
TEST(Feed, AFeedThatCannotBeReadKeepsTheIdentifierAndIsAskedAgain) {
  apptest::resetWorld();
  demosite::Fault down;
  down.status = 500;
  site().setFault("blog/rss.xml", down);
  auto& defaults = UserDefaults::standard();
  defaults.setInteger("myFlag", 11);
  defaults.setString("admobId_k", "a1kept");
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  ASSERT_TRUE(pumpUntil([] { return foundation::NotificationCenter::defaultCenter().observerCount("NOTIFICATION_QQ") == 0; }));
  EXPECT_EQ(app->admobID(), "a1kept");
  // A failed answer must not store a time. Otherwise the feed would count as freshly read and the
  // next activation would not ask.
  EXPECT_TRUE(defaults.objectForKey("getAdmobIdLastTime").isNil());
  const long before = feedRequests();
  ui::Application::shared().enterBackground();
  ui::Application::shared().enterForeground();
  // The failing answer may come back and end the wait before the test looks:
  // the site's log says whether the feed was asked again.
  EXPECT_TRUE(pumpUntil([&] { return feedRequests() > before; })) << "asked again";
  // Lets the second request end too, so its reply does not arrive after the test.
  pumpUntil([] { return foundation::NotificationCenter::defaultCenter().observerCount("NOTIFICATION_QQ") == 0; });
}

// The description is a list of key=value pairs separated by ";". A pair counts when its key
// contains "66" and its value is not empty, and the last one found wins, within one item and
// across items. From "android=b2;ios66=c3" only the second key qualifies, which gives c3.
TEST(Feed, ReplyPicksTheLastMatchingPairAndRecreatesTheBannerOnChange) {
  using Items = std::vector<std::pair<std::string, std::string>>;  // title, description ("" = none)
  struct Case {
    const char* name;
    std::string old;  // admobID before the reply ("" = none)
    Items items;
    std::string expectId;
    bool stored;     // "admobId_k" written
    bool recreated;  // the banner is made anew with expectId
  };
  // An unchanged identifier is stored again but leaves the banner alone. In the last row nothing
  // matches and nothing was set before: a1test is put in place without being stored, and the
  // banner is made anew with it.
  const Case cases[] = {
      {"one pair", "a1old", {{"AdmobId", "android=b2;ios66=c3"}}, "c3", true, true},
      {"both keys hold 66: the second wins", "a1old", {{"AdmobId", "a66=first;b66=second"}}, "second", true, true},
      {"a pair without = is skipped", "a1old", {{"AdmobId", "66;x66=y"}}, "y", true, true},
      {"text after a second = is ignored", "a1old", {{"AdmobId", "k66=v=w"}}, "v", true, true},
      {"the last matching item wins", "a1old",
       {{"AdmobId", "a66=p"}, {"Other", "a66=r"}, {"AdmobId", "b66=q"}}, "q", true, true},
      {"only other titles", "a1old", {{"Other", "a66=r"}}, "a1old", false, false},
      {"a key without 66", "a1old", {{"AdmobId", "ios=z"}}, "a1old", false, false},
      {"an empty value names nothing", "a1old", {{"AdmobId", "ios66="}}, "a1old", false, false},
      {"no description", "a1old", {{"AdmobId", ""}}, "a1old", false, false},
      {"same identifier", "c3", {{"AdmobId", "ios66=c3"}}, "c3", true, false},
      {"nothing found, nothing before", "", {}, "a1test", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchInMode(11);
    auto detail = hostScreen();
    // The registered detail screen is what lets the new banner be placed at once; without it the
    // banner would stay off until the next addAdmob().
    app->setDetailViewController(detail);
    app->setAdmobID(c.old);
    app->addAdmob(detail, kPhoneFrame);
    // This reference keeps the old banner alive after the delegate drops it, so that its state can
    // be checked below.
    auto before = app->bannerView();

    foundation::Array items;
    for (const auto& [title, description] : c.items) {
      foundation::Dictionary item{{"title", Value(title)}};
      // An empty description is left out of the item altogether, so that row tests a missing key
      // and not an empty text.
      if (!description.empty()) item["description"] = Value(description);
      items.push_back(Value(item));
    }
    // The reply is handed straight to the handler, without a request. The launch took the feed as
    // just read, so only this call can have written "admobId_k".
    app->notification_qq(Notification{"NOTIFICATION_QQ", Value(items), {}, nullptr});

    EXPECT_EQ(app->admobID(), c.expectId);
    EXPECT_FALSE(app->needRefreshAdmob()) << "the refresh was carried out";
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("admobId_k").isNil(), !c.stored);
    if (c.stored) {
      EXPECT_EQ(defaults.stringForKey("admobId_k"), c.expectId);
    }
    auto after = app->bannerView();
    ASSERT_TRUE(after);
    if (c.recreated) {
      EXPECT_NE(after, before);
      // The replaced banner is fully detached: out of its view, without a root controller and with
      // "0" as its identifier.
      EXPECT_FALSE(before->superview());
      EXPECT_EQ(before->adUnitID(), "0");
      EXPECT_FALSE(before->rootViewController());
      EXPECT_EQ(after->adUnitID(), c.expectId);
      EXPECT_EQ(after->superview(), detail->view()) << "placed again on the last host";
      EXPECT_EQ(after->loadCount(), 1);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(after->superview(), detail->view());
    }
  }
}

// With no banner to replace, the refresh counts as done and no flag stays set. The next banner
// takes the new identifier when it is made.
TEST(Feed, ChangedIdentifierWithoutABannerWaitsForTheNextPlacement) {
  auto app = launchInMode(11);
  app->setAdmobID("a1old");
  foundation::Dictionary item{{"title", Value("AdmobId")}, {"description", Value("ios66=a1new")}};
  app->notification_qq(Notification{"NOTIFICATION_QQ", Value(foundation::Array{Value(item)}), {}, nullptr});
  EXPECT_FALSE(app->bannerView());
  EXPECT_FALSE(app->needRefreshAdmob());
  auto detail = hostScreen();
  app->addAdmob(detail, kPhoneFrame);
  ASSERT_TRUE(app->bannerView());
  EXPECT_EQ(app->bannerView()->adUnitID(), "a1new");
}

// The host is never registered as a detail screen. The old banner is still dropped, since its
// identifier is out of date, but no new one appears before the next placement.
TEST(Feed, NewIdentifierWhileNoDetailIsOpenLeavesTheBannerOff) {
  auto app = launchInMode(11);
  auto host = hostScreen();
  app->setAdmobID("a1old");
  app->addAdmob(host, kPhoneFrame);
  auto before = app->bannerView();
  foundation::Dictionary item{{"title", Value("AdmobId")}, {"description", Value("ios66=a1new")}};
  app->notification_qq(Notification{"NOTIFICATION_QQ", Value(foundation::Array{Value(item)}), {}, nullptr});
  EXPECT_FALSE(app->bannerView());
  EXPECT_FALSE(before->superview());
  app->addAdmob(host, kPhoneFrame);
  EXPECT_EQ(app->bannerView()->adUnitID(), "a1new");
}
