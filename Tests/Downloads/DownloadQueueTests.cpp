// The chapter image download queue against the demo site's image hosts, on
// the virtual clock: what is fetched and reported, failures and the alert,
// the three stops, pre-emption and the background wait.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "Base/ABC.h"
#include "Base/MyImageView.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Application.h"
#include "Src/Detail/DownloadFromServer.h"
#include "Src/Reader/ContentViewController.h"
#include "Src/Site/FileManager.h"
#include "Src/Tabs/CollectionViewController.h"
#include "Platform/Foundation/Folders.h"
#include "Tests/Downloads/DownloadTestSupport.h"
#include "Tests/Support/DiskFault.h"

using dltest::freshChapter;
using dltest::onDisk;
using dltest::pumpUntil;
using dltest::requestFor;
using dltest::requestsFor;
using dltest::site;
using foundation::RunLoop;
using foundation::Value;

namespace {

using dltest::kBook;

std::shared_ptr<DownloadFromServer> queue() { return DownloadFromServer::sharedDownloadFromServer(); }

// Both halves are needed. A stopped chapter leaves the list at once while its worker may still be
// finishing an image, and a queued chapter can be in the list before any worker has taken it.
bool idle() { return queue()->workerCount() == 0 && queue()->imgDatas().count() == 0; }

// Taking the smaller of the two lengths keeps resize from padding a short chapter with empty
// paths: asking for 8 of 5 images gives 5.
std::vector<std::string> firstPaths(const demosite::Chapter& ch, std::size_t n) {
  auto paths = ch.imagePaths();
  paths.resize(std::min(n, paths.size()));
  return paths;
}

// Stores the very bytes the site would serve, so a later comparison holds whether or not the queue
// fetched the image. A failed ASSERT here leaves only this helper and marks the test failed; the
// calling test runs on.
void putOnDisk(const std::string& path) {
  const std::string bytes = site().contentFor(path);
  ASSERT_FALSE(bytes.empty()) << path;
  ASSERT_TRUE(ABC::s_writeToFile(foundation::Bytes(bytes.begin(), bytes.end()), path, "jpg"));
}

std::string storedBytes(const std::string& path) {
  const Value v = ABC::s_readFromFileWithName(path, "jpg");
  return std::string(v.bytes().begin(), v.bytes().end());
}

// The running chapter stays in the list until it ends, so it shows up here too, and a chapter
// queued twice appears twice. The list is held in a named value so that it outlives the loop that
// walks its array.
std::vector<std::string> titlesQueued() {
  std::vector<std::string> out;
  const Value list = queue()->imgDatas();
  for (const auto& r : list.array()) out.push_back(r.get("downloadChapterName").string());
  return out;
}

class DownloadQueue : public ::testing::Test {
 protected:
  void SetUp() override { app = dltest::freshWorld(); }
  // The worker is stopped before the alerts are dismissed. In the other order a download failing
  // in between could put up a new alert that the next test would find.
  void TearDown() override {
    dltest::settle();
    ui::AlertView::dismissAllForTesting();
  }
  std::shared_ptr<dltest::RecordingDelegate> app;
};

}  // namespace

