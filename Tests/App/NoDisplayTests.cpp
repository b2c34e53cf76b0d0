// The windowed program where no display answers: it says so and stops at
// once, instead of drawing into SDL's invisible stand-in for ever; a driver
// the user named is still taken.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Support/TempFolders.h"

// Starts the real program as a child process with a rewritten copy of the environment and judges
// it by its exit status and error output. preparedRoot makes a temporary folder with settings in
// it; runWindowed starts the child on that folder, waits for its end and hands both results back
// in an Outcome. The environment of the test process itself is only read, so no test changes what
// the next one inherits.
extern char** environ;

namespace {

struct Outcome {
  // Stays -1 too when the spawn fails or a signal ends the child, so neither the 0 nor the 1 the
  // tests expect can come from a run that did not exit by itself.
  int status = -1;  // -1: killed after the deadline
  std::string err;
};

// The windowed program with the display variables of the environment
// replaced by extra, its folders under root; killed after 20 s.
Outcome runWindowed(const std::string& root, const std::vector<std::string>& extra, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 tests for a prefix. The inherited entries must go, since with two
    // entries of one name it is not settled which one the child reads.
    bool replaced = entry.rfind("XDG_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
                    entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + root + "/config");
  env.push_back("XDG_CACHE_HOME=" + root + "/cache");
  env.push_back("XDG_DATA_HOME=" + root + "/data");
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not grow or change from here until
  // the spawn; the same holds for all and argv below.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = {COMIC_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string errFile = root + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 goes to a file and not a pipe, so the child cannot block on a full pipe while the
  // loop below only polls.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Outcome run;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With WNOHANG the call returns 0 while the child still runs, which leaves room to check the
  // deadline every 20 ms.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child is still reaped, or it would stay behind as a zombie; -1 then marks the
      // run so that its status is not decoded.
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (auto bytes = foundation::readFileBytes(errFile)) run.err.assign(bytes->begin(), bytes->end());
  return run;
}

// Folders whose settings hold the full mode, so that the start needs no network.
std::string preparedRoot() {
  const std::string root = testsupport::makeTempDir("nodisplay");
  // The folder lies under the XDG_CONFIG_HOME that runWindowed sets from the same root; it has to
  // exist before the settings are written into it.
  std::filesystem::create_directories(root + "/config/comic-reader");
  EXPECT_TRUE(foundation::writeFileAtomically(root + "/config/comic-reader/settings.plist",
                                              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                          "<plist version=\"1.0\">\n<dict>\n"
                                                          "\t<key>myFlag</key>\n\t<integer>11</integer>\n"
                                                          "</dict>\n</plist>\n")));
  return root;
}

}  // namespace

TEST(NoDisplay, TheWindowedProgramSaysSoAndStops) {
  const std::string root = preparedRoot();
  Outcome run = runWindowed(root, {}, {});
  EXPECT_EQ(run.status, 1) << "it stops, with a failure, rather than running unseen";
  EXPECT_NE(run.err.find("no display to open a window on"), std::string::npos) << run.err;
}

TEST(NoDisplay, AnInvisibleDriverTheUserNamedIsTaken) {
  const std::string root = preparedRoot();
  const std::string script = root + "/start.script";
  ASSERT_TRUE(foundation::writeFileAtomically(script, std::string("expect text 收藏\n")));
  // runWindowed drops an inherited SDL_VIDEODRIVER before adding this one, so the child sees the
  // offscreen driver whatever the test was started with.
  Outcome run = runWindowed(root, {"SDL_VIDEODRIVER=offscreen"}, {"--script", script});
  EXPECT_EQ(run.status, 0) << "the window opens on the driver asked for and reaches its tabs\n" << run.err;
}
