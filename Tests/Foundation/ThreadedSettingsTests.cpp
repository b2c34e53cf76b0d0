/*
 * Checks that settings written by four threads at once can be read back at once by their writer,
 * and again after the file is reopened.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "Tests/Support/TempFolders.h"

using foundation::UserDefaults;

// The download threads, the queues and the main thread all touch the settings.
TEST(ThreadedSettings, WritesFromManyThreadsAreAllKept) {
  auto& store = UserDefaults::standard();
  std::string path = testsupport::makeTempDir("threaded-settings") + "/settings.plist";
  store.openAtPath(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &store] {
      for (int i = 0; i < 20; ++i) {
        std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
        // Each thread has its own keys, so the immediate reading is predictable: thread 3 at i =
        // 19 stores 319 under "t3k19".
        store.setInteger(key, t * 100 + i);
        EXPECT_EQ(store.integerForKey(key), t * 100 + i);
        store.stringForKey("siteRoot");
      }
    });
  }
  for (auto& th : threads) th.join();
  // Opening the path again, once the writers have joined, makes the checks below depend on what
  // reached the file.
  store.openAtPath(path);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(store.integerForKey("t" + std::to_string(t) + "k" + std::to_string(i)), t * 100 + i);
    }
  }
}
