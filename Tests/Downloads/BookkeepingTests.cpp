// The application delegate's record of waiting chapters, the chapter being
// fetched and the waiting indexes, and the relays of progress.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Tests/Downloads/DownloadTestSupport.h"

using foundation::Value;

namespace {

// Makes a missing entry and an empty list look alike. Where the difference matters, the tests call
// getWaitingIndexOfBook itself.
std::vector<int> waiting(const AppDelegate& app, const std::string& book) {
  return app.getWaitingIndexOfBook(book).value_or(std::vector<int>{});
}

}  // namespace

TEST(Bookkeeping, WaitingChaptersKeepEachTitleOnceAndABookMayKeepAnEmptyList) {
  auto app = dltest::freshWorld();
  app->addWaitDownloadChapter("第1话", "manhua/1/");
  app->addWaitDownloadChapter("第2话", "manhua/1/");
  // A title already waiting is not added again, so the single removal further down is enough to
  // take it away.
  app->addWaitDownloadChapter("第1话", "manhua/1/");
  app->removeWaitDownloadOfChapter("第2话", "manhua/1/");
  EXPECT_TRUE(app->isWaitDownloadChapter("第1话", "manhua/1/"));
  EXPECT_FALSE(app->isWaitDownloadChapter("第2话", "manhua/1/"));
  EXPECT_FALSE(app->isWaitDownloadChapter("第1话", "manhua/2/")) << "titles count per book";

  // Removing the last title leaves an empty list, which counts as nothing
  // waiting; adding again starts the list anew.
  app->removeWaitDownloadOfChapter("第1话", "manhua/1/");
  EXPECT_FALSE(app->isWaitDownloadOfBook("manhua/1/"));
  EXPECT_FALSE(app->isWaitDownloadChapter("第1话", "manhua/1/"));
  app->removeWaitDownloadOfChapter("第1话", "manhua/1/");  // nothing left to remove
  app->addWaitDownloadChapter("第3话", "manhua/1/");
  EXPECT_TRUE(app->isWaitDownloadOfBook("manhua/1/"));

  // Missing arguments are refused and answer NO.
  app->addWaitDownloadChapter("", "manhua/9/");
  app->addWaitDownloadChapter("第1话", "");
  EXPECT_FALSE(app->isWaitDownloadOfBook("manhua/9/"));
  EXPECT_FALSE(app->isWaitDownloadOfBook(""));
  EXPECT_FALSE(app->isWaitDownloadChapter("", "manhua/1/"));

  app->addWaitDownloadChapter("第1话", "manhua/2/");
  app->removeWaitDownloadBook("manhua/1/");
  EXPECT_FALSE(app->isWaitDownloadOfBook("manhua/1/"));
  EXPECT_TRUE(app->isWaitDownloadOfBook("manhua/2/"));
  app->removeAllWaitDownload();
  EXPECT_FALSE(app->isWaitDownloadOfBook("manhua/2/"));
}

TEST(Bookkeeping, TheRecordAnswersOnlyForItsChapterOfItsBook) {
  auto app = dltest::freshWorld();
  app->setDownloadingChapter("第1话", "");  // incomplete: ignored
  EXPECT_TRUE(app->downloadingChapter().isNil());
  app->setDownloadingChapter("第1话", "manhua/1/");
  EXPECT_EQ(app->downloadingChapter(), Value::dict({{"chapter", "第1话"}, {"bookUrl", "manhua/1/"}}));
  EXPECT_TRUE(app->isDownloadingChapter("第1话", "manhua/1/"));
  EXPECT_FALSE(app->isDownloadingChapter("第1话", "manhua/2/"));
  EXPECT_FALSE(app->isDownloadingChapter("第2话", "manhua/1/"));
  EXPECT_TRUE(app->isDownloadingBook("manhua/1/"));
  EXPECT_FALSE(app->isDownloadingBook("manhua/2/"));

  // The book is gone from the record once this returns, yet the relay still names it, so it must
  // be read before the record is cleared.
  app->removeDownloadingRecord();
  EXPECT_EQ(app->downloadingRelays, std::vector<std::string>{"manhua/1/"}) << "the book whose chapter ended";
  EXPECT_FALSE(app->isDownloadingBook("manhua/1/"));
  app->removeDownloadingRecord();
  EXPECT_EQ(app->downloadingRelays.size(), 1u) << "no record, no relay";
}

