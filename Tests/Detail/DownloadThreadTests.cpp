// The download button and its threads against the demo site: image lists
// read from chapter pages, stored lists queued without a request, retries of
// a page that gives no list, the automatic collection, stop and delete.

#include <gtest/gtest.h>

#include "Base/MyAlertView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/ActionSheet.h"
#include "Platform/UIKit/AlertView.h"
#include "Src/Detail/ChapterScript.h"
#include "Src/Detail/DownloadFromServer.h"
#include "Src/Site/FileManager.h"
#include "Tests/Detail/DetailTestSupport.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using detailtest::Opened;
using foundation::Value;

namespace {

// Counts since the last clearLog. Logged paths begin with a slash and catalogue paths do not, so
// one is added before comparing.
int requestsFor(const std::string& path) {
  int n = 0;
  for (auto& r : site().requests())
    if (r.path == "/" + path) ++n;
  return n;
}

// A box without a label is passed over; text must match exactly.
bool showsBox(const Opened& o, const std::string& text) {
  int n = 0;
  for (auto& b : o.screen->view()->subviewsOfKind<MyAlertView>())
    if (b->label() && b->label()->text() == text) ++n;
  return n > 0;
}

int countBoxes(const Opened& o, const std::string& text) {
  int n = 0;
  for (auto& b : o.screen->view()->subviewsOfKind<MyAlertView>())
    if (b->label() && b->label()->text() == text) ++n;
  return n;
}

// Sends the check button's action for each chapter, in the order given. The action toggles, so
// naming a ticked chapter unticks it.
void select(const Opened& o, std::initializer_list<int> chapters) {
  for (int i : chapters) {
    // Chapter i sits in row i + 1, so chapter 0 is row 1. The row is scrolled into view before its
    // cell is asked for.
    o.screen->chapterTabView()->scrollToRowAtIndexPath({0, i + 1}, ui::TableViewScrollPosition::Middle,
                                                       ui::Animated::No);
    auto cell = o.screen->chapterTabView()->cellForRowAtIndexPath({0, i + 1});
    ASSERT_TRUE(cell);
    std::shared_ptr<ui::Button> check;
    // The loop keeps the last button found in the cell, which is the one passed on as the check
    // button.
    for (auto& b : cell->subviewsOfKind<ui::Button>()) check = b;
    ASSERT_TRUE(check);
    o.screen->touchCheckBtn(check);
  }
}

// Anything but an array gives an empty vector, so a chapter with no stored list and one with an
// empty list look the same to callers.
std::vector<std::string> storedList(const std::string& book, const std::string& title) {
  std::vector<std::string> out;
  const Value v = FileManager::sharedFileManager()->getImgUrlsFromeFileWithBook(book, title);
  if (v.isArray())
    for (auto& e : v.array()) out.push_back(e.stringValue());
  return out;
}

// Opens the comic and waits for its record before the test body runs, then clears the shared
// download state when the test ends, also after a failed ASSERT.
struct DownloadFixture {
  Opened o;
  explicit DownloadFixture(const demosite::Comic& comic) {
    o = detailtest::open(comic);
    EXPECT_TRUE(detailtest::waitForDetail(o));
    driver().flush();
  }
  ~DownloadFixture() {
    // The threads must end first: one still running could queue more images after the queue has
    // been stopped and reset.
    EXPECT_TRUE(detailtest::waitForDownloadThreads());
    auto queue = DownloadFromServer::sharedDownloadFromServer();
    queue->stopAllDownload();
    // The queue is a singleton shared between tests, so it gets time to drain before the reset.
    // The result is ignored: the reset follows either way.
    pumpUntil([&] { return queue->imgDatas().isNil() || queue->imgDatas().array().empty(); }, 20);
    queue->resetForTesting();
    ui::AlertView::dismissAllForTesting();
  }
};

}  // namespace

