// The prompt offered at a launch in a stored mode to reopen the comic read
// last, and the once-per-installation notice of the sibling edition that
// answering it brings.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Base/ABC.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Detail/DetailViewController.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Shell/StorePage.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Tests/App/AppTestSupport.h"
#include "Tests/Support/TempFolders.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using foundation::UserDefaults;
using foundation::Value;

namespace {

Value fullRecord() {
  return Value::dict({{"theUrl", "manhua/1003/"}, {"label", "海贼"}, {"imgUrl", "pic/1003.jpg"}});
}

// A launch in the full mode with what the store holds; the feed was read a
// moment ago, so the launch asks the network for nothing but what the
// prompt brings.
std::shared_ptr<AppDelegate> launchWith(const Value& record, const Value& storedInfo = {}) {
  apptest::resetWorld();
  auto& defaults = UserDefaults::standard();
  defaults.setInteger("myFlag", 11);
  defaults.setDouble("getAdmobIdLastTime", foundation::Date::now().secondsSince2001);
  defaults.setString("storeHost", "http://127.0.0.1:9");
  if (!record.isNil()) defaults.setObject("currentReadDetailUrl", record);
  if (!storedInfo.isNil()) defaults.setObject("myInfo", storedInfo);
  auto app = apptest::makeDelegate();
  ui::Application::shared().launch();
  driver().flush();
  return app;
}

bool infoPageAsked() {
  for (auto& r : site().requests())
    if (r.path == "/blog/info.html") return true;
  return false;
}

std::shared_ptr<ui::AlertView> alertWithTag(int tag) {
  auto alert = ui::AlertView::visibleAlert();
  return alert && alert->tag() == tag ? alert : nullptr;
}

// Real time for the worker threads, a few virtual seconds for the clock.
void settle() { pumpUntil([] { return false; }, 1.0); }

}  // namespace

TEST(ContinueRead, PromptNamesTheLastComicOnlyForACompleteRecord) {
  struct Case {
    const char* name;
    Value record;
    bool prompts;
  };
  const Case cases[] = {
      {"full record", fullRecord(), true},
      {"no cover", Value::dict({{"theUrl", "manhua/1003/"}, {"label", "海贼"}}), true},
      {"no title", Value::dict({{"theUrl", "manhua/1003/"}}), false},
      {"no book", Value::dict({{"label", "海贼"}}), false},
      {"not a record", Value("manhua/1003/"), false},
      {"nothing stored", Value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchWith(c.record);
    EXPECT_FALSE(ui::AlertView::visibleAlert()) << "the prompt waits a tenth of a second";
    driver().advance(0.1);
    auto alert = alertWithTag(AppDelegate::kContinueReadAlertTag);
    if (!c.prompts) {
      EXPECT_FALSE(ui::AlertView::visibleAlert());
      EXPECT_TRUE(app->lastReadInfo().isNil());
      settle();
      EXPECT_FALSE(infoPageAsked()) << "without a prompt the info step does not run";
      continue;
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "是否继续阅读《海贼》？");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "否");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "是");
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(app->lastReadInfo(), c.record);
  }
}