// With the detail screen on top, eight images give reports for 0, 3 and 6, the multiples of three,
// and for 7, the last one. Without it every fetched image is reported. An image found on disk
// gives no report with its index; when it is the last one, a single report with just the book
// closes the chapter.
TEST_F(DownloadQueue, FetchesEveryImageRecordsAndReportsByWhetherTheDetailScreenIsOnTop) {
  struct Case {
    bool detailOnTop;
    bool lastOnDisk;
    std::vector<int> reported;
    int bookOnly;
  };
  const Case cases[] = {
      {true, false, {0, 3, 6, 7}, 0},
      {false, false, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      // The last image was on disk: the fetched ones by the same rule, then
      // a report naming only the book.
      {true, true, {0, 3, 6}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "on top " << c.detailOnTop << ", last on disk " << c.lastOnDisk);
    // The delegate lives for the whole test, so its records have to be emptied for each case, or
    // the reports of the case before would be counted again.
    app->reports.clear();
    app->downloadingRelays.clear();
    app->detailOnTop = c.detailOnTop;
    const auto& ch = freshChapter();
    const auto paths = firstPaths(ch, 8);
    if (c.lastOnDisk) putOnDisk(paths.back());
    site().clearLog();

    const double start = RunLoop::main().now();
    queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
    // Checked before the loop is turned: the call itself enters the chapter as waiting and starts
    // the timer, without needing a tick.
    EXPECT_TRUE(app->isWaitDownloadChapter(ch.title, kBook));
    EXPECT_TRUE(queue()->hasDownloadTimer());
    ASSERT_TRUE(pumpUntil(idle));

    EXPECT_EQ(app->reportedIndexes(), c.reported);
    EXPECT_EQ(app->bookOnlyReports(), c.bookOnly);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(storedBytes(paths[i]), site().contentFor(paths[i])) << paths[i];
      EXPECT_EQ(requestsFor(paths[i]), c.lastOnDisk && i + 1 == paths.size() ? 0 : 1) << paths[i];
    }
    // Every request went to the chosen image host.
    for (const auto& r : site().requests()) EXPECT_EQ(r.port, site().ports().at(1)) << r.path;
    // The count covers what the queue fetched. The image put on disk beforehand was never recorded
    // as progress, so that case ends at 7 although all eight files are there.
    const int fetched = c.lastOnDisk ? 7 : 8;
    EXPECT_EQ(FileManager::sharedFileManager()->getDownloadedCountOfBook(kBook).get(ch.title).intValue(), fetched);
    // The lower bound is 0.2 s for each fetched image less 0.15 s of slack: 1.45 s for 8 images,
    // 1.25 s for 7. The slack covers the 0.1 s steps in which the clock moves.
    EXPECT_GE(RunLoop::main().now() - start, 0.2 * fetched - 0.15) << "a pause after every fetched image";

    EXPECT_FALSE(app->isWaitDownloadChapter(ch.title, kBook));
    EXPECT_TRUE(app->downloadingChapter().isNil());
    EXPECT_EQ(app->downloadingRelays, (std::vector<std::string>{kBook, kBook})) << "start and end";
    ASSERT_TRUE(pumpUntil([] { return !queue()->hasDownloadTimer(); }, 2)) << "idle: the tick drops the timer";
  }
}

TEST_F(DownloadQueue, AChapterAlreadyOnDiskReportsOnceAndRunsWithoutPauses) {
  const auto& ch = freshChapter(4);
  const auto paths = ch.imagePaths();
  for (const auto& p : paths) putOnDisk(p);
  // The exact comparison of two clock readings works because turnUntil never advances the clock.
  // If the queue waited for even one pause, the chapter could not finish and turnUntil would give
  // up.
  const double start = RunLoop::main().now();
  queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
  // The clock stands still: no pause is waited for.
  ASSERT_TRUE(dltest::turnUntil(idle));
  EXPECT_EQ(RunLoop::main().now(), start);
  ASSERT_EQ(app->reports.size(), 1u);
  // Comparing the whole dictionary also proves that no chapter name and no index came along.
  EXPECT_EQ(app->reports[0], Value::dict({{"bookUrl", kBook}}));
  EXPECT_TRUE(site().requests().empty());
}