// The first quoted string is split at the bars and the second is put before each name. Exactly
// four quotes are needed; any other count shown gives no list. "a.jpg|" splits into "a.jpg" and an
// empty name, so with "p/" the second entry is just "p/".
TEST(ChapterScript, ImageListFromTheFirstHeadScript) {
  struct Case {
    const char* script;
    std::optional<std::vector<std::string>> list;
  } cases[] = {
      {R"(var a="001.jpg|002.jpg|003.jpg";var p="imgs/7/1/";)",
       std::vector<std::string>{"imgs/7/1/001.jpg", "imgs/7/1/002.jpg", "imgs/7/1/003.jpg"}},
      {R"(x="a.jpg|";y="p/";)", std::vector<std::string>{"p/a.jpg", "p/"}},  // a trailing bar counts
      {R"(x="a.jpg";y="p/;)", std::nullopt},                                  // three quotes
      {R"(x="a.jpg";y="p/";z=")", std::nullopt},                              // five quotes
      {"", std::nullopt},
  };
  for (auto& c : cases) {
    // Names the script in the failure message, since the cases share one expectation.
    SCOPED_TRACE(c.script);
    EXPECT_EQ(imageListFromScript(c.script), c.list);
  }
}

TEST(DownloadButton, EmptySelectionOnlySaysSo) {
  DownloadFixture f(detailtest::freshComic());
  driver().tapView(f.o.screen->downloadBtn());
  EXPECT_TRUE(showsBox(f.o, "没有选中下载项噢!"));
  // Without a selection the press must start no thread and leave the comic out of the collection.
  EXPECT_EQ(DetailViewController::runningDownloadThreads(), 0);
  EXPECT_FALSE(FileManager::sharedFileManager()->isCollectionedBook(f.o.comic->detailPath));
}

TEST(DownloadButton, ChaptersAreReadQueuedAndDownloaded) {
  DownloadFixture f(detailtest::freshComic());
  const auto& comic = *f.o.comic;
  const std::string book = comic.detailPath;
  // Ticked in reverse, so the test does not depend on the chapters being chosen in list order.
  select(f.o, {1, 0});
  driver().tapView(f.o.screen->downloadBtn());
  EXPECT_TRUE(showsBox(f.o, "为了方便管理，该漫画已自动加入了收藏夹!"));
  EXPECT_TRUE(FileManager::sharedFileManager()->isCollectionedBook(book)) << "added with hit NO";

  for (int i : {1, 0}) {
    const auto& ch = comic.chapters[static_cast<std::size_t>(i)];
    // The lists are written by a background thread, so the test polls for each one before
    // comparing it with the catalogue.
    ASSERT_TRUE(pumpUntil([&] { return !storedList(book, ch.title).empty(); }, 30)) << ch.title;
    EXPECT_EQ(storedList(book, ch.title), ch.imagePaths());
  }
  // Every image arrives; the rows end complete.
  ASSERT_TRUE(pumpUntil([&] {
    // Both chapters must be complete at the same moment for the wait to end; the first incomplete
    // one answers false and pumping goes on.
    for (int i : {0, 1})
      if (!f.o.screen->isDownloadedChapter(comic.chapters[static_cast<std::size_t>(i)].title)) return false;
    return true;
  }, 120));
  EXPECT_EQ(f.o.screen->getAllImgCountOfChapter(comic.chapters[0].title),
            static_cast<int>(comic.chapters[0].imageNames.size()));
  // One request per selected page shows that the list was read once and the images were then
  // fetched from the stored list.
  EXPECT_EQ(requestsFor(comic.chapters[0].path), 1);
  EXPECT_EQ(requestsFor(comic.chapters[1].path), 1);
  EXPECT_EQ(requestsFor(comic.chapters[2].path), 0) << "not selected";
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  EXPECT_TRUE(f.o.screen->chapterDicOfGetedUrl().empty()) << "each thread forgets its id at the end";
  EXPECT_FALSE(f.o.app->getFirstWaitingIndexOfBook(book));

  // Downloading them again: complete chapters are skipped, nothing is asked.
  site().clearLog();
  ui::AlertView::dismissAllForTesting();  // the one-time guide about download sites
  // The two ticks still stand from the first press, so this one asks for the same chapters without
  // selecting again.
  driver().tapView(f.o.screen->downloadBtn());
  EXPECT_TRUE(showsBox(f.o, "wifi时支持后台下载*以防万一后台下载请关闭蜂窝3g")) << "already collected";
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  EXPECT_EQ(requestsFor(comic.chapters[0].path) + requestsFor(comic.chapters[1].path), 0);
}