TEST(ContinueRead, NoKeepsTheTabsAndFetchesTheNoticeOnce) {
  auto app = launchWith(fullRecord());
  driver().advance(0.1);
  auto prompt = alertWithTag(AppDelegate::kContinueReadAlertTag);
  ASSERT_TRUE(prompt);
  prompt->pressButtonAtIndex(0);
  EXPECT_FALSE(app->detailViewController());
  auto nav = app->collectionViewController()->navigationController();
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  ASSERT_TRUE(pumpUntil([] { return alertWithTag(AppDelegate::kSiblingEditionAlertTag) != nullptr; }));
  auto notice = alertWithTag(AppDelegate::kSiblingEditionAlertTag);
  EXPECT_EQ(notice->title(), "温馨提示");
  EXPECT_EQ(notice->message(),
            "该程序绿色版已经上线，名字更改为<Folimo>，欢迎下载。如果以后想购买，可以在<设置更多>界面的更多给力程序中找到，"
            "然后点击直接进入商店下载！");
  ASSERT_EQ(notice->numberOfButtons(), 1);
  EXPECT_EQ(notice->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(app->myInfo(), site().infoText());
  EXPECT_EQ(UserDefaults::standard().stringForKey("myInfo"), site().infoText());

  // "确定" opens the store page of the number, through the desktop's opener
  // (here a script that writes down what it was given).
  const std::string dir = testsupport::makeTempDir("opener");
  const std::string script = dir + "/opener.sh", out = dir + "/url.txt";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
  }
  chmod(script.c_str(), 0755);
  ui::Application::shared().setURLOpenerProgram(script);
  notice->pressButtonAtIndex(0);
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return std::filesystem::exists(out); }, 10));
  std::ifstream in(out);
  std::string opened;
  std::getline(in, opened);
  EXPECT_EQ(opened, "http://127.0.0.1:9/cn/app/id" + site().infoText() + "?l=en&mt=8");
  EXPECT_FALSE(ui::AlertView::visibleAlert()) << "the notice leads to nothing else";

  // The next launch takes the number from the store: no fetch, no notice.
  site().clearLog();
  app = launchWith(fullRecord(), UserDefaults::standard().objectForKey("myInfo"));
  driver().advance(0.1);
  ASSERT_TRUE(alertWithTag(AppDelegate::kContinueReadAlertTag));
  alertWithTag(AppDelegate::kContinueReadAlertTag)->pressButtonAtIndex(0);
  settle();
  EXPECT_FALSE(infoPageAsked());
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  EXPECT_EQ(app->myInfo(), site().infoText());
}

TEST(ContinueRead, StoredNumberIsTakenWithoutAsking) {
  auto app = launchWith(fullRecord(), Value("123456789"));
  driver().advance(0.1);
  ASSERT_TRUE(alertWithTag(AppDelegate::kContinueReadAlertTag));
  alertWithTag(AppDelegate::kContinueReadAlertTag)->pressButtonAtIndex(0);
  EXPECT_EQ(app->myInfo(), "123456789");
  settle();
  EXPECT_FALSE(infoPageAsked());
  EXPECT_FALSE(ui::AlertView::visibleAlert());
}

