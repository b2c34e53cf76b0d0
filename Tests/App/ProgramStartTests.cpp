// The program itself, started on stored files that earlier runs left damaged
// or half written: it starts, keeps the damaged settings aside and clears the
// temporary files of writes that were cut off.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/TempFolders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using foundation::Bytes;

// Starts the program headless with the XDG folders under root, its error
// output going to errorFile when one is named; its process id, or -1.
pid_t startProgram(const std::string& root, std::vector<std::string> args, const std::string& errorFile = "") {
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
  args.insert(args.begin(), {COMIC_PROGRAM, "--headless"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, COMIC_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

// The exit status of a started program, or -1 when it was killed or did not
// end within the limit (it is then killed).
int waitForProgram(pid_t pid, std::chrono::seconds limit = std::chrono::minutes(1)) {
  if (pid <= 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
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

// Runs the program on a script; its exit status.
int runProgram(const std::string& root, const std::string& script) {
  return waitForProgram(startProgram(root, {"--script", script}));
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

// Whether a program holds the settings folder under root, as the system's
// table of locks shows it (probing with a lock of our own could turn a
// starting copy away). Waits up to 20 s for it.
bool folderHeld(const std::string& root) {
  const std::string lockFile = root + "/config/comic-reader/comic-reader.lock";
  for (int i = 0; i < 400; ++i) {
    struct stat st {};
    if (stat(lockFile.c_str(), &st) == 0) {
      std::ifstream locks("/proc/locks");
      const std::string inode = ":" + std::to_string(st.st_ino);
      for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, id;
        fields >> number >> kind >> mode >> access >> pid >> id;
        if (kind == "FLOCK" && id.size() > inode.size() && id.compare(id.size() - inode.size(), inode.size(), inode) == 0)
          return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void stop(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A second copy on the settings folder of a running one says so and ends at
// once; a copy on another folder runs beside it, and once the first has ended
// its folder can be taken again. The copies run until they are ended.
TEST(ProgramStart, ASecondCopyOnTheSameSettingsRefusesToStart) {
  const std::string first = testsupport::makeTempDir("first"), other = testsupport::makeTempDir("other");
  const pid_t running = startProgram(first, {});
  ASSERT_GT(running, 0);
  ASSERT_TRUE(folderHeld(first)) << "the first copy takes its settings folder";

  const std::string errors = first + "/second.err";
  EXPECT_EQ(waitForProgram(startProgram(first, {}, errors), std::chrono::seconds(20)), 1);
  const auto said = foundation::readFileBytes(errors);
  ASSERT_TRUE(said);
  EXPECT_EQ(std::string(said->begin(), said->end()),
            "comic-reader: another copy is already running on the settings in " + first + "/config/comic-reader\n");

  const pid_t beside = startProgram(other, {});
  EXPECT_TRUE(folderHeld(other)) << "a copy on another folder starts";
  int status = 0;
  EXPECT_EQ(waitpid(running, &status, WNOHANG), 0) << "the first copy runs on";
  stop(beside);
  stop(running);

  const pid_t again = startProgram(first, {});
  EXPECT_TRUE(folderHeld(first)) << "the folder is free again once the first copy has ended";
  stop(again);
}