// Each case breaks the answer at a different level: the status, the connection, the length, or the
// content of a complete answer. All of them must end alike, with three attempts, nothing stored
// and the chapter going on.
TEST_F(DownloadQueue, AnImageThatFailsThreeTimesIsSkippedWithTheAlert) {
  demosite::Fault notFound;
  notFound.status = 404;
  demosite::Fault dropped;  // the connection closes in the middle of the body
  dropped.dropAfterBytes = 50;
  demosite::Fault cut;  // shorter than announced
  cut.cutBodyAt = 50;
  // Whole answers with a success status whose bytes are no picture.
  demosite::Fault html;
  html.body = "<!DOCTYPE html><html><body>服务器繁忙</body></html>";
  demosite::Fault noise;
  // The fixed seed makes the generator give the same bytes on each run, so a failure with this
  // body can be repeated.
  std::mt19937 rng(7);
  noise.body.resize(50 * 1024);
  for (char& c : noise.body) c = static_cast<char>(rng() & 255);
  struct Case {
    const char* name;
    demosite::Fault fault;
    // The fragment depends on the chapter picked inside the loop, so the table carries just this
    // mark and the body is filled in there.
    bool fragment = false;  // the body: the first 200 bytes of the image, served as the whole of it
  };
  const Case cases[] = {{"404", notFound},   {"drop", dropped},      {"cut", cut},
                        {"HTML page", html}, {"random bytes", noise}, {"JPEG fragment", {}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::AlertView::dismissAllForTesting();
    // The alert count is expected to be 1 in each case, so the queue's state from the case before
    // must not carry over.
    queue()->resetForTesting();
    app->reports.clear();
    const auto& ch = freshChapter(4);
    const auto paths = firstPaths(ch, 3);
    demosite::Fault fault = c.fault;
    if (c.fragment) {
      fault.body = site().contentFor(paths[1]).substr(0, 200);
      // The fragment still opens like a real JPEG. A check of the first bytes alone would accept
      // it, so this case shows that the queue looks further.
      ASSERT_EQ(fault.body.substr(0, 3), "\xFF\xD8\xFF");
    }
    site().clearLog();
    // Only the middle image fails. The ones before and after it show that the failure neither
    // undoes earlier work nor ends the chapter.
    site().setFault(paths[1], fault);

    queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
    ASSERT_TRUE(pumpUntil(idle));
    site().clearFaults();

    EXPECT_EQ(requestsFor(paths[1]), 3) << "tried three times in a row";
    EXPECT_FALSE(onDisk(paths[1])) << "nothing stored for a failed image";
    EXPECT_TRUE(onDisk(paths[0]));
    EXPECT_TRUE(onDisk(paths[2])) << "the next image is still fetched";
    EXPECT_EQ(app->reportedIndexes(), (std::vector<int>{0, 2}));
    const Value counts = FileManager::sharedFileManager()->getDownloadedAndAllCountOfBook(kBook);
    EXPECT_EQ(counts.get("downloadCOunt").get(ch.title).intValue(), 2);

    auto alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "有漫画下载失败，请检查网络状况!");
    EXPECT_EQ(alert->tag(), 100);
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(queue()->needAlertCount(), 1);
    // Pressing the button is what lowers the queue's mark that an alert is showing. While the mark
    // is up, further failures are passed over in silence.
    alert->pressButtonAtIndex(0);
    EXPECT_FALSE(queue()->errorAlertShow());
  }
}

// Images fetched whole that the Caches folder refuses are not the network's
// fault: the alert says the disk could not be written, and nothing counts as
// downloaded.
TEST_F(DownloadQueue, ImagesTheDiskRefusesEndInTheDiskAlert) {
  using testsupport::DiskFault;
  for (DiskFault fault : {DiskFault::Full, DiskFault::ReadOnly, DiskFault::FileSizeLimit, DiskFault::NotAFolder}) {
    SCOPED_TRACE(testsupport::nameOf(fault));
    ui::AlertView::dismissAllForTesting();
    queue()->resetForTesting();
    app->reports.clear();
    const auto& ch = freshChapter(4);
    const auto paths = firstPaths(ch, 2);
    {
      auto refused = testsupport::DiskFaultScope::start(fault, foundation::folders::caches());
      // A kind of fault that cannot be set up here is passed over with a note on the error stream,
      // and the test can still succeed without having tried it.
      if (!refused) {
        std::cerr << "skipped: " << testsupport::nameOf(fault) << " needs the right to mount\n";
        continue;
      }
      queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
      ASSERT_TRUE(pumpUntil(idle));
      auto alert = ui::AlertView::visibleAlert();
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->message(), "有漫画下载失败，请检查存储空间!");
      EXPECT_TRUE(app->reportedIndexes().empty());
      alert->pressButtonAtIndex(0);
    }
    EXPECT_FALSE(onDisk(paths[0]));
    // Nil and not 0: a chapter with no stored image gets no progress entry at all.
    EXPECT_TRUE(FileManager::sharedFileManager()->getDownloadedCountOfBook(kBook).get(ch.title).isNil());
  }
}

