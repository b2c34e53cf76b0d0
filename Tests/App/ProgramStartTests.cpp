// The program itself, started on stored files that earlier runs left damaged
// or half written: it starts, keeps the damaged settings aside and clears the
// temporary files of writes that were cut off.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/TempFolders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using foundation::Bytes;

// Runs the program headless on a script with the XDG folders under root;
// its exit status, or -1 when it was killed or took longer than a minute.
int runProgram(const std::string& root, const std::string& script) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0) env.push_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + root + "/config");
  env.push_back("XDG_CACHE_HOME=" + root + "/cache");
  env.push_back("XDG_DATA_HOME=" + root + "/data");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = COMIC_PROGRAM, headless = "--headless", scriptFlag = "--script", scriptPath = script;
  char* argv[] = {program.data(), headless.data(), scriptFlag.data(), scriptPath.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TEST(ProgramStart, DamagedSettingsAreKeptAsideAndStaleTemporaryFilesGo) {
  const std::string root = testsupport::makeTempDir("program");
  const std::string config = root + "/config/comic-reader", caches = root + "/cache/comic-reader",
                    documents = root + "/data/comic-reader";
  for (const auto& d : {config, caches, documents}) fs::create_directories(d);

  // One NUL inside a text of the settings file.
  const std::string settings = std::string(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>myFlag</key>\n\t<integer>11</integer>\n"
      "\t<key>currentReadDetailUrl</key>\n\t<string>manhua/1\0/</string>\n</dict>\n</plist>\n",
      189);
  ASSERT_TRUE(foundation::writeFileAtomically(config + "/settings.plist", settings));
  // In every folder the program writes: a temporary file of a write killed
  // an hour ago, one of a write that may still be running, a stored file.
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& d : {config, caches, documents}) {
    ASSERT_TRUE(foundation::writeFileAtomically(d + "/collectionData.plist.tmp-Ab12Cd", std::string("half")));
    fs::last_write_time(d + "/collectionData.plist.tmp-Ab12Cd", anHourAgo);
    ASSERT_TRUE(foundation::writeFileAtomically(d + "/collectionData.plist.tmp-Fresh1", std::string("now")));
    ASSERT_TRUE(foundation::writeFileAtomically(d + "/kept.data", std::string("kept")));
    fs::last_write_time(d + "/kept.data", anHourAgo);
  }
  const std::string script = root + "/start.script";
  ASSERT_TRUE(foundation::writeFileAtomically(script, std::string("expect text 收藏\n")));

  EXPECT_EQ(runProgram(root, script), 0) << "the program starts and shows its tabs";

  EXPECT_EQ(foundation::readFileBytes(config + "/settings.plist.damaged"), bytesOf(settings));
  auto written = foundation::plist::readFile(config + "/settings.plist");
  ASSERT_TRUE(written && written->isDictionary()) << "a new settings file replaces the damaged one";
  EXPECT_FALSE(written->has("currentReadDetailUrl"));
  for (const auto& d : {config, caches, documents}) {
    EXPECT_FALSE(foundation::fileExists(d + "/collectionData.plist.tmp-Ab12Cd")) << d;
    EXPECT_TRUE(foundation::fileExists(d + "/collectionData.plist.tmp-Fresh1")) << d;
    EXPECT_EQ(foundation::readFileBytes(d + "/kept.data"), bytesOf("kept")) << d;
  }
}
