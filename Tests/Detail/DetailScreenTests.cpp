// The comic detail screen in the launched program against the demo site:
// opening with and without a cached detail, the daily refetch, the pull-down,
// the chapter rows, selection, the reader hand-off, going back and layout.

#include <gtest/gtest.h>

#include <array>

#include "Base/ABC.h"
#include "Base/MyAlertView.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/NavigationController.h"
#include "Platform/UIKit/Screen.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Site/FileManager.h"
#include "Tests/Detail/DetailTestSupport.h"
#include "Tests/Support/Notifications.h"

using apptest::driver;
using apptest::pumpUntil;
using apptest::site;
using detailtest::Opened;
using foundation::Value;
using testsupport::ReplyRecorder;
using testsupport::WorkerHold;

namespace {

// Counts the requests since the log was last cleared. The site logs paths with a leading slash,
// which the comics' paths lack.
int requestsFor(const std::string& path) {
  int n = 0;
  for (auto& r : site().requests())
    if (r.path == "/" + path) ++n;
  return n;
}

// Looks only at boxes placed directly on the detail screen's view; a box shown over the reader has
// to be searched for in the reader's view.
std::vector<std::shared_ptr<MyAlertView>> boxes(const Opened& o) {
  return o.screen->view()->subviewsOfKind<MyAlertView>();
}

// The text must match in full, and boxes without a label are passed over.
bool showsBox(const Opened& o, const std::string& text) {
  for (auto& b : boxes(o))
    if (b->label() && b->label()->text() == text) return true;
  return false;
}

// Gives null for a missing cell, an unknown tag or a view of another kind, so callers can check
// one result.
std::shared_ptr<ui::Label> labelOf(const std::shared_ptr<ui::TableViewCell>& cell, int tag) {
  return cell ? std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(tag)) : nullptr;
}

// The cached detail of a comic as the site gives it, saved on another day.
void writeCacheFromAnotherDay(const demosite::Comic& comic, const std::string& title) {
  // The title is the caller's, so a test can tell the cached record from the fetched one by the
  // name on the screen.
  Value record;
  record.set("DetailName", Value::strings({title}));
  std::vector<std::string> names, pages;
  // Names and page paths are parallel lists: entry i of both belongs to chapter i.
  for (auto& ch : comic.chapters) {
    names.push_back(ch.title);
    pages.push_back(ch.path);
  }
  record.set("DetailChapterName", Value::strings(names));
  record.set("DetailComicImgHtml", Value::strings(pages));
  // Another month than today's, any year.
  const auto today = FileManager::dateToStrings(foundation::Date::now());
  // The date carries no year, so only month and day can differ from today's. In March the record
  // says 04-15, in any other month 03-15, and so it never falls on the day the test runs.
  record.set("showDate", today.at(0) == "03" ? "04-15 10:00:00" : "03-15 10:00:00");
  // The file name is built from the hash of the detail path and must be the one the file manager
  // reads; with another name the screen would open as if there were no cache.
  ABC::writeToFile(record, "detailData_" + ABC::md5(comic.detailPath) + ".plist");
}

}  // namespace

TEST(DetailScreen, OpeningWithoutCacheShowsTheBusyBoxThenTheFetchedDetail) {
  const auto& comic = detailtest::freshComic();
  auto app = apptest::launch();
  // The tab bar appears some time after launch, and the detail screen is opened on top of it.
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  WorkerHold hold;  // the box shows while the page is on its way
  // The hold is set before the screen opens. Set later, the reply could already be in and the busy
  // box gone before it is looked for.
  hold.holdAt(apptest::engineReplyFor(comic.detailPath));
  auto o = detailtest::open(comic, app);
  EXPECT_TRUE(showsBox(o, "正在更新...")) << "the busy box shows at once";
  EXPECT_EQ(o.screen->chapterTabView()->numberOfRowsInSection(0), 0) << "no record, no rows";
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(detailtest::waitForDetail(o));
  driver().flush();

  EXPECT_EQ(o.screen->nameLabel()->text(), comic.title);
  // Row 0 is the introduction row, so a comic with 3 chapters has 4 rows and chapter i stands in
  // row i + 1.
  EXPECT_EQ(o.screen->chapterTabView()->numberOfRowsInSection(0), static_cast<int>(comic.chapters.size()) + 1);
  const std::string info = o.screen->introduceLabel()->text();
  // rfind with start 0 can match only at the very beginning, so this asks whether the text starts
  // with the hint and the author.
  EXPECT_EQ(info.rfind("☟向下拉动列表获取更新☟作者: " + comic.author + " ", 0), 0u) << info;
  EXPECT_NE(info.find("  状态: " + comic.state + "  点击: "), std::string::npos) << info;
  EXPECT_EQ(o.screen->refreshTime().rfind("更新于:", 0), 0u);
  EXPECT_TRUE(boxes(o).empty()) << "the busy box leaves with the reply";
  EXPECT_TRUE(FileManager::sharedFileManager()->getDetailDataFromeFileWithBook(comic.detailPath).has("showDate"));
  // A key that was never stored reads as 0, so this holds only while the guide has not been
  // counted.
  EXPECT_EQ(foundation::UserDefaults::standard().doubleForKey("DetailViewGuideTimes"), 0) << "no guide without cache";
  EXPECT_TRUE(o.screen->isInDetailView());
  EXPECT_TRUE(o.app->isInDetailView());
}