TEST(DownloadButton, StoredListIsQueuedWithoutAPageRequest) {
  DownloadFixture f(detailtest::freshComic());
  const auto& ch = f.o.comic->chapters[2];
  const std::string book = f.o.comic->detailPath;
  // List and total count are both stored beforehand, the state a chapter has once its page has
  // been read but no image has arrived.
  FileManager::sharedFileManager()->saveInFileWithImgUrls(ch.imagePaths(), book, ch.title);
  FileManager::sharedFileManager()->saveInFileWithAllCount(static_cast<long long>(ch.imageNames.size()), book, ch.title);
  // Cleared after the screen has opened, so only requests caused by the download are counted.
  site().clearLog();
  select(f.o, {2});
  f.o.screen->touchDownloadBtn();
  ASSERT_TRUE(pumpUntil([&] { return f.o.screen->isDownloadedChapter(ch.title); }, 60));
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  // The chapter completes although its page was never requested, so the images can only have come
  // from the stored list.
  EXPECT_EQ(requestsFor(ch.path), 0);
}

TEST(DownloadButton, APageWithoutAListIsAskedSevenTimesThenGivenUp) {
  DownloadFixture f(detailtest::freshComic());
  const auto& ch = f.o.comic->chapters[0];
  // Three quotes make imageListFromScript return no list, so the page arrives normally but is
  // useless to the thread.
  demosite::Fault bad;  // a head script with three quotes
  bad.body = "<html><head><script>var a=\"001.jpg|002.jpg\";var b=\"imgs/;</script></head><body></body></html>";
  site().setFault(ch.path, bad);
  site().clearLog();
  select(f.o, {0});
  f.o.screen->touchDownloadBtn();
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  // The thread ends by itself after the seventh request, leaving neither a stored list nor a
  // waiting chapter behind.
  EXPECT_EQ(requestsFor(ch.path), 7);
  EXPECT_TRUE(storedList(f.o.comic->detailPath, ch.title).empty());
  EXPECT_FALSE(f.o.app->isWaitDownloadChapter(ch.title, f.o.comic->detailPath));
  site().clearFaults();
}

TEST(DownloadButton, TwoPressesShareTheWaitingIndexes) {
  DownloadFixture f(detailtest::freshComic());
  const auto& comic = *f.o.comic;
  select(f.o, {0, 1});
  f.o.screen->touchDownloadBtn();
  f.o.screen->touchDownloadBtn();
  // How far the two threads have got is open here, so only a lower bound is checked; the exact
  // value is compared once both have ended.
  EXPECT_EQ(f.o.screen->processId() >= 0, true);
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  EXPECT_EQ(f.o.screen->processId(), 2) << "each thread took its own id";
  for (int i : {0, 1}) {
    const auto& ch = comic.chapters[static_cast<std::size_t>(i)];
    EXPECT_EQ(storedList(comic.detailPath, ch.title), ch.imagePaths());
    // Both threads may reach the same chapter before its list is stored, so two requests are
    // allowed, though one is enough.
    EXPECT_LE(requestsFor(ch.path), 2) << "at most once per thread";
  }
}

