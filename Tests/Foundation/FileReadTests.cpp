/*
 * Reads small prepared files, links, a folder and a pipe through both reading functions and
 * compares status, bytes and whether something was found. A second test uses a kernel file whose
 * stated size is 0, so that the limit has to hold for the bytes really read.
 */
#include "Platform/Foundation/FileRead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "Tests/Support/TempFolders.h"

namespace {

using foundation::FileReadStatus;
namespace fs = std::filesystem;

// The largest possible length, so nothing is cut off the start that is kept.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileRead, OutcomesAndTheBytesKept) {
  const std::string dir = testsupport::makeTempDir("fileread");
  write(dir + "/five", "12345");
  write(dir + "/empty", "");
  fs::create_directory(dir + "/folder");
  fs::create_symlink(dir + "/five", dir + "/link");
  fs::create_symlink(dir + "/gone", dir + "/dangling");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string path;
    std::size_t maxBytes, keep;
    FileReadStatus status;
    std::string bytes;
    // Separate from the status: the pipe and the missing file are both Unreadable, but only the
    // pipe counts as found.
    bool found;
  } cases[] = {
      {"whole file", dir + "/five", 100, kAll, FileReadStatus::Ok, "12345", true},
      {"exactly at the limit", dir + "/five", 5, kAll, FileReadStatus::Ok, "12345", true},
      {"one byte over the limit", dir + "/five", 4, kAll, FileReadStatus::TooLarge, "", true},
      {"empty file", dir + "/empty", 0, kAll, FileReadStatus::Ok, "", true},
      {"through a link", dir + "/link", 100, kAll, FileReadStatus::Ok, "12345", true},
      {"the start only", dir + "/five", 100, 2, FileReadStatus::Ok, "12", true},
      {"a start longer than the file", dir + "/five", 100, 64, FileReadStatus::Ok, "12345", true},
      {"the limit is on the whole file, not the start", dir + "/five", 4, 2, FileReadStatus::TooLarge, "", true},
      {"missing", dir + "/missing", 100, kAll, FileReadStatus::Unreadable, "", false},
      {"a dangling link holds nothing", dir + "/dangling", 100, kAll, FileReadStatus::Unreadable, "", false},
      {"below a file", dir + "/five/x", 100, kAll, FileReadStatus::Unreadable, "", false},
      {"folder", dir + "/folder", 100, kAll, FileReadStatus::Folder, "", true},
      // Opening it would wait for a writer forever if the read blocked.
      {"a pipe is not a file", dir + "/pipe", 100, kAll, FileReadStatus::Unreadable, "", true},
  };
  for (const Case& c : cases) {
    // The old content must be gone even when the read fails, or a caller could take it for the
    // file's bytes.
    std::string out = "left from before";
    const foundation::FileRead read = foundation::readFileStart(c.path, c.maxBytes, c.keep, out);
    EXPECT_EQ(read.status, c.status) << c.what;
    EXPECT_EQ(out, c.bytes) << c.what;
    EXPECT_EQ(read.found(), c.found) << c.what;
    // The whole-file function has no length to keep, so it can only be compared on rows that keep
    // everything.
    if (c.keep == kAll) {
      std::vector<std::uint8_t> bytes{'x'};
      EXPECT_EQ(foundation::readWholeFile(c.path, c.maxBytes, bytes).status, c.status) << c.what;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.what;
    }
  }
}

TEST(FileRead, TheLimitHoldsForAFileLargerThanItsStatedSize) {
  // The kernel's files state a size of 0 and hold more: the same as a file
  // that grows between its size being asked and its bytes being read.
  const std::string path = "/proc/self/status";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 0);
  std::string out;
  ASSERT_TRUE(foundation::readWholeFile(path, 1 << 20, out).ok());
  EXPECT_NE(out.find("Name:"), std::string::npos);
  const std::size_t size = out.size();
  // Half of what was just read: for 1400 bytes the limit is 700. The stated size of 0 would pass
  // it, so the refusal must come from counting while reading.
  EXPECT_EQ(foundation::readWholeFile(path, size / 2, out).status, FileReadStatus::TooLarge);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(foundation::readFileStart(path, 1 << 20, 5, out).ok());
  EXPECT_EQ(out, "Name:");
}

}  // namespace