TEST(DetailScreen, SameDayCacheIsShownAtOnceAndNothingIsFetched) {
  const auto& comic = detailtest::freshComic();
  // This first opening fetches the detail and leaves a record of today behind; the second opening
  // below lives on it.
  auto first = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(first));
  const std::string saved =
      FileManager::sharedFileManager()->getDetailDataFromeFileWithBook(comic.detailPath)["showDate"].string();
  // Clears away the first opening's fetch, so the count at the end belongs to the second opening
  // alone.
  site().clearLog();

  auto again = detailtest::open(comic, first.app);
  EXPECT_EQ(again.screen->nameLabel()->text(), comic.title) << "shown before any reply";
  EXPECT_EQ(again.screen->refreshTime(), "更新于:" + saved);
  EXPECT_FALSE(showsBox(again, "正在更新..."));
  EXPECT_TRUE(showsBox(again, "向下滑动列表可获取最新更新噢!")) << "the guide of an opening with cache";
  // Leaves time for a stray fetch to reach the site before none is counted.
  driver().advance(2);
  EXPECT_EQ(requestsFor(comic.detailPath), 0);
}

TEST(DetailScreen, CacheFromAnotherDayIsRefetchedUnlessAChapterWaits) {
  for (bool waiting : {false, true}) {
    SCOPED_TRACE(waiting);
    const auto& comic = detailtest::freshComic();
    writeCacheFromAnotherDay(comic, "旧标题");
    auto app = apptest::launch();
    ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
    // The chapter is queued before the screen opens, because the choice to refetch is made while
    // opening.
    if (waiting) app->addWaitDownloadChapter(comic.chapters[0].title, comic.detailPath);
    WorkerHold hold;  // the cached record shows while the page is on its way
    hold.holdAt(apptest::engineReplyFor(comic.detailPath));
    site().clearLog();
    auto o = detailtest::open(comic, app);
    EXPECT_EQ(o.screen->nameLabel()->text(), "旧标题") << "the cache shows first";
    EXPECT_EQ(showsBox(o, "正在更新..."), !waiting);
    // With a chapter waiting no request is sent, so there is no held reply to release; time is let
    // pass instead, to show that nothing comes.
    if (waiting) {
      driver().advance(2);
    } else {
      ASSERT_TRUE(hold.releaseOnceHeld());
      EXPECT_TRUE(pumpUntil([&] { return o.screen->nameLabel()->text() != "旧标题"; }));
    }
    EXPECT_EQ(requestsFor(comic.detailPath), waiting ? 0 : 1);
    EXPECT_EQ(o.screen->nameLabel()->text(), waiting ? "旧标题" : comic.title);
    // The next pass must start without a waiting chapter.
    app->removeAllWaitDownload();
  }
}