TEST(StopAndDelete, DeleteKeepsChaptersThatAreQueued) {
  DownloadFixture f(detailtest::freshComic());
  const auto& comic = *f.o.comic;
  const std::string book = comic.detailPath;
  auto fm = FileManager::sharedFileManager();
  // Gives three chapters a stored list, a total count and a downloaded index, so deletion has
  // something to remove without any real download.
  for (int i = 0; i < 3; ++i) {
    const auto& ch = comic.chapters[static_cast<std::size_t>(i)];
    fm->saveInFileWithImgUrls(ch.imagePaths(), book, ch.title);
    fm->saveInFileWithAllCount(static_cast<long long>(ch.imageNames.size()), book, ch.title);
    fm->saveInFileWithDownloadedIndex(0, book, ch.title);
  }
  // Only the middle chapter is marked as waiting, which lets one deletion show both outcomes: 0
  // and 2 go, 1 stays.
  f.o.app->addWaitDownloadChapter(comic.chapters[1].title, book);

  // Pressed before anything is ticked: this gives only the message, and the alert is asked for
  // later.
  f.o.screen->touchDeleteBtn();
  EXPECT_TRUE(showsBox(f.o, "没有选中删除项噢!"));
  select(f.o, {0, 1, 2});
  f.o.screen->touchDeleteBtn();
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "温馨提示");
  ASSERT_EQ(alert->numberOfButtons(), 2);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "否");
  // Button 0 is the refusal, so index 1 confirms and runs the deletion.
  alert->pressButtonAtIndex(1);
  // One queued chapter among three must give exactly one box, so the boxes are counted rather than
  // merely looked for.
  EXPECT_EQ(countBoxes(f.o, "正在下载的文件没有删除哦!"), 1);
  EXPECT_TRUE(storedList(book, comic.chapters[0].title).empty());
  EXPECT_FALSE(storedList(book, comic.chapters[1].title).empty()) << "queued: kept";
  EXPECT_TRUE(storedList(book, comic.chapters[2].title).empty());
  EXPECT_EQ(f.o.screen->selectIndexArray().size(), 3u) << "the selection stays";
  // The waiting chapter was added by hand with no thread behind it, so the test takes it off
  // itself.
  f.o.app->removeAllWaitDownload();
}

TEST(StopAndDelete, StopSelectedOnlyDropsWaitingIndexesWhenNothingIsQueued) {
  DownloadFixture f(detailtest::freshComic());
  const std::string book = f.o.comic->detailPath;
  // The indexes are added directly and no download is started, so only the stop menu can remove
  // them.
  f.o.app->addWaitingIndexs({0, 1}, book);
  f.o.screen->toucDownloadCancelBtn();
  auto sheet = ui::ActionSheet::visibleSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), "停止下载模式选择");
  ASSERT_EQ(sheet->numberOfButtons(), 4);
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "关闭");
  // Looks the button up by title, so the test does not depend on button order. ASSERT_TRUE needs a
  // function returning void, which is why the early return may only pass on a void call.
  auto press = [&](const std::string& title) {
    auto s = ui::ActionSheet::visibleSheet();
    ASSERT_TRUE(s);
    for (int i = 0; i < s->numberOfButtons(); ++i)
      if (s->buttonTitleAtIndex(i) == title) return s->pressButtonAtIndex(i);
    // Reached only when no button has the title, so a renamed button fails the test instead of
    // being ignored.
    ADD_FAILURE() << title;
  };
  press("停止选中项");
  EXPECT_TRUE(showsBox(f.o, "没有选中项!"));
  // With nothing ticked the choice must leave the waiting indexes alone, so the first one is still
  // found.
  EXPECT_TRUE(f.o.app->getFirstWaitingIndexOfBook(book));

  // The ticks are made in the opposite order to the waiting indexes; both must be dropped all the
  // same.
  select(f.o, {1, 0});
  f.o.screen->toucDownloadCancelBtn();
  press("停止选中项");
  EXPECT_FALSE(f.o.app->getFirstWaitingIndexOfBook(book));

  f.o.app->addWaitingIndexs({2}, book);
  // The second path serves only as a key for another comic's waiting list; no screen is opened for
  // it.
  f.o.app->addWaitingIndexs({0}, "manhua/other/");
  f.o.screen->toucDownloadCancelBtn();
  press("停止所有");
  EXPECT_FALSE(f.o.app->getFirstWaitingIndexOfBook(book));
  EXPECT_FALSE(f.o.app->getFirstWaitingIndexOfBook("manhua/other/")) << "every comic";
}

