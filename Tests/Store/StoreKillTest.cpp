// The collection and a book's progress file stay readable when the process
// writing them is killed at any moment: a child rewrites both in a loop and
// is killed with SIGKILL after a different short time each round.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Base/ABC.h"
#include "Src/Site/FileManager.h"

using foundation::Value;

namespace {

Value bigEntry(long i) {
  return Value::dict({{"url", "manhua/" + std::to_string(i) + "/"},
                      {"label", std::string(160, 'a' + static_cast<char>(i % 26))},
                      {"imgUrl", "pic/" + std::to_string(i) + ".jpg"}});
}

[[noreturn]] void writeForever(const std::string& book) {
  FileManager& store = *FileManager::sharedFileManager();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (long i = 0;; ++i) {
    store.addACollectionInFileWithData(bigEntry(i % 400));
    if (i % 400 == 399) {
      std::vector<std::string> all;
      for (long k = 0; k < 400; ++k) all.push_back("manhua/" + std::to_string(k) + "/");
      store.removeCollectionInFIle(all);
    }
    store.saveInFileWithDownloadedIndex(i % 4000, book, "第1话");
    // Never outlive a parent that went away.
    if (std::chrono::steady_clock::now() > giveUp) _exit(0);
  }
}

TEST(StoreKill, FilesSurviveAKillAtAnyMoment) {
  FileManager& store = *FileManager::sharedFileManager();
  const std::string book = "manhua/killed/";
  const std::string progressName = "downloadInfo_" + ABC::md5(book) + ".plist";
  store.addACollectionInFileWithData(bigEntry(0));
  store.saveInFileWithAllCount(4000, book, "第1话");

  for (int round = 0; round < 16; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) writeForever(book);
    usleep(3000 + 1700 * round);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));

    Value collection = ABC::readFromFileWithName("collectionData.plist");
    ASSERT_TRUE(collection.isArray()) << "round " << round;
    for (const Value& e : collection.array()) EXPECT_TRUE(e.get("url").isString());
    Value progress = ABC::readFromFileWithName(progressName);
    ASSERT_TRUE(progress.isDictionary()) << "round " << round;
    const Value& chapter = progress.get("第1话");
    EXPECT_EQ(chapter.get("imageCount"), Value(4000));
    EXPECT_EQ(chapter.get("downloadCOunt").intValue(), static_cast<long long>(chapter.get("downloadIndex").count()));
  }
  // The child did write: the list grew beyond what the parent left.
  EXPECT_GT(store.getDownloadedCountOfBook(book).get("第1话").intValue(), 0);
}

}  // namespace