TEST(DetailScreen, PullDownRefetchesWithoutBusyBoxAndKeepsTheRecordOnABadReply) {
  const auto& comic = detailtest::freshComic();
  auto o = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  auto table = o.screen->chapterTabView();

  // A page without chapters: the record shown stays, the header closes.
  demosite::Fault empty;
  // A well-formed page that holds no detail: the request itself succeeds, and it is the content
  // that gets turned down.
  empty.body = "<html><head><title>x</title></head><body><p>nothing</p></body></html>";
  site().setFault(comic.detailPath, empty);
  site().clearLog();
  // Plays a finger's pull by hand: the offset goes past the 60 high header, then the scroll and
  // the release are reported in the order a real drag gives them. The inset of 60 then holds the
  // header open while loading.
  table->setContentOffset({0, -90});
  o.screen->scrollViewDidScroll(*table);
  o.screen->scrollViewDidEndDragging(*table, false);
  EXPECT_TRUE(o.screen->isHeadRefresh());
  EXPECT_FALSE(showsBox(o, "正在更新...")) << "a pull-down shows the header's own loading look";
  EXPECT_EQ(table->contentInset(), (ui::EdgeInsets{60, 0, 0, 0}));
  // The header closes once the reply has been turned down.
  ASSERT_TRUE(pumpUntil([&] { return table->contentInset() == ui::EdgeInsets{}; }));
  // Exactly one request shows that the page was really fetched and turned down, so the unchanged
  // title and rows below mean the old record was kept.
  EXPECT_EQ(requestsFor(comic.detailPath), 1);
  EXPECT_EQ(o.screen->nameLabel()->text(), comic.title);
  EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int>(comic.chapters.size()) + 1);

  // While a chapter of the comic waits, nothing is fetched.
  site().clearFaults();
  site().clearLog();
  o.app->addWaitDownloadChapter(comic.chapters[0].title, comic.detailPath);
  // The site answers properly again, so the waiting chapter is the only thing that can stop this
  // refresh.
  o.screen->doRefresh();
  EXPECT_TRUE(showsBox(o, "下载中，暂不能更新!"));
  driver().advance(1);
  EXPECT_EQ(requestsFor(comic.detailPath), 0);
  o.app->removeAllWaitDownload();
}

TEST(DetailScreen, ChapterRowsShowTheDownloadState) {
  // The cases below use chapters 0 to 5, so the comic needs at least six.
  const auto& comic = detailtest::comicWithChapters(6, 30);
  auto o = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  const std::string book = comic.detailPath;
  auto title = [&](int i) { return comic.chapters[static_cast<std::size_t>(i)].title; };
  // Both are keyed by chapter title: all holds the page totals, done the pages already loaded.
  // Chapters 4 and 5 are in neither.
  Value all, done;
  all.set(title(0), 24);
  done.set(title(0), 24);  // complete
  all.set(title(1), 24);
  done.set(title(1), 5);  // being downloaded
  all.set(title(2), 10);  // queued, nothing yet
  all.set(title(3), 10);
  done.set(title(3), 4);  // partly, not queued
  o.screen->setImgCountDic(all);
  o.screen->setDownloadCountDic(done);
  o.app->addWaitDownloadChapter(title(1), book);
  // Chapter 1 is both queued and marked as the running one; chapter 2 is only queued. That mark
  // makes the difference between a count with an arrow and the waiting text.
  o.app->setDownloadingChapter(title(1), book);
  o.app->addWaitDownloadChapter(title(2), book);
  o.app->addWaitDownloadChapter(title(4), book);  // queued but its count is unknown
  // The counts were put in from outside, so the rows have to be built again to show them.
  o.screen->chapterTabView()->reloadData();
  driver().flush();

  const auto titleBlue = ui::Color::rgb255(32, 90, 177);
  // How the status is chosen: 24 of 24 pages gives the total in green with the other icon; the
  // running chapter shows 5/24 with an arrow; a queued one without pages shows the waiting text; a
  // partly loaded one outside the queue shows 4/10. Without a known total the label is hidden,
  // even for chapter 4, which is queued.
  struct Case {
    int chapter;
    const char* status;  // nullptr: hidden
    ui::Color statusColour;
    ui::Color titleColour;
    const char* icon;
  } cases[] = {
      {0, "(共24页)", ui::Color::rgb255(101, 138, 60), ui::Color::rgb255(101, 138, 60), "puicon_1.png"},
      {1, "5/24⬇", ui::Color::rgb255(162, 22, 111), titleBlue, "puicon.png"},
      {2, "等待中...", ui::Color::brownColor(), titleBlue, "puicon.png"},
      {3, "4/10", ui::Color::brownColor(), titleBlue, "puicon.png"},
      {4, nullptr, {}, titleBlue, "puicon.png"},
      {5, nullptr, {}, titleBlue, "puicon.png"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.chapter);
    // The extra 1 skips the introduction row.
    auto cell = o.screen->chapterTabView()->cellForRowAtIndexPath({0, c.chapter + 1});
    ASSERT_TRUE(cell);
    auto status = labelOf(cell, DetailViewController::kStatusTag);
    auto titleLabel = labelOf(cell, DetailViewController::kTitleTag);
    ASSERT_TRUE(status && titleLabel);
    EXPECT_EQ(titleLabel->text(), title(c.chapter));
    EXPECT_EQ(titleLabel->textColor(), c.titleColour);
    if (c.status) {
      EXPECT_FALSE(status->isHidden());
      EXPECT_EQ(status->text(), c.status);
      EXPECT_EQ(status->textColor(), c.statusColour);
    } else {
      EXPECT_TRUE(status->isHidden());
    }
    auto icon = std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(DetailViewController::kIconTag));
    ASSERT_TRUE(icon && icon->image());
    EXPECT_EQ(icon->image(), ui::Image::imageNamed(c.icon));
  }
  auto brief = o.screen->chapterTabView()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(labelOf(brief, DetailViewController::kBriefLabelTag));
  EXPECT_EQ(labelOf(brief, DetailViewController::kBriefLabelTag)->text(), "点击此处显示漫画介绍");
  // Both the queue and the mark of the running chapter are cleared, so neither reaches a later
  // test.
  o.app->removeAllWaitDownload();
  o.app->removeDownloadingRecord();
}

