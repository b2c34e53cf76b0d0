// The launch: the loading cover and the remote mode flag, the tab frame of
// each mode, and the stored settings read at launch.

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Animation.h"
#include "Platform/UIKit/Image.h"
#include "Src/Site/GrabbleEngine.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/Notifications.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::UserDefaults;
using foundation::Value;

namespace {

// Compared with tabTitles(), which joins the titles with commas in bar order, so one string checks
// both which tabs exist and their order. The restricted list is the full one without its second
// and fourth tabs.
constexpr const char* kFullTitles = "收藏,分类,搜索,排名更新,设置更多";
constexpr const char* kRestrictedTitles = "收藏,搜索,设置更多";

// Looks through the demo site's request log, which resetWorld() clears, so the answer covers the
// launches since the last reset. A fetch sent to some other address leaves no trace here.
bool flagPageAsked() {
  for (auto& r : site().requests())
    if (r.path == "/blog/flag.html") return true;
  return false;
}

}  // namespace

TEST(Launch, FreshStartShowsTheCoverThenFiveTabsAndStoresTheFullMode) {
  apptest::resetWorld();
  testsupport::WorkerHold hold;  // the cover shows while the flag page is on its way
  // The hold has to be in place before launch() asks for the flag page. Set later, the reply could
  // already have been delivered and the tab frame built before the cover is checked.
  hold.holdAt(GrabbleEngine::replyNameForUrl(site().flagUrl()));
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  driver().flush();
  ASSERT_TRUE(app->coverView());
  EXPECT_FALSE(app->appTabBarController()) << "the tab frame waits for the flag";
  EXPECT_TRUE(driver().findViewWithText("载入中..."));
  // Taken while the flag reply is still held, so the picture shows the cover and not the tab
  // frame.
  auto cover = driver().snapshot();
  ASSERT_TRUE(cover);
  cover->writePng(apptest::snapshotPath("start-screen.png"));
  // The cover's text lies right of the spinner, on the dark cover colour.
  EXPECT_GT(apptest::drawnPixels(*cover, app->coverView()->label()->convertRectToView(
                                              app->coverView()->label()->bounds(), nullptr)),
            50);

  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  // The frame comes in with a half-second ripple over the window.
  auto window = driver().window();
  // pumpUntil() tests its condition between steps of 0.1 s and stops as soon as it holds, so at
  // most a fraction of the half-second ripple has passed and it must still be running here.
  ASSERT_TRUE(window->presentationIfAny());
  EXPECT_EQ(window->presentationIfAny()->transitionType, ui::TransitionType::Ripple);
  EXPECT_TRUE(window->hasRunningAnimations());
  EXPECT_EQ(apptest::tabTitles(*app), kFullTitles);
  const char* icons[] = {"ztlicon_download.png", "ztlicon_category.png", "ztlicon_search.png", "bookStoreRank.png",
                         "ztlicon_set.png"};
  const auto& tabs = app->appTabBarController()->viewControllers();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    auto icon = tabs[i]->tabBarItem().image;
    ASSERT_TRUE(icon) << icons[i];
    // The icon is recognised by the colour of one inner pixel, so the check holds whether or not
    // imageNamed() hands out the same object twice.
    EXPECT_EQ(icon->pixelAt(15, 15), ui::Image::imageNamed(icons[i])->pixelAt(15, 15)) << icons[i];
  }
  auto firstRoot = std::dynamic_pointer_cast<ui::NavigationController>(tabs[0]);
  ASSERT_TRUE(firstRoot);
  EXPECT_TRUE(firstRoot->isNavigationBarHidden());
  EXPECT_EQ(firstRoot->topViewController(), std::static_pointer_cast<ui::ViewController>(app->collectionViewController()));
  EXPECT_EQ(app->myFlag(), 11);
  // Read as a raw Value because the type matters: a later launch takes the mode from a stored
  // number 11, while the text "11" still brings up the cover (see the "stored text 11" row below).
  const Value stored = UserDefaults::standard().objectForKey("myFlag");
  EXPECT_TRUE(stored.isNumber());
  EXPECT_EQ(stored.intValue(), 11);
  EXPECT_EQ(app->coverView()->alpha(), 0) << "the cover stays, hidden";
  EXPECT_TRUE(app->coverView()->superview());
  EXPECT_TRUE(flagPageAsked());

  // One second is more than the half-second ripple, so the snapshot that follows shows the frame
  // at rest.
  driver().advance(1);
  EXPECT_FALSE(window->hasRunningAnimations()) << "the ripple is over";
  auto frame = driver().snapshot();
  frame->writePng(apptest::snapshotPath("tab-frame.png"));
  // The tab bar along the bottom carries the five titles.
  const double h = driver().window()->bounds().height();
  // The rect is in points and spans the bottom 49 of the window: with a height of 480 it starts at
  // y = 431. Pixels count as drawn when they differ from the rect's top-left one, so an evenly
  // coloured bar would give 0.
  EXPECT_GT(apptest::drawnPixels(*frame, {0, h - 49, 320, 49}), 200);
  // The title of the first tab's screen ("收藏") is drawn in its title bar.
  EXPECT_GT(apptest::drawnPixels(*frame, {100, 24, 120, 36}), 30);
}