// A page counts when it decodes whole; one too large to decode counts by
// its sound header, and the reader shows the notice for it without
// decoding it.
TEST_F(DownloadQueue, APageCountsWhenItDecodesWholeAndATooLargeOneByItsHeader) {
  // This chapter is never queued. It lends one real JPEG from which the altered bodies below are
  // made.
  const auto& probe = freshChapter(4);
  const std::string jpeg = site().contentFor(probe.imagePaths()[1]);
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  // The same JPEG declaring 8000 x 6000 in its frame header.
  std::string huge = jpeg;
  const std::size_t sof = huge.find("\xFF\xC0");
  // Without this check a missing marker would go unnoticed: npos + 5 wraps round to 4, and the
  // replacement would overwrite bytes near the start of the file.
  ASSERT_NE(sof, std::string::npos);
  // The marker takes two bytes, the segment length two and the sample precision one, so the height
  // starts at offset 5 and the width follows it. High byte first, 0x1770 is 6000 and 0x1F40 is
  // 8000. The size of the file does not change.
  huge.replace(sof + 5, 4, std::string("\x17\x70\x1F\x40", 4));
  // A PNG made by the decoding library, then one byte of its image data
  // flipped: every chunk is whole, its checksum is wrong.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 60, 80);
  gdk_pixbuf_fill(pb, 0x336699FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "png", nullptr, nullptr));
  // The size is passed along because a PNG contains zero bytes, at which a plain C string would
  // end. The string owns a copy, so the library's buffer can be freed right after.
  std::string png(buffer, size);
  g_free(buffer);
  g_object_unref(pb);
  std::string badCrc = png;
  // The four letters of the chunk type are followed by its data, so + 6 lands on the third data
  // byte. Flipping one bit there keeps every length right and leaves the stored checksum not
  // matching.
  badCrc[badCrc.find("IDAT") + 6] ^= 0x40;
  const std::size_t firstScan = jpeg.find("\xFF\xDA");
  struct Case {
    const char* name;
    std::string body;
    bool stored;
  };
  const Case cases[] = {
      {"PNG", png, true},
      {"PNG with a wrong checksum in its image data", badCrc, false},
      {"JPEG without its end marker", jpeg.substr(0, jpeg.size() - 2), true},
      {"JPEG cut inside its scan", jpeg.substr(0, firstScan + (jpeg.size() - firstScan) / 2), false},
      {"JPEG of 8000 x 6000", huge, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::AlertView::dismissAllForTesting();
    queue()->resetForTesting();
    const auto& ch = freshChapter(4);
    const auto paths = firstPaths(ch, 3);
    demosite::Fault fault;
    fault.body = c.body;
    site().clearLog();
    site().setFault(paths[1], fault);
    queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
    ASSERT_TRUE(pumpUntil(idle));
    site().clearFaults();

    EXPECT_EQ(onDisk(paths[1]), c.stored);
    // A page that is accepted is asked for once; one that is refused uses up all three attempts,
    // just like a network failure.
    EXPECT_EQ(requestsFor(paths[1]), c.stored ? 1 : 3);
    EXPECT_EQ(FileManager::sharedFileManager()->getDownloadedCountOfBook(kBook).get(ch.title).intValue(),
              c.stored ? 3 : 2);
    EXPECT_EQ(ui::AlertView::visibleAlert() != nullptr, !c.stored) << "the alert only for a page given up";
    if (c.stored) {
      EXPECT_EQ(storedBytes(paths[1]), c.body);
    }
    // The view is tried with the oversized page only. For that one the size must come from the
    // header, the picture must be the notice, and no decoding may have begun when the call
    // returns.
    if (c.body != huge) continue;
    auto page = MyImageView::initWithFrame({0, 0, 300, 400});
    page->setImgWithImgName(ABC::s_getFilePathWithUrl(paths[1], "jpg"), false);
    EXPECT_EQ(page->imgSize(), (ui::Size{8000, 6000}));
    EXPECT_EQ(page->imageView()->image(), ui::Image::imageNamed("tooLarge.png"));
    EXPECT_FALSE(page->isDecoding());
  }
}