TEST(DetailScreen, SelectionByCheckBoxesAndSelectAll) {
  const auto& comic = detailtest::freshComic();
  auto o = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  driver().flush();
  const int n = static_cast<int>(comic.chapters.size());
  // The row is scrolled to the middle first, since a table gives a cell only for rows that are on
  // the screen. Without it, chapters further down would yield null.
  auto checkImage = [&](int chapter) {
    o.screen->chapterTabView()->scrollToRowAtIndexPath({0, chapter + 1}, ui::TableViewScrollPosition::Middle,
                                                       ui::Animated::No);
    auto cell = o.screen->chapterTabView()->cellForRowAtIndexPath({0, chapter + 1});
    auto image = cell ? std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(DetailViewController::kCheckImageTag))
                      : nullptr;
    return image ? image->image() : nullptr;
  };
  // Scrolls for the same reason, then returns the last button in the cell, or null when there is
  // no cell.
  auto checkButton = [&](int chapter) {
    o.screen->chapterTabView()->scrollToRowAtIndexPath({0, chapter + 1}, ui::TableViewScrollPosition::Middle,
                                                       ui::Animated::No);
    auto cell = o.screen->chapterTabView()->cellForRowAtIndexPath({0, chapter + 1});
    std::shared_ptr<ui::Button> b;
    if (!cell) return b;
    for (auto& v : cell->subviewsOfKind<ui::Button>()) b = v;
    return b;
  };
  // Ticking 1 before 0 tells the order of ticking from a sorted list: {1, 0} could not come from
  // sorting upwards.
  driver().tapView(checkButton(1));
  driver().tapView(checkButton(0));
  EXPECT_EQ(o.screen->selectIndexArray(), (std::vector<int>{1, 0})) << "in the order ticked";
  EXPECT_EQ(checkImage(0), ui::Image::imageNamed("check_yes.png"));
  driver().tapView(checkButton(1));
  EXPECT_EQ(o.screen->selectIndexArray(), (std::vector<int>{0}));
  EXPECT_EQ(checkImage(1), ui::Image::imageNamed("check_no.png"));

  // Chapter 0 is still ticked at this point; the full list must hold it once and in its place, so
  // the earlier selection is replaced and not added to.
  driver().tapView(o.screen->allSelectBtn());
  std::vector<int> expected;
  // With three chapters this gives {2, 1, 0}.
  for (int i = n - 1; i >= 0; --i) expected.push_back(i);
  EXPECT_EQ(o.screen->selectIndexArray(), expected) << "newest index first";
  EXPECT_EQ(o.screen->allSelectBtn()->titleForState(ui::ControlStateNormal), "不  选");
  // Unticking every row by hand leaves the button offering "不  选".
  for (int i = 0; i < n; ++i) {
    auto b = checkButton(i);
    ASSERT_TRUE(b);
    // Each call unticks one row, as every chapter is selected when the loop starts.
    o.screen->touchCheckBtn(b);
  }
  EXPECT_TRUE(o.screen->selectIndexArray().empty());
  // The button goes by its own state, not by the list. It still stands for unselecting, so this
  // tap selects nothing and only turns its title back.
  driver().tapView(o.screen->allSelectBtn());
  EXPECT_TRUE(o.screen->selectIndexArray().empty());
  EXPECT_EQ(o.screen->allSelectBtn()->titleForState(ui::ControlStateNormal), "全  选");
}