TEST(Bookkeeping, WaitingIndexesAreACopyInOrderAndTheEntryGoesWithItsLastIndex) {
  auto app = dltest::freshWorld();
  std::vector<int> selection = {2, 7};
  app->addWaitingIndexs(selection, "b");
  selection.push_back(9);  // the screen goes on editing its selection
  EXPECT_EQ(waiting(*app, "b"), (std::vector<int>{2, 7}));
  // 2 is there already and keeps its place, 5 goes to the end: {2, 7} becomes {2, 7, 5}.
  app->addWaitingIndexs({5, 2}, "b");
  EXPECT_EQ(waiting(*app, "b"), (std::vector<int>{2, 7, 5}));
  EXPECT_EQ(app->getFirstWaitingIndexOfBook("b"), 2);
  EXPECT_TRUE(app->isWaitingIndex(5, "b"));
  EXPECT_TRUE(app->isAddedWaitingIndex(7, "b"));
  EXPECT_FALSE(app->isWaitingIndex(9, "b"));

  // An empty list changes nothing, and an empty book makes no entry.
  app->addWaitingIndexs({}, "b");
  app->addWaitingIndexs({1}, "");
  EXPECT_EQ(waiting(*app, "b"), (std::vector<int>{2, 7, 5}));
  EXPECT_FALSE(app->getWaitingIndexOfBook(""));

  app->removeWaitingIndex(2, "b");
  EXPECT_EQ(app->getFirstWaitingIndexOfBook("b"), 7);
  // 5 is taken out and 8, which is not in the list, is passed over.
  app->removeWaitingIndexs({5, 8}, "b");
  EXPECT_EQ(waiting(*app, "b"), (std::vector<int>{7}));
  app->removeWaitingIndex(7, "b");
  EXPECT_FALSE(app->getWaitingIndexOfBook("b")) << "the entry goes with its last index";
  EXPECT_FALSE(app->getFirstWaitingIndexOfBook("b"));
  app->removeWaitingIndex(7, "b");  // absent: nothing

  app->addWaitingIndexs({1, 2}, "b");
  app->addWaitingIndexs({3}, "c");
  app->removeWaitingIndexOfBook("b");
  EXPECT_FALSE(app->getWaitingIndexOfBook("b"));
  EXPECT_EQ(app->getFirstWaitingIndexOfBook("c"), 3);
  app->removeAllWaitingIndex();
  EXPECT_FALSE(app->getFirstWaitingIndexOfBook("c"));
}

// The download threads, the worker and the main thread change the same
// lists at once: every operation reads and writes a whole list under one
// lock, so no title and no index is lost.
TEST(Bookkeeping, ConcurrentChangesLoseNothing) {
  auto app = dltest::freshWorld();
  // Thread t uses the numbers from t * 200 to t * 200 + 199, so the four threads cover 0 to 799
  // with no number used twice, and a title or index missing at the end was lost by a race.
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&app, t] {
      for (int i = 0; i < kEach; ++i) {
        const int n = t * kEach + i;
        app->addWaitDownloadChapter("第" + std::to_string(n) + "话", "shared");
        app->addWaitingIndexs({n}, "shared");
        // Each thread adds and at once removes its own number, so this entry keeps coming and
        // going while others change it. It must be absent at the end.
        app->addWaitingIndexs({n}, "gone");
        app->removeWaitingIndex(n, "gone");
        // The record is overwritten by the four threads and read back at once; the answer is not
        // checked, the calls are there to run against each other.
        app->setDownloadingChapter("第" + std::to_string(n) + "话", "other");
        app->isDownloadingBook("other");
      }
    });
  }
  // The main thread waits here without turning its run loop, so the calls made above must not need
  // it; one that waited for the main thread would hang the test.
  for (auto& th : threads) th.join();
  for (int n = 0; n < kThreads * kEach; ++n) {
    ASSERT_TRUE(app->isWaitDownloadChapter("第" + std::to_string(n) + "话", "shared")) << n;
    ASSERT_TRUE(app->isWaitingIndex(n, "shared")) << n;
  }
  EXPECT_EQ(waiting(*app, "shared").size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_FALSE(app->getWaitingIndexOfBook("gone"));
}

TEST(Bookkeeping, RelaysFromAnotherThreadRunOnTheMainThread) {
  auto app = dltest::freshWorld();
  // A plain bool will do: it is set in a block that runs on the main thread and read there too.
  bool done = false;
  std::thread worker([&] {
    app->imageDownloaded(Value::dict({{"bookUrl", "b"}}));
    app->setDownloadingChapter("第1话", "b");
    app->removeDownloadingRecord();
    // Sent after the relays, so that done turning true means they have had their turn as well.
    foundation::RunLoop::main().performOnMain([&] { done = true; }, false);
  });
  // The loop is turned before the join: the relays need the main thread, which a join would block
  // while the worker may still be waiting for it.
  ASSERT_TRUE(dltest::turnUntil([&] { return done; }));
  worker.join();
  ASSERT_EQ(app->reports.size(), 1u);
  EXPECT_EQ(app->downloadingRelays, std::vector<std::string>{"b"});
}