// Images 0 and 2 fail and nobody presses the button in between, so the second failure meets an
// alert that is still up. It neither queues another one nor raises the count above 1.
TEST_F(DownloadQueue, FailuresWhileTheAlertIsUpShowNothingAndAreNotCounted) {
  const auto& ch = freshChapter(4);
  const auto paths = firstPaths(ch, 3);
  demosite::Fault notFound;
  notFound.status = 404;
  site().setFault(paths[0], notFound);
  site().setFault(paths[2], notFound);
  queue()->downloadImgWithData(requestFor(kBook, ch.title, paths));
  ASSERT_TRUE(pumpUntil(idle));
  EXPECT_TRUE(ui::AlertView::visibleAlert());
  EXPECT_EQ(ui::AlertView::queuedCount(), 0u);
  EXPECT_EQ(queue()->needAlertCount(), 1);
  EXPECT_EQ(app->reportedIndexes(), std::vector<int>{1});
  // The chapter counts as done for the queue, with two images missing.
  EXPECT_FALSE(app->isWaitDownloadChapter(ch.title, kBook));
}

TEST_F(DownloadQueue, AFailedAttemptLeftFromAStoppedChapterShortensTheNextImagesRetries) {
  demosite::Fault notFound;
  notFound.status = 404;
  const auto& a = freshChapter(4);
  const auto aPaths = firstPaths(a, 2);
  site().setFault(aPaths[0], notFound);
  queue()->downloadImgWithData(requestFor(kBook, a.title, aPaths));
  // The first attempt fails; the worker then pauses on the standing clock.
  ASSERT_TRUE(dltest::turnUntil([&] { return requestsFor(aPaths[0]) == 1; }));
  queue()->stopDownloadOfChapters({a.title}, kBook);
  ASSERT_TRUE(pumpUntil([] { return queue()->workerCount() == 0; }));
  EXPECT_EQ(requestsFor(aPaths[0]), 1);

  const auto& b = freshChapter(4);
  const auto bPaths = firstPaths(b, 2);
  site().setFault(bPaths[0], notFound);
  queue()->downloadImgWithData(requestFor(kBook, b.title, bPaths));
  ASSERT_TRUE(pumpUntil(idle));
  // The number of failures is kept by the queue and outlives the stop: one of the three attempts
  // is already spent, so 3 - 1 = 2 are left for this image. The image after it starts afresh and
  // is stored.
  EXPECT_EQ(requestsFor(bPaths[0]), 2) << "one retry was used up by the stopped chapter";
  EXPECT_TRUE(ui::AlertView::visibleAlert());
  EXPECT_TRUE(onDisk(bPaths[1]));
}

TEST_F(DownloadQueue, StoppingTheRunningChapterEndsItAfterItsImageAndStartsTheNext) {
  const auto& a = freshChapter(8);
  const auto& b = freshChapter(4);
  queue()->downloadImgWithData(requestFor(kBook, a.title, a.imagePaths()));
  queue()->downloadImgWithData(requestFor(kBook, b.title, b.imagePaths()));
  EXPECT_EQ(titlesQueued(), (std::vector<std::string>{a.title, b.title}));
  // Two reports prove that the first chapter is under way, and with at least eight images it still
  // has some left to be cut off.
  ASSERT_TRUE(pumpUntil([&] { return app->reports.size() >= 2; }));

  queue()->stopDownloadOfChapters({a.title}, kBook);
  EXPECT_EQ(titlesQueued(), std::vector<std::string>{b.title});
  EXPECT_FALSE(app->isWaitDownloadChapter(a.title, kBook));
  EXPECT_TRUE(app->isWaitDownloadChapter(b.title, kBook));
  EXPECT_TRUE(app->downloadingChapter().isNil()) << "the record is cleared at once";
  // The flag stays up after the call because the worker has yet to see it. The worker finishes its
  // image first, and the next chapter has to wait for that.
  EXPECT_TRUE(queue()->isStopDownload());

  const double stoppedAt = RunLoop::main().now();
  ASSERT_TRUE(pumpUntil([&] { return app->isDownloadingChapter(b.title, kBook); }));
  EXPECT_LE(RunLoop::main().now() - stoppedAt, 1.5) << "the next chapter starts within about a second";
  ASSERT_TRUE(pumpUntil(idle));

  int aStored = 0;
  for (const auto& p : a.imagePaths()) aStored += onDisk(p);
  EXPECT_LT(aStored, static_cast<int>(a.imagePaths().size()));
  // Two images had been reported when the stop came and one more may have been under way, which
  // makes three; the bound of 4 leaves a little room above that.
  EXPECT_LE(aStored, 4) << "at most the image under way when the stop came";
  for (const auto& p : b.imagePaths()) EXPECT_TRUE(onDisk(p)) << p;
}