TEST(DetailScreen, ChapterTapOpensTheReaderAtTheStoredPageOfTheLastChapterRead) {
  const auto& comic = detailtest::comicWithChapters(3, 12);
  auto o = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  driver().flush();
  auto fm = FileManager::sharedFileManager();
  const std::string book = comic.detailPath;

  // No stored list: the system alert, no reader.
  auto table = o.screen->chapterTabView();
  // Row 1 is chapter 0, for which no list of pictures has been stored yet.
  o.screen->didSelectRowAtIndexPath(*table, {0, 1});
  auto alert = ui::AlertView::visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "还没有下载，请选中后下载，可以边下边看哦!");
  EXPECT_FALSE(o.app->contentViewController());
  // The alert would otherwise lie over the screen and take the next tap.
  ui::AlertView::dismissAllForTesting();

  // The last-read button without a record.
  driver().tapView(o.screen->lastReadBut());
  EXPECT_TRUE(showsBox(o, "没有阅读纪录哦!"));

  // Chapters 0 and 1 get a stored list of picture addresses, which is what lets the reader open;
  // no picture needs to be loaded.
  for (int i = 0; i < 2; ++i) fm->saveInFileWithImgUrls(comic.chapters[static_cast<std::size_t>(i)].imagePaths(), book,
                                                       comic.chapters[static_cast<std::size_t>(i)].title);
  // The comic has one last-read record, naming a chapter and a page: here chapter 1, page 2.
  fm->addLastReadImgIndex(2, comic.chapters[1].title, book);
  // Row 2 is chapter 1, the one in the record, and opens at page 2. Row 1 is chapter 0; the record
  // speaks of another chapter, so it opens at page 0.
  struct Case {
    int row;
    int page;
  } cases[] = {{2, 2}, {1, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.row);
    o.screen->didSelectRowAtIndexPath(*table, {0, c.row});
    auto reader = std::dynamic_pointer_cast<ContentViewController>(o.app->contentViewController());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->chapterIndex(), c.row - 1);
    EXPECT_EQ(reader->currentPage(), c.page);
    EXPECT_EQ(reader->chapterName(), comic.chapters[static_cast<std::size_t>(c.row - 1)].title);
    EXPECT_EQ(reader->comicUrlArray(), comic.chapters[static_cast<std::size_t>(c.row - 1)].imagePaths());
    // The reader now covers the screen, so the screen no longer counts as being in view.
    EXPECT_FALSE(o.screen->isInDetailView());
    EXPECT_EQ(o.screen->navigationController()->topViewController(), reader);

    // Position reports store the chapter and page and the launch record.
    o.screen->contentViewControllerSaveReadedAppResign(Value::dict({{"chapterIndex", c.row - 1}, {"currentPage", 1}}));
    const Value last = fm->getLastReadDataWithBookUrl(book);
    EXPECT_EQ(last["chapter"].stringValue(), comic.chapters[static_cast<std::size_t>(c.row - 1)].title);
    EXPECT_EQ(last["index"].intValue(), 1);
    const Value record = foundation::UserDefaults::standard().objectForKey("currentReadDetailUrl");
    EXPECT_EQ(record["theUrl"].stringValue(), book);
    EXPECT_EQ(record["label"].stringValue(), comic.title);
    EXPECT_EQ(record["imgUrl"].stringValue(), comic.coverPath);
    // The report has just overwritten the record. Chapter 1, page 2 is put back for the next pass
    // and for the last-read button after the loop.
    fm->addLastReadImgIndex(2, comic.chapters[1].title, book);

    // Leaving the reader selects the row that was read.
    o.screen->navigationController()->popViewController(ui::Animated::No);
    // This message only clears the reader and selects the row. It carries page 0, yet the record
    // keeps its page, as the last-read button shows after the loop by opening at page 2.
    o.screen->contentViewControllerDidEnterBackButton(Value::dict({{"chapterIndex", c.row - 1}, {"currentPage", 0}}));
    EXPECT_FALSE(o.app->contentViewController());
    ASSERT_TRUE(table->indexPathForSelectedRow());
    EXPECT_EQ(table->indexPathForSelectedRow()->row, c.row);
    EXPECT_TRUE(o.screen->isInDetailView()) << "uncovered again";
  }

  // The last-read button opens the stored chapter at its page.
  ui::AlertView::dismissAllForTesting();  // the reader's first-time guide
  // The button must take chapter and page from the record: the chapter opened last in the loop was
  // 0.
  driver().tapView(o.screen->lastReadBut());
  auto reader = std::dynamic_pointer_cast<ContentViewController>(o.app->contentViewController());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->chapterIndex(), 1);
  EXPECT_EQ(reader->currentPage(), 2);

  // Next chapter: index 0 has a stored list; -1 is past the newest.
  o.screen->contentViewControllerInNextChapter(0);
  // The same reader object is checked again: moving to another chapter reuses the open reader and
  // starts it at the first page.
  EXPECT_EQ(reader->chapterIndex(), 0);
  EXPECT_EQ(reader->currentPage(), 0);
  o.screen->contentViewControllerInNextChapter(-1);
  // The message appears on the reader's view, which is the one in front; other boxes may be there
  // too, so one match among them is enough.
  bool lastChapterToast = false;
  for (auto& b : reader->view()->subviewsOfKind<MyAlertView>())
    lastChapterToast |= b->label() && b->label()->text() == "已经到最后章节了!";
  EXPECT_TRUE(lastChapterToast);
}