TEST(Launch, RestrictedAnswerGivesThreeTabsAndStoresNothing) {
  apptest::resetWorld();
  // Must follow resetWorld(), which switches the restricted mode off.
  site().setRestrictedMode(true);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  EXPECT_EQ(apptest::tabTitles(*app), kRestrictedTitles);
  EXPECT_EQ(app->myFlag(), 10);
  // With nothing stored, the next launch has to ask the flag page again. The full mode differs: it
  // writes 11 and is not asked for again.
  EXPECT_TRUE(UserDefaults::standard().objectForKey("myFlag").isNil());
  // The screens left out of the bar exist all the same.
  EXPECT_TRUE(app->categoryListController());
  EXPECT_TRUE(app->searchViewController());
}

// Each row is a launch of its own. The stored numbers 11 and 10 decide the mode without a fetch;
// the text "11" and the number 12 do not, so the cover comes up and the page decides. In the last
// row the page answers restricted, which stores nothing, so the 12 stays.
TEST(Launch, FlagAnswersAndStoredModes) {
  struct Case {
    const char* name;
    Value stored;          // under "myFlag" before the launch
    const char* flagText;  // what the flag page says ("" = its default)
    bool noNetwork;
    bool expectCover;
    const char* expectTitles;
    Value expectStored;
  };
  const Case cases[] = {
      {"other text", Value(), "anything else", false, true, kFullTitles, Value(11)},
      {"no network", Value(), "", true, true, kFullTitles, Value(11)},
      {"stored 11", Value(11), "", false, false, kFullTitles, Value(11)},
      {"stored 10", Value(10), "", false, false, kRestrictedTitles, Value(10)},
      {"stored text 11", Value("11"), "", false, true, kFullTitles, Value(11)},
      {"stored 12", Value(12), "quilm_flag_Vandrel=no", false, true, kRestrictedTitles, Value(12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::resetWorld();
    auto& defaults = UserDefaults::standard();
    // A nil row writes nothing, so the key is really absent and not present with an empty value.
    if (!c.stored.isNil()) defaults.setObject("myFlag", c.stored);
    if (*c.flagText) site().setFlagText(c.flagText);
    // Set after resetWorld(), so that this stored value takes the place of the registered default.
    // Nothing is expected to listen on that port, so the fetch fails, and a failed fetch gives the
    // full mode.
    if (c.noNetwork) defaults.setString("blogFlagUrl", "http://127.0.0.1:1/blog/flag.html");
    auto app = apptest::makeDelegate();
    ui::Application::shared().launch();
    // Checked before the loop is pumped: launch() itself decides whether a cover is shown. For the
    // rows without one the frame already exists, so the pumpUntil() below has nothing to wait for.
    EXPECT_EQ(app->coverView() != nullptr, c.expectCover);
    if (!c.expectCover) {
      EXPECT_TRUE(app->appTabBarController()) << "a stored mode builds the frame at once";
    }
    ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
    EXPECT_EQ(apptest::tabTitles(*app), c.expectTitles);
    const Value stored = defaults.objectForKey("myFlag");
    if (c.expectStored.isString()) {
      EXPECT_EQ(stored.stringValue(), c.expectStored.stringValue());
    } else {
      EXPECT_EQ(stored.intValue(), c.expectStored.intValue());
    }
    if (!c.expectCover) {
      EXPECT_FALSE(flagPageAsked()) << "no fetch when the mode is stored";
    }
  }
}

TEST(Launch, LaunchStoresTheTimeAndTheAdUnit) {
  // The feed counts as read a moment ago, so becoming active asks nothing of
  // it and what the launch itself chose stays in place.
  auto feedJustRead = [] {
    UserDefaults::standard().setDouble("getAdmobIdLastTime", foundation::Date::now().secondsSince2001);
  };
  apptest::resetWorld();
  // resetWorld() forgets the settings, so the time is written after it and before the launch, in
  // both halves of the test.
  feedJustRead();
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  // This is the defaultAdUnitId that resetWorld() registers.
  EXPECT_EQ(app->admobID(), "a1test") << "the default identifier when none was read from the feed";
  EXPECT_GT(UserDefaults::standard().doubleForKey("refreshAdmobInterval"), 0);
  // The first delegate is still held by this test, but resetWorld() takes the outgoing shared
  // delegate off the notifications and cancels its pending performs, so it does not act during the
  // second launch.
  apptest::resetWorld();
  feedJustRead();
  UserDefaults::standard().setString("admobId_k", "a1fromfeed");
  auto again = apptest::makeDelegate();
  ui::Application::shared().launch();
  EXPECT_EQ(again->admobID(), "a1fromfeed");
}

// The stored settings as loadSet() reads them: one row per stored value.
TEST(Settings, StoredValuesAndWhatTheyGive) {
  // Names the getter a row is checked with; the switch below picks the comparison by it.
  enum class Field { Host, Order, Zoom, Lock, Background };
  struct Case {
    const char* key;
    Value stored;  // nil: nothing stored
    Field field;
    double expect;  // host index (-1: any random host), order, zoom, lock (0/1), picture number
  };
  const Case cases[] = {
      {"zhandianflag", Value("1"), Field::Host, 1},
      {"zhandianflag", Value("2"), Field::Host, 2},
      {"zhandianflag", Value("3"), Field::Host, -1},
      {"zhandianflag", Value("-1"), Field::Host, -1},
      {"zhandianflag", Value(), Field::Host, -1},
      {"readOrderFlag", Value("1"), Field::Order, 1},
      {"readOrderFlag", Value("2"), Field::Order, 0},
      {"readOrderFlag", Value(), Field::Order, 0},
      {"zoomDouble", Value("1.1"), Field::Zoom, static_cast<double>(1.1f)},
      {"zoomDouble", Value("5.0"), Field::Zoom, 5.0},
      {"zoomDouble", Value("2.5"), Field::Zoom, 2.5},
      {"zoomDouble", Value("1.0"), Field::Zoom, static_cast<double>(1.9f)},
      {"zoomDouble", Value("5.1"), Field::Zoom, static_cast<double>(1.9f)},
      {"zoomDouble", Value("zoom"), Field::Zoom, static_cast<double>(1.9f)},
      {"zoomDouble", Value(), Field::Zoom, static_cast<double>(1.9f)},
      {"lockOrientationOrNot", Value("1"), Field::Lock, 1},
      {"lockOrientationOrNot", Value("0"), Field::Lock, 0},
      {"lockOrientationOrNot", Value(), Field::Lock, 0},
      {"backgroundImgTag", Value(0), Field::Background, 1},
      {"backgroundImgTag", Value(16), Field::Background, 17},
      {"backgroundImgTag", Value(17), Field::Background, 12},
      {"backgroundImgTag", Value(-1), Field::Background, 12},
      {"backgroundImgTag", Value(), Field::Background, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
    apptest::resetWorld();
    auto& defaults = UserDefaults::standard();
    if (!c.stored.isNil()) defaults.setObject(c.key, c.stored);
    auto app = apptest::makeDelegate();
    // Called without a launch, so no flag page or tab frame is involved and the result comes from
    // the settings alone.
    app->loadSet();
    switch (c.field) {
      case Field::Host: {
        const int index = app->webIndex();
        if (c.expect >= 0) {
          EXPECT_EQ(index, static_cast<int>(c.expect));
        }
        // These two stop the test before at(index) could throw. They also serve the -1 rows, where
        // the host is random: any index from 0 to 2 will do, but the address must belong to it.
        ASSERT_GE(index, 0);
        ASSERT_LE(index, 2);
        EXPECT_EQ(app->webOfDownload(), site().imageHosts().at(index));
        // A refused host index is left in the store as it was.
        EXPECT_EQ(defaults.objectForKey(c.key), c.stored);
        break;
      }
      case Field::Order:
        EXPECT_EQ(app->orderIndex(), static_cast<int>(c.expect));
        break;
      case Field::Zoom:
        // Zooms from 1.1 to 5.0 are kept, both ends included; 1.0, 5.1, text and nothing give 1.9.
        // The expected value is narrowed to float because 1.1 as a double does not equal 1.1f.
        EXPECT_EQ(app->zoomDouble(), static_cast<float>(c.expect));
        break;
      case Field::Lock:
        EXPECT_EQ(app->lockOrientation(), c.expect == 1);
        // The lock is written at every launch.
        EXPECT_EQ(defaults.stringForKey(c.key), c.expect == 1 ? "1" : "0");
        break;
      // The stored tag counts from 0 and the pictures from 1, so tag 0 gives bg_1 and tag 16 gives
      // bg_17. Tags 17 and -1, or none, fall back to bg_12.
      case Field::Background: {
        auto expected = ui::Image::imageNamed("bg_" + std::to_string(static_cast<int>(c.expect)) + ".png");
        ASSERT_TRUE(expected);
        ASSERT_TRUE(app->backgroundImg());
        EXPECT_EQ(app->backgroundImg()->pixelAt(0, 0), expected->pixelAt(0, 0));
        EXPECT_EQ(app->backgroundImg()->pixelAt(700, 1000), expected->pixelAt(700, 1000));
        EXPECT_EQ(defaults.objectForKey(c.key), c.stored) << "not written here";
        break;
      }
    }
  }
}

TEST(Settings, ImageHostIndexOutsideTheTableChangesNothing) {
  apptest::resetWorld();
  auto app = apptest::makeDelegate();
  app->setDownloadWebWithIndex(2);
  const std::string third = site().imageHosts().at(2);
  EXPECT_EQ(app->webOfDownload(), third);
  // The two values just outside the table of three hosts. Starting from index 2 shows that -1
  // neither falls back to the first host nor picks another.
  for (int bad : {3, -1}) {
    app->setDownloadWebWithIndex(bad);
    EXPECT_EQ(app->webIndex(), 2);
    EXPECT_EQ(app->webOfDownload(), third);
  }
}

TEST(Settings, EveryPictureTheScreensNameExists) {
  const char* names[] = {"dhl_bj.png", "dhl_bj@2x.png", "but_back_ys.png", "but_back_jj.png", "but_dhl_ys.png",
                         "but_dhl_jj.png", "check_no.png", "check_yes.png", "collection.png", "detail_btn_ys.png",
                         "detail_btn_jj.png", "downloading.png", "lockScreen.png", "unlockScreen.png",
                         "my_down_triangle_black.png", "my_page_point_black.png", "next.png", "next_jj.png",
                         "prev.png", "prev_jj.png", "page_point_brown.png", "puicon.png", "puicon_1.png",
                         "refresh@2x.png", "setbackground2@2x.png", "stopDownload_ys.png", "stopDownload_jj.png",
                         "tooLarge.png", "ztlicon_download.png", "ztlicon_category.png", "ztlicon_search.png",
                         "ztlicon_set.png", "bookStoreRank.png"};
  // EXPECT and not ASSERT, so one run reports all the missing pictures.
  for (const char* name : names) EXPECT_TRUE(ui::Image::imageNamed(name)) << name;
  for (int i = 1; i <= 17; ++i) EXPECT_TRUE(ui::Image::imageNamed("bg_" + std::to_string(i) + ".png")) << i;
}

TEST(Launch, CoverGeometryPerDevice) {
  struct Case {
    ui::DeviceKind kind;
    ui::Rect frame;
    double labelGap;
  };
  const Case cases[] = {{ui::DeviceKind::Phone, {0, 20, 320, 460}, 10}, {ui::DeviceKind::Pad, {0, 20, 768, 1004}, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    apptest::resetWorld();
    // Set after resetWorld(), which resets the device, and before the launch that lays out the
    // cover.
    ui::Device::current().setKind(c.kind);
    auto app = apptest::makeDelegate();
    ui::Application::shared().launch();
    auto cover = app->coverView();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->frame(), c.frame);
    EXPECT_EQ(cover->backgroundColor(), ui::Color::rgb255(64, 66, 75));
    const double w = c.frame.width(), h = c.frame.height();
    // On the phone, 320 x 460, the spinner lies at x = 300 / 2 - 30 = 120 and y = 440 / 2 = 220;
    // on the pad, 768 x 1004, at 344 and 492.
    EXPECT_EQ(cover->activity()->frame(), (ui::Rect{(w - 20) / 2 - 30, (h - 20) / 2, 20, 20}));
    EXPECT_TRUE(cover->activity()->isAnimating());
    // The label runs from the gap to the cover's right edge: on the phone x = 140 + 10 = 150 and
    // width 170, on the pad x = 364 + 20 = 384 and width 384.
    const double x = cover->activity()->frame().maxX() + c.labelGap;
    EXPECT_EQ(cover->label()->frame(), (ui::Rect{x, (h - 20) / 2, w - x, 20}));
    EXPECT_EQ(cover->label()->text(), "载入中...");
    EXPECT_EQ(g_iPad, c.kind == ui::DeviceKind::Pad);
    // Lets this launch finish, flag reply included, before the next row changes the device.
    ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  }
  // The last row leaves the shared device a pad, so it is set back for the tests that follow.
  ui::Device::current().setKind(ui::DeviceKind::Phone);
}