TEST_F(DownloadQueue, StoppingAQueuedChapterLeavesTheRunningOneAlone) {
  const auto& a = freshChapter(4);
  const auto& b = freshChapter(4);
  queue()->downloadImgWithData(requestFor(kBook, a.title, a.imagePaths()));
  queue()->downloadImgWithData(requestFor(kBook, b.title, b.imagePaths()));
  ASSERT_TRUE(pumpUntil([&] { return !app->reports.empty(); }));
  queue()->stopDownloadOfChapters({b.title}, kBook);
  EXPECT_EQ(titlesQueued(), std::vector<std::string>{a.title});
  EXPECT_TRUE(app->isDownloadingChapter(a.title, kBook));
  // The stop flag is meant for the running worker. Raising it for a chapter that is merely queued
  // would cut short the wrong one.
  EXPECT_FALSE(queue()->isStopDownload());
  ASSERT_TRUE(pumpUntil(idle));
  for (const auto& p : a.imagePaths()) EXPECT_TRUE(onDisk(p)) << p;
  for (const auto& p : b.imagePaths()) EXPECT_EQ(requestsFor(p), 0) << p;
}

TEST_F(DownloadQueue, StoppingABookTakesAllItsChaptersAndKeepsOtherBooks) {
  const auto& a = freshChapter(4);
  const auto& b = freshChapter(4);
  const auto& c = freshChapter(4);
  queue()->downloadImgWithData(requestFor(kBook, a.title, a.imagePaths()));
  // The other book's chapter stands between the two of the stopped book, so the removal has to
  // pick entries by book and cannot simply cut off the end of the list.
  queue()->downloadImgWithData(requestFor("manhua/other/", c.title, c.imagePaths()));
  queue()->downloadImgWithData(requestFor(kBook, b.title, b.imagePaths()));
  ASSERT_TRUE(pumpUntil([&] { return !app->reports.empty(); }));
  queue()->stopDownloadOfBook(kBook);
  EXPECT_EQ(titlesQueued(), std::vector<std::string>{c.title});
  EXPECT_FALSE(app->isWaitDownloadOfBook(kBook));
  EXPECT_FALSE(app->isDownloadingBook(kBook));
  EXPECT_TRUE(app->isWaitDownloadChapter(c.title, "manhua/other/"));
  ASSERT_TRUE(pumpUntil(idle));
  for (const auto& p : c.imagePaths()) EXPECT_TRUE(onDisk(p)) << p;
  for (const auto& p : b.imagePaths()) EXPECT_EQ(requestsFor(p), 0) << p;
}

TEST_F(DownloadQueue, StopAllWithNothingRunningLeavesTheFlagForTheNextWorkerToClear) {
  queue()->downloadImgWithData(requestFor(kBook, "第1话", {}));  // no images: straight to its end
  ASSERT_TRUE(pumpUntil(idle));
  // This mark is set on the delegate directly, with no entry in the queue behind it, so its
  // disappearance shows that stopping everything clears the waiting marks as well.
  app->addWaitDownloadChapter("第9话", "manhua/x/");
  queue()->stopAllDownload();
  EXPECT_TRUE(queue()->isStopDownload());
  EXPECT_FALSE(app->isWaitDownloadOfBook("manhua/x/"));

  const auto& ch = freshChapter(4);
  queue()->downloadImgWithData(requestFor(kBook, ch.title, ch.imagePaths()));
  ASSERT_TRUE(pumpUntil(idle));
  // With no worker around, the flag stayed up. The next worker has to lower it when it starts; if
  // it obeyed the old flag, the images below would be missing.
  EXPECT_FALSE(queue()->isStopDownload());
  for (const auto& p : ch.imagePaths()) EXPECT_TRUE(onDisk(p)) << p;
}