TEST(DetailScreen, BriefRowOpensTheOverlayAndATapFadesItAway) {
  const auto& comic = detailtest::freshComic();
  auto o = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  driver().flush();
  o.screen->didSelectRowAtIndexPath(*o.screen->chapterTabView(), {0, 0});
  auto brief = o.screen->briefView();
  ASSERT_TRUE(brief);
  EXPECT_EQ(brief->superview(), o.screen->view());
  // The last subview is drawn over all others, so the overlay covers the table and the buttons.
  EXPECT_EQ(o.screen->view()->subviews().back(), brief) << "topmost";
  const auto briefs = o.screen->detailDatas()["DetailBrief"];
  const std::string text = briefs.isArray() && !briefs.array().empty() && !briefs[0].stringValue().empty()
                               ? briefs[0].stringValue()
                               : "无简介！";
  EXPECT_EQ(brief->briefLabel()->text(), "\n(点击屏幕隐藏窗口)\n简介:\n    " + text);

  // 0.2 seconds is still inside the fade-in, so the tap meets a running animation. The alpha reads
  // 0 at once, because the property takes its final value when the fade-out begins, while the
  // picture follows.
  driver().advance(0.2);
  driver().tap({160, 300});  // during the fade-in: closes
  EXPECT_EQ(brief->alpha(), 0);
  driver().tap({160, 300});  // during the fade-out: nothing more
  driver().advance(0.6);
  // The local pointer keeps the overlay alive, so it can still be asked whether it left the view
  // tree after the screen let go of it.
  EXPECT_FALSE(o.screen->briefView());
  EXPECT_FALSE(brief->superview());
}

TEST(DetailScreen, ADragOnALongIntroductionScrollsItAndLeavesTheOverlayOpen) {
  const auto& comic = detailtest::freshComic();
  auto first = detailtest::open(comic);
  ASSERT_TRUE(detailtest::waitForDetail(first));
  // The same day's record with an introduction far taller than the screen.
  Value record = FileManager::sharedFileManager()->getDetailDataFromeFileWithBook(comic.detailPath);
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "很长的简介文字，一行又一行。";
  // Only the introduction changes. The date stays today's, so the second opening shows this record
  // and fetches nothing that would replace the long text.
  record.set("DetailBrief", Value::strings({longText}));
  ABC::writeToFile(record, "detailData_" + ABC::md5(comic.detailPath) + ".plist");

  auto o = detailtest::open(comic, first.app);
  ui::AlertView::dismissAllForTesting();
  driver().advance(5);  // the guide goes
  auto table = o.screen->chapterTabView();
  // A real tap in window coordinates, which is what converting to a null view gives; the row's
  // rectangle alone is in the table's own coordinates.
  driver().tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), nullptr));
  auto brief = o.screen->briefView();
  ASSERT_TRUE(brief);
  // Lets the fade-in end, so that the drag meets an overlay at rest.
  driver().advance(0.6);
  // Without text taller than the overlay there would be nothing to scroll, and the offset check
  // below would mean nothing.
  ASSERT_GT(brief->contentSize().height, brief->bounds().height());

  // The finger moves up 250 points. The check asks for more than 100, which leaves room for the
  // part of the drag spent before scrolling starts.
  driver().drag({160, 400}, {160, 150}, 0.3);
  driver().advance(1);
  EXPECT_GT(brief->contentOffset().y, 100) << "the introduction moved up under the finger";
  EXPECT_EQ(o.screen->briefView(), brief) << "a drag does not close it";
  EXPECT_EQ(brief->alpha(), 1);

  driver().tap({160, 300});
  driver().advance(0.6);
  EXPECT_FALSE(o.screen->briefView()) << "a tap still does";
}