namespace {

// Presses the stop menu's button with title as a finger would.
void tapStopMenu(const Opened& o, const std::string& title) {
  // Goes through real touches, with time after each for the sheet to appear or leave, so it also
  // covers the path from button to menu that a direct call would skip.
  driver().tapView(o.screen->downloadcancelBtn());
  driver().advance(0.3);
  ASSERT_TRUE(ui::ActionSheet::visibleSheet());
  auto button = driver().findViewWithText(title);
  ASSERT_TRUE(button) << title;
  driver().tapView(button);
  driver().advance(0.3);
}

// How far the middle of a chapter row stands from the middle of the list.
double offMiddle(const Opened& o, int chapter) {
  // Offset plus half the height is the content position at the middle of the visible part. With
  // offset 860, height 400 and a row centred at 1060, the result is 1060 - (860 + 200) = 0. A
  // positive result means the row stands below the middle.
  auto table = o.screen->chapterTabView();
  const ui::Rect row = table->rectForRowAtIndexPath({0, chapter + 1});
  return row.midY() - (table->contentOffset().y + table->bounds().height() / 2);
}

}  // namespace

TEST(StopAndDelete, StopThisComicEndsItsDownloadsAndKeepsTheOthersWaiting) {
  DownloadFixture f(detailtest::freshComic());
  const auto& comic = *f.o.comic;
  const std::string book = comic.detailPath;
  // Its pictures are held at the site, so the stop meets them under way.
  demosite::Fault held;
  held.held = true;
  // The star makes the fault cover each path beginning with the chapter's image prefix; the
  // chapter page itself stays reachable, so the list can still be read.
  site().setFault(comic.chapters[0].imagePrefix + "*", held);
  site().setFault(comic.chapters[1].imagePrefix + "*", held);
  // A waiting index of another comic, there to show that the stop is limited to this one.
  f.o.app->addWaitingIndexs({3}, "manhua/other/");
  select(f.o, {0, 1});
  driver().tapView(f.o.screen->downloadBtn());
  // Removes any alert raised by the press, so the coming tap on the stop button is not covered.
  ui::AlertView::dismissAllForTesting();
  // The stop is pressed only once chapter 0 is in the queue; earlier there would be nothing under
  // way to end.
  ASSERT_TRUE(pumpUntil([&] { return f.o.app->isWaitDownloadChapter(comic.chapters[0].title, book); }, 30));

  tapStopMenu(f.o, "停止该本漫画");
  EXPECT_FALSE(ui::ActionSheet::visibleSheet());
  EXPECT_FALSE(f.o.app->getFirstWaitingIndexOfBook(book)) << "its waiting indexes are gone";
  EXPECT_TRUE(f.o.app->getFirstWaitingIndexOfBook("manhua/other/")) << "another comic keeps its own";
  // The pictures under way come only now, after the stop.
  site().clearFaults();
  // The held pictures are released before this wait, so late answers reach a comic already stopped
  // and must not bring its chapters back.
  ASSERT_TRUE(detailtest::waitForDownloadThreads());
  for (int i : {0, 1}) {
    const auto& ch = comic.chapters[static_cast<std::size_t>(i)];
    EXPECT_FALSE(f.o.app->isWaitDownloadChapter(ch.title, book)) << ch.title;
    EXPECT_FALSE(f.o.screen->isDownloadedChapter(ch.title)) << ch.title << " was stopped before its end";
  }
  const auto queued = DownloadFromServer::sharedDownloadFromServer()->imgDatas();
  // The queue's data may be something other than an array, in which case there are no requests to
  // check.
  if (queued.isArray()) {
    for (auto& request : queued.array()) EXPECT_NE(request["bookUrl"].stringValue(), book);
  }
  EXPECT_EQ(f.o.screen->selectIndexArray().size(), 2u) << "the selection stays";
  site().clearFaults();
  // Drops the other comic's index, which the stop rightly left in place.
  f.o.app->removeAllWaitingIndex();
}

