// Two threads record images of one book at the same time while a third reads
// the counts: the one lock of the store loses no index and no reader sees a
// count go back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Base/ABC.h"
#include "Src/Site/FileManager.h"

using foundation::Value;

namespace {

TEST(ProgressLock, ConcurrentSavesLoseNothing) {
  FileManager& store = *FileManager::sharedFileManager();
  const std::string book = "manhua/threads/";
  constexpr int kImages = 120;
  store.saveInFileWithAllCount(kImages, book, "sized");

  auto writer = [&](int parity) {
    for (int i = parity; i < kImages; i += 2) {
      store.saveInFileWithDownloadedIndex(i, book, "sized");
      store.saveInFileWithDownloadedIndex(i, book, "unsized");
    }
  };
  std::atomic<bool> writing{true};
  std::atomic<bool> wentBack{false};
  std::thread reader([&] {
    long long last = 0;
    while (writing) {
      Value counts = store.getDownloadedCountOfBook(book);
      long long now = counts.get("unsized").intValue();
      if (now < last) wentBack = true;
      last = now;
    }
  });
  std::thread even(writer, 0);
  std::thread odd(writer, 1);
  even.join();
  odd.join();
  writing = false;
  reader.join();

  EXPECT_FALSE(wentBack);
  Value file = ABC::readFromFileWithName("downloadInfo_" + ABC::md5(book) + ".plist");
  EXPECT_EQ(file.get("sized"), Value::dict({{"imageCount", kImages}, {"downloadCOunt", kImages}}));
  const Value& unsized = file.get("unsized");
  EXPECT_EQ(unsized.get("downloadCOunt"), Value(kImages));
  std::vector<bool> seen(kImages, false);
  for (const Value& i : unsized.get("downloadIndex").array()) seen.at(static_cast<std::size_t>(i.intValue())) = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kImages);
}

}  // namespace