TEST_F(DownloadQueue, TheSameChapterTwiceIsQueuedTwiceWaitsOnceAndIsFetchedOnce) {
  const auto& ch = freshChapter(4);
  const auto request = requestFor(kBook, ch.title, ch.imagePaths());
  queue()->downloadImgWithData(request);
  queue()->downloadImgWithData(request);
  EXPECT_EQ(titlesQueued(), (std::vector<std::string>{ch.title, ch.title}));
  // Removing the waiting mark does not touch the queue: both entries still run, as the single
  // report with just the book shows, which comes from the second run.
  app->removeWaitDownloadOfChapter(ch.title, kBook);
  EXPECT_FALSE(app->isWaitDownloadChapter(ch.title, kBook)) << "the title was added only once";
  ASSERT_TRUE(pumpUntil(idle));
  for (const auto& p : ch.imagePaths()) EXPECT_EQ(requestsFor(p), 1) << p;
  EXPECT_EQ(app->bookOnlyReports(), 1) << "the second run finds everything on disk";
}

TEST_F(DownloadQueue, ARequestMarkedFirstPreemptsTheRunningChapterWhichResumesAfterIt) {
  const auto& a = freshChapter(8);
  const auto& b = freshChapter(4);
  queue()->downloadImgWithData(requestFor(kBook, a.title, a.imagePaths()));
  ASSERT_TRUE(pumpUntil([&] { return app->reports.size() >= 2; }));
  Value urgent = requestFor(kBook, b.title, b.imagePaths());
  urgent.set("downloadIsFirst", true);
  queue()->downloadImgWithData(urgent);
  // The interrupted chapter keeps its entry behind the urgent one, which is why it can resume
  // without being queued again.
  EXPECT_EQ(titlesQueued(), (std::vector<std::string>{b.title, a.title}));
  EXPECT_TRUE(app->downloadingChapter().isNil());
  ASSERT_TRUE(pumpUntil([&] { return app->isDownloadingChapter(b.title, kBook); }));
  ASSERT_TRUE(pumpUntil(idle));

  std::vector<std::string> order;  // chapter of each report, runs collapsed
  for (const auto& r : app->reports) {
    const std::string t = r.get("chapterName").stringValue();
    // Reports with only the book have no chapter name and are skipped. Neighbours with the same
    // title count once, so a, a, b, b, a becomes a, b, a.
    if (!t.empty() && (order.empty() || order.back() != t)) order.push_back(t);
  }
  EXPECT_EQ(order, (std::vector<std::string>{a.title, b.title, a.title}));
  for (const auto& p : a.imagePaths()) {
    EXPECT_TRUE(onDisk(p)) << p;
    EXPECT_EQ(requestsFor(p), 1) << "resumed without fetching again: " << p;
  }
}

TEST_F(DownloadQueue, InTheBackgroundWithoutWifiTheWorkerWaitsInPlace) {
  auto& defaults = foundation::UserDefaults::standard();
  const std::pair<const char*, std::function<void()>> waysBack[] = {
      {"wifi returns", [&] { defaults.setString("reachabilityOverride", "wifi"); }},
      {"foreground", [] { ui::Application::shared().enterForeground(); }},
  };
  for (const auto& [name, comeBack] : waysBack) {
    SCOPED_TRACE(name);
    const auto& ch = freshChapter(6);
    app->reports.clear();
    queue()->downloadImgWithData(requestFor(kBook, ch.title, ch.imagePaths()));
    ASSERT_TRUE(pumpUntil([&] { return app->reports.size() >= 2; }));
    // The network changes before the program leaves the foreground, so there is no moment in the
    // background in which fetching over wifi would still be allowed.
    defaults.setString("reachabilityOverride", "cellular");
    ui::Application::shared().enterBackground();
    ASSERT_TRUE(app->isEnterBackGround());
    // The image under way when the program left the foreground is finished.
    pumpUntil([] { return false; }, 1.5);
    const auto before = site().requests().size();
    pumpUntil([] { return false; }, 3);
    EXPECT_EQ(site().requests().size(), before) << "nothing fetched on cellular in the background";
    // Shows that the silence is a wait and not the end of the chapter: images are left, and the
    // chapter is still recorded as running.
    EXPECT_LT(app->reports.size(), ch.imagePaths().size());
    EXPECT_TRUE(app->isDownloadingChapter(ch.title, kBook));

    comeBack();
    ASSERT_TRUE(pumpUntil(idle));
    for (const auto& p : ch.imagePaths()) EXPECT_EQ(requestsFor(p), 1) << p;
    // After the case in which wifi returns the program is still in the background, and the next
    // case has to start from the foreground.
    ui::Application::shared().enterForeground();
  }
}