TEST(DownloadButton, TheListScrollsToTheChapterAskedForAndToTheOneBeingDownloaded) {
  // Chapter index 25 needs at least 26 chapters; a minimum of 30 also leaves rows below it, so the
  // list has room to bring it towards the middle.
  const auto& comic = detailtest::comicWithChapters(30, 40);
  // The site draws the chapter's pages here, before the window draws.
  for (auto& path : comic.chapters[25].imagePaths()) site().contentFor(path);
  DownloadFixture f(comic);
  const std::string book = comic.detailPath;
  // Fixes the starting point: a list already scrolled would make the later checks prove nothing.
  ASSERT_NEAR(f.o.screen->chapterTabView()->contentOffset().y, 0, 0.5) << "the list starts at its top";
  // Its pictures are held at the site: no progress report moves the list
  // until the test has looked.
  demosite::Fault held;
  held.held = true;
  site().setFault(comic.chapters[25].imagePrefix + "*", held);
  select(f.o, {25});
  // Selecting has itself scrolled to the row, so the list is put back to the top; otherwise the
  // check would pass without the button scrolling.
  f.o.screen->chapterTabView()->setContentOffset({0, 0});
  driver().tapView(f.o.screen->downloadBtn());
  ui::AlertView::dismissAllForTesting();
  driver().advance(0.5);
  EXPECT_NEAR(offMiddle(f.o, 25), 0, 0.5) << "the first selected chapter stands in the middle";

  // While a chapter downloads, the screen brings it to the middle at each
  // progress report, and 0.4 s after it is opened again.
  ASSERT_TRUE(pumpUntil([&] { return f.o.app->isDownloadingChapter(comic.chapters[25].title, book); }, 30));
  // Back to the top again, so that only the progress report can account for the row returning to
  // the middle.
  f.o.screen->chapterTabView()->setContentOffset({0, 0});
  f.o.screen->updateDownloadingShow(book);
  driver().advance(0.5);
  EXPECT_NEAR(offMiddle(f.o, 25), 0, 0.5);

  // Uses the same running program, so the new screen meets the download still in progress; nothing
  // is ticked on it.
  auto again = detailtest::open(comic, f.o.app);
  // 0.2 s is short of the 0.4 s delay, so the list must still be at its top. The next 0.6 s brings
  // the total to 0.8 s, past the delay with time for the scroll.
  driver().advance(0.2);
  EXPECT_NEAR(again.screen->chapterTabView()->contentOffset().y, 0, 0.5) << "not yet";
  driver().advance(0.6);
  EXPECT_NEAR(offMiddle(again, 25), 0, 0.5);
  ui::AlertView::dismissAllForTesting();
  // The comic is stopped and its waiting indexes dropped while the pictures are still held;
  // releasing them first would let the download carry on.
  DownloadFromServer::sharedDownloadFromServer()->stopDownloadOfBook(book);
  f.o.app->removeWaitingIndexOfBook(book);
  site().clearFaults();
}

TEST(DownloadButton, TheDownloadSiteGuideShowsOnlyAtTheFirstDownload) {
  DownloadFixture f(detailtest::freshComic());
  const std::string guide = "请记住--可以在设置中选择下载站点以提高下载速度哦!";
  select(f.o, {0});
  driver().tapView(f.o.screen->downloadBtn());
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), guide);
  // Checked before the tap, so a missing button is reported here rather than passed on as a null
  // view.
  ASSERT_TRUE(driver().findViewWithText("确定"));
  driver().tapView(driver().findViewWithText("确定"));
  driver().advance(0.5);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
  // The first download's threads must end before the second press, so the two downloads do not
  // overlap.
  ASSERT_TRUE(detailtest::waitForDownloadThreads());

  select(f.o, {1});  // untick 0, tick 1: a new download
  select(f.o, {0});
  driver().tapView(f.o.screen->downloadBtn());
  alert = ui::AlertView::visibleAlert();
  // Another alert may be up for its own reasons, so only the guide's text is ruled out, not alerts
  // in general.
  EXPECT_TRUE(!alert || alert->message() != guide) << "once only";
  EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("DownloadStateChoose"), 1);
}