TEST(DetailScreen, BackButtonPopsAndTheReleasedScreenDropsALateReply) {
  const auto& comic = detailtest::freshComic();
  auto app = apptest::launch();
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  auto files = FileManager::sharedFileManager();
  // Taken before the screen opens, whatever it holds, and compared at the end to show that the
  // late reply changed nothing on disk.
  const Value saved = files->getDetailDataFromeFileWithBook(comic.detailPath);
  WorkerHold hold;  // the page waits on the engine's worker until the screen is gone
  hold.holdAt(apptest::engineReplyFor(comic.detailPath));
  auto o = detailtest::open(comic, app);
  ReplyRecorder delivered;  // called after the screen's own observer
  delivered.observe(detailtest::screenDetailReply(comic));
  // A weak pointer, so watching the screen does not keep it alive.
  std::weak_ptr<DetailViewController> weak = o.screen;
  // Fetched now because o is emptied below, and the screen leaves the navigation stack when it is
  // popped.
  auto nav = o.screen->navigationController();
  driver().tapView(o.screen->backBtn());
  driver().advance(1);
  EXPECT_FALSE(app->detailViewController()) << "the opener forgot the screen";
  EXPECT_NE(nav->topViewController(), o.screen);
  EXPECT_FALSE(o.screen->isInDetailView());
  // Gives up the test's own reference. If the pointer has then expired, neither the opener, the
  // navigation stack nor the pending request still holds the screen.
  o = {};
  driver().flush();
  EXPECT_TRUE(weak.expired());

  // The reply arrives for nobody: no record is taken in or saved.
  ASSERT_TRUE(hold.releaseOnceHeld());
  // This recorder is called after the screen's observer would have been, so once it has the reply,
  // the moment at which the screen could have acted is over.
  ASSERT_TRUE(delivered.waitFor(1));
  // A bad page would leave the record alone too; a sound one makes sure that the unchanged record
  // is due to the missing screen.
  ASSERT_FALSE(delivered.at(0).object.isNil()) << "the page itself was sound";
  driver().flush();
  EXPECT_EQ(files->getDetailDataFromeFileWithBook(comic.detailPath), saved);
  EXPECT_FALSE(ui::AlertView::visibleAlert());
}

TEST(DetailScreen, LayoutForEachDeviceAndOrientation) {
  // The numbers hang together: the table leaves 5 free on each side on a phone and 10 on a pad,
  // and the buttons start 10 or 20 below it, as in 44 + 299 + 10 = 353 and 50 + 762 + 20 = 832.
  // Buttons step by 75 on a phone and by 115 on a pad.
  struct Case {
    bool pad;
    bool landscape;
    ui::Rect table;
    double buttonsY;
    std::array<double, 4> buttonsX;
    ui::Size buttonSize;
  } cases[] = {
      {false, false, {5, 44, 310, 299}, 353, {5, 80, 155, 230}, {70, 27}},
      {false, true, {5, 44, 470, 139}, 193, {5, 80, 155, 230}, {70, 27}},
      {true, false, {10, 50, 748, 762}, 832, {55, 170, 285, 400}, {100, 32}},
      {true, true, {10, 50, 1004, 506}, 576, {55, 170, 285, 400}, {100, 32}},
  };
  const auto& comic = detailtest::freshComic();
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pad << c.landscape);
    auto app = apptest::launch();
    ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
    // Set after the launch but before the screen opens, so the screen is laid out for this kind
    // from the start.
    ui::Device::current().setKind(c.pad ? ui::DeviceKind::Pad : ui::DeviceKind::Phone);
    auto o = detailtest::open(comic, app);
    // The device turns with the screen already open, so the wide frames come from laying it out
    // again.
    if (c.landscape) driver().turnDevice(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(o.screen->chapterTabView()->frame(), c.table);
    int i = 0;
    // The list runs from left to right, matching the order of buttonsX; i moves on with each
    // button.
    for (auto& b : {o.screen->downloadBtn(), o.screen->downloadcancelBtn(), o.screen->deleteBtn(),
                    o.screen->allSelectBtn()}) {
      EXPECT_EQ(b->frame(), (ui::Rect{c.buttonsX[static_cast<std::size_t>(i++)], c.buttonsY, c.buttonSize.width,
                                      c.buttonSize.height}));
    }
    // The info line: two lines when wider than the label.
    const double oneLine = c.pad ? 20 : 13, twoLines = c.pad ? 44 : 30;
    ASSERT_TRUE(detailtest::waitForDetail(o));
    // The expected height follows from the measured text, as its length depends on the comic. On
    // an upright phone the label is 320 - 30 = 290 wide, so text wider than 288 takes two lines
    // and a height of 30, anything else one line of 13.
    const double width = ABC::sharedABC()->getTextWidth(o.screen->introduceLabelText(), c.pad ? 14 : 12);
    const double labelWidth = (c.landscape ? (c.pad ? 1024 : 480) : (c.pad ? 768 : 320)) - (c.pad ? 110 : 30);
    EXPECT_EQ(o.screen->introduceLabel()->frame().size.height, width > labelWidth - 2 ? twoLines : oneLine);
    EXPECT_EQ(o.screen->chapterTabView()->tableHeaderView(), o.screen->introduceLabelBgView());
    // The label sits inside the table's header, so the header must grow with it; otherwise a
    // second line would run into the rows.
    EXPECT_EQ(o.screen->introduceLabelBgView()->frame().size.height, o.screen->introduceLabel()->frame().size.height);
  }
}