TEST_F(DownloadQueue, ADownloadThreadsHandOverIsCarriedToTheMainThread) {
  const auto& ch = freshChapter(4);
  std::atomic<bool> handedOver{false};
  std::thread thread([&] {
    queue()->downloadImgWithData(requestFor(kBook, ch.title, ch.imagePaths()));
    handedOver = true;
  });
  // The main thread keeps turning its loop until the call has returned, and joins only then. The
  // work is carried to this loop, so joining first could leave both threads waiting for each
  // other.
  ASSERT_TRUE(dltest::turnUntil([&] { return handedOver.load(); }));
  thread.join();
  EXPECT_TRUE(app->isWaitDownloadChapter(ch.title, kBook));
  EXPECT_TRUE(queue()->hasDownloadTimer());
  ASSERT_TRUE(pumpUntil(idle));
  for (const auto& p : ch.imagePaths()) EXPECT_TRUE(onDisk(p)) << p;
}

// The collection screen redraws its rows when a chapter starts and ends: the
// comic being downloaded carries a badge only meanwhile.
TEST_F(DownloadQueue, TheCollectionsBadgeFollowsTheChapterBeingFetched) {
  const auto& ch = freshChapter(4);
  const std::string cover = site().catalog().comics.at(0).coverPath;
  site().contentFor(cover);  // drawn here, not on the site's threads, should the row fetch it
  FileManager::sharedFileManager()->addACollectionInFileWithData(
      Value::dict({{"url", kBook}, {"label", "下载中"}, {"imgUrl", cover}}));
  auto collection = CollectionViewController::create();
  app->setCollectionViewController(collection);
  collection->view()->setFrame({0, 0, 320, 460});
  collection->setVFrame();
  // The badge is looked up anew on each call, since a redraw may replace the views in the rows.
  auto badge = [&] { return collection->view()->viewWithTag(CollectionViewController::kBadgeTag) != nullptr; };
  ASSERT_FALSE(badge());

  queue()->downloadImgWithData(requestFor(kBook, ch.title, ch.imagePaths()));
  ASSERT_TRUE(pumpUntil([&] { return !app->reports.empty(); }));
  EXPECT_TRUE(badge()) << "shown when the chapter started";
  ASSERT_TRUE(pumpUntil(idle));
  EXPECT_FALSE(badge()) << "gone when it ended";
  app->setCollectionViewController(nullptr);
}

// Pages finished while the reader shows their chapter appear in it at once.
TEST_F(DownloadQueue, PagesFinishedWhileTheReaderShowsTheirChapterAppearInIt) {
  const auto& ch = freshChapter(4);
  auto reader = std::make_shared<ContentViewController>();
  reader->setImgUrls(ch.imagePaths(), kBook, ch.title, 0, 0);
  reader->view();
  reader->updateView();
  app->setContentViewController(reader);
  ASSERT_TRUE(reader->midImgView());
  // The width of 0 is the starting point: the test never updates the reader again itself, so a
  // size seen later must have come from the finished downloads.
  ASSERT_EQ(reader->midImgView()->imgSize().width, 0) << "nothing on disk yet";

  queue()->downloadImgWithData(requestFor(kBook, ch.title, ch.imagePaths()));
  ASSERT_TRUE(pumpUntil(idle));
  EXPECT_GT(reader->midImgView()->imgSize().width, 0);
  EXPECT_GT(reader->nextImgView()->imgSize().width, 0);
  app->setContentViewController(nullptr);
}