TEST(ContinueRead, InfoPageWithoutANumberShowsAndStoresNothing) {
  struct Case {
    const char* name;
    const char* pageText;  // nullptr: the page is missing
  };
  const Case cases[] = {{"empty keyword area", ""}, {"page missing", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = launchWith(fullRecord());
    if (c.pageText) {
      site().setInfoText(c.pageText);
    } else {
      demosite::Fault missing;
      missing.status = 404;
      site().setFault("blog/info.html", missing);
    }
    driver().advance(0.1);
    ASSERT_TRUE(alertWithTag(AppDelegate::kContinueReadAlertTag));
    alertWithTag(AppDelegate::kContinueReadAlertTag)->pressButtonAtIndex(0);
    ASSERT_TRUE(pumpUntil(infoPageAsked));
    settle();
    EXPECT_FALSE(alertWithTag(AppDelegate::kSiblingEditionAlertTag));
    EXPECT_TRUE(UserDefaults::standard().objectForKey("myInfo").isNil());
    EXPECT_EQ(app->myInfo(), "");
    site().setInfoText("200000002");
    site().clearFaults();

    // The next launch's answer asks again.
    site().clearLog();
    app = launchWith(fullRecord());
    driver().advance(0.1);
    ASSERT_TRUE(alertWithTag(AppDelegate::kContinueReadAlertTag));
    alertWithTag(AppDelegate::kContinueReadAlertTag)->pressButtonAtIndex(1);
    ASSERT_TRUE(pumpUntil([] { return alertWithTag(AppDelegate::kSiblingEditionAlertTag) != nullptr; }));
    EXPECT_EQ(app->myInfo(), "200000002");
  }
}

TEST(ContinueRead, YesOpensTheComicOnTheCollectionTabWithoutAnimation) {
  // The comic was read before: its detail is cached, one chapter's image
  // list is kept and the last position is chapter 2 (from the top), page 3.
  apptest::resetWorld();
  const auto& comic = site().catalog().comics.at(2);
  const auto& chapter = comic.chapters.at(2);
  foundation::Array names, paths;
  for (const auto& c : comic.chapters) {
    names.push_back(Value(c.title));
    paths.push_back(Value(c.path));
  }
  const Value detailRecord = Value::dict({{"DetailName", Value::array({Value(comic.title)})},
                                          {"DetailChapterName", Value(names)},
                                          {"DetailComicImgHtml", Value(paths)}});
  auto store = FileManager::sharedFileManager();
  store->saveInFileWithDetailData(detailRecord, comic.detailPath);
  store->saveInFileWithImgUrls(chapter.imagePaths(), comic.detailPath, chapter.title);
  store->addLastReadImgIndex(3, chapter.title, comic.detailPath);
  const Value record = Value::dict({{"theUrl", comic.detailPath}, {"label", comic.title}, {"imgUrl", comic.coverPath}});
  foundation::UserDefaults::standard().setObject("currentReadDetailUrl", record);
  auto app = apptest::makeDelegate();
  UserDefaults::standard().setInteger("myFlag", 11);
  UserDefaults::standard().setDouble("getAdmobIdLastTime", foundation::Date::now().secondsSince2001);
  UserDefaults::standard().setString("myInfo", "1");
  ui::Application::shared().launch();
  driver().flush();
  driver().advance(0.1);
  auto prompt = alertWithTag(AppDelegate::kContinueReadAlertTag);
  ASSERT_TRUE(prompt);
  prompt->pressButtonAtIndex(1);

  auto nav = app->collectionViewController()->navigationController();
  ASSERT_TRUE(nav);
  // The detail screen, with the reader it opened on top.
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  auto detail = std::dynamic_pointer_cast<DetailViewController>(nav->viewControllers()[1]);
  ASSERT_TRUE(detail);
  EXPECT_EQ(app->detailViewController(), std::static_pointer_cast<ui::ViewController>(detail));
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  EXPECT_EQ(detail->theUrl(), comic.detailPath);
  EXPECT_EQ(detail->imgUrl(), comic.coverPath);
  EXPECT_EQ(detail->delegate().lock(), std::static_pointer_cast<DetailViewControllerDelegate>(app));
  EXPECT_EQ(app->myInfo(), "1");
  // No slide: the screen is in the window at once.
  driver().flush();
  EXPECT_TRUE(detail->view()->window());

  // And it goes on to the last-read chapter and page.
  auto reader = std::dynamic_pointer_cast<ContentViewController>(app->contentViewController());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->chapterIndex(), 2);
  EXPECT_EQ(reader->chapterName(), chapter.title);
  EXPECT_EQ(reader->currentPage(), 3);
  EXPECT_EQ(nav->topViewController(), std::static_pointer_cast<ui::ViewController>(reader));
  driver().advance(1);

  // Leaving the application with the reader open hides its bars.
  ASSERT_TRUE(reader->headerView());
  reader->headerView()->setFrame({0, 0, 320, 44});
  ui::Application::shared().setStatusBarHidden(false);
  ui::Application::shared().enterBackground();
  EXPECT_LT(reader->headerView()->frame().minY(), 0);
  EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
  ui::Application::shared().enterForeground();
  driver().advance(1);

  // Going back clears the registry entry.
  app->detailViewControllerDidEnterBackButton();
  EXPECT_FALSE(app->detailViewController());
}

// The notice and the category tab's purchase button open the page that one
// helper builds; the number of a remote page stays one path segment.
TEST(StorePage, SiblingEditionNumberStaysOnePathSegment) {
  apptest::resetWorld();
  UserDefaults::standard().setString("storeHost", "http://127.0.0.1:9");
  const std::pair<const char*, const char*> cases[] = {
      {"200000002", "http://127.0.0.1:9/cn/app/id200000002?l=en&mt=8"},
      {"1/../../x?y=1#z", "http://127.0.0.1:9/cn/app/id1%2F..%2F..%2Fx%3Fy%3D1%23z?l=en&mt=8"},
      {" 12&mt=1", "http://127.0.0.1:9/cn/app/id%2012%26mt%3D1?l=en&mt=8"},
      {"", "http://127.0.0.1:9/cn/app/id?l=en&mt=8"},
  };
  for (const auto& [number, address] : cases) EXPECT_EQ(siblingEditionStoreAddress(number), address) << number;
}