TEST(DetailScreen, CollectionButtonAddsOnceAndWaitsForARecord) {
  const auto& comic = detailtest::freshComic();
  auto app = apptest::launch();
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  WorkerHold hold;  // the button is tapped before the page arrives
  hold.holdAt(apptest::engineReplyFor(comic.detailPath));
  auto o = detailtest::open(comic, app);
  // With no record there is no title to store, so the tap must leave the collection as it was.
  driver().tapView(o.screen->collectionBtn());
  EXPECT_FALSE(FileManager::sharedFileManager()->isCollectionedBook(comic.detailPath)) << "no record yet";
  ASSERT_TRUE(hold.releaseOnceHeld());
  ASSERT_TRUE(detailtest::waitForDetail(o));
  driver().flush();

  driver().tapView(o.screen->collectionBtn());
  EXPECT_TRUE(FileManager::sharedFileManager()->isCollectionedBook(comic.detailPath));
  EXPECT_TRUE(showsBox(o, "收藏成功!"));
  // The second tap is answered with another message and must not write a second entry, which the
  // count below checks.
  driver().tapView(o.screen->collectionBtn());
  EXPECT_TRUE(showsBox(o, "作品已经收藏了!"));
  int entries = 0;
  const Value all = FileManager::sharedFileManager()->getCollectionDatas();
  // The whole collection is searched by address, since a repeated entry would not show in
  // isCollectionedBook.
  for (auto& e : all.array())
    if (e["url"].stringValue() == comic.detailPath) {
      ++entries;
      EXPECT_EQ(e["label"].stringValue(), comic.title);
      EXPECT_EQ(e["imgUrl"].stringValue(), comic.coverPath);
    }
  EXPECT_EQ(entries, 1);
}

// The title as the eye finds it: in the title bar under the status bar, in
// black system font 14, whole.
TEST(DetailScreen, TheTitleIsDrawnWholeInBlackSystemFont14InTheTitleBar) {
  const auto& comic = detailtest::freshComic();
  auto app = apptest::launch();
  ASSERT_TRUE(pumpUntil([&] { return app->appTabBarController() != nullptr; }));
  auto o = detailtest::open(comic, app);
  ASSERT_TRUE(detailtest::waitForDetail(o));
  // Position and pixels are read from the window, so nothing may still be sliding or lying over
  // the title.
  driver().advance(2);  // the push's slide and the tab's loading cover are over
  auto title = o.screen->nameLabel();
  EXPECT_EQ(title->text(), comic.title);
  EXPECT_EQ(title->font(), ui::Font::systemFont(14));
  EXPECT_EQ(title->textColor(), ui::Color::blackColor());
  const ui::Rect seen = title->convertRectToView(title->bounds(), nullptr);
  // In window coordinates: 26 from the top, 57 from the left and 320 - 161 = 159 wide.
  EXPECT_EQ(seen, (ui::Rect{57, 26, 320 - 161, 40}));
  // Drawing comes first, because whether the text was cut is asked of the label right after it has
  // been drawn.
  auto shot = driver().snapshot();
  EXPECT_FALSE(title->wasTextTruncated());
  // Dark text pixels stand on the title bar's picture.
  const double k = shot->scale();
  // Counts the pixels inside the title's frame. The shift drops the lowest byte of a pixel, and
  // the three left are compared as one number.
  int dark = 0;
  for (int y = static_cast<int>(seen.minY() * k); y < static_cast<int>(seen.maxY() * k); ++y)
    for (int x = static_cast<int>(seen.minX() * k); x < static_cast<int>(seen.maxX() * k); ++x)
      if ((shot->pixelAt(x, y) >> 8) < 0x303030u) ++dark;
  // The text and font checks above would pass for a label that never reached the screen; this one
  // needs ink in the right place. A low limit lets short titles pass.
  EXPECT_GT(dark, 20);
  // Keeps the picture for looking at by eye; no check reads it.
  driver().snapshotToPng(apptest::snapshotPath("detail-title.png"));
}
