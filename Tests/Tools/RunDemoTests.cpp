// scripts/run-demo as a person runs it, on this build: a copy of the scripts
// in a folder of its own whose build/ is this build folder. It leaves the
// build's options as they are, runs the reader against the site it started,
// and stops with status 1 when another server holds the site's port.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Net/HttpClient.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/Tools/FreePorts.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

namespace fs = std::filesystem;

struct DemoRoot {
  std::string root, script;
};

DemoRoot makeDemoRoot() {
  DemoRoot d;
  d.root = testsupport::makeTempDir("run-demo");
  fs::create_directories(d.root + "/scripts");
  for (const char* name : {"run-demo", "install-deps"})
    fs::copy_file(std::string(COMIC_SOURCE_DIR) + "/scripts/" + name, d.root + "/scripts/" + name);
  fs::create_directory_symlink(COMIC_BUILD_DIR, d.root + "/build");
  d.script = d.root + "/steps.txt";
  // The wait lets the start's requests finish before the reader leaves.
  foundation::writeFileAtomically(d.script, std::string("expect text 收藏\nwait 1\n"));
  return d;
}

testsupport::ProgramRun runDemo(const DemoRoot& d, int port) {
  return testsupport::runProgram(
      d.root + "/scripts/run-demo", {"--headless", "--script", d.script},
      {"COMIC_DEMO_PORT=" + std::to_string(port), "XDG_CONFIG_HOME=" + d.root + "/config",
       "XDG_CACHE_HOME=" + d.root + "/cache", "XDG_DATA_HOME=" + d.root + "/data"});
}

std::string cmakeCache() {
  auto bytes = foundation::readFileBytes(std::string(COMIC_BUILD_DIR) + "/CMakeCache.txt");
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

// One test for both runs: every run writes the site's log into the one
// build folder.
TEST(RunDemo, RunsTheReaderOnlyAgainstTheSiteItStartedAndLeavesTheBuildAsConfigured) {
  const DemoRoot d = makeDemoRoot();
  const std::string cacheBefore = cmakeCache();
  ASSERT_NE(cacheBefore.find("COMIC_BUILD_TESTS:BOOL=ON"), std::string::npos);

  {
    const int port = tooltest::freePortRun();
    ASSERT_GT(port, 0);
    demosite::Options options;
    options.port = port;
    demosite::Server other(options);
    ASSERT_TRUE(other.start()) << other.startProblem();
    const auto r = runDemo(d, port);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("demo site at"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("run-demo: the demo site did not start:\ndemo-site: cannot listen on 127.0.0.1:" +
                         std::to_string(port) + ": the port is taken\n"),
              std::string::npos)
        << r.err;
    for (const auto& request : other.requests())
      EXPECT_EQ(request.path, "/demo-site/pid") << "only run-demo's own check reached the other server";
  }

  const int port = tooltest::freePortRun();
  ASSERT_GT(port, 0);
  const auto r = runDemo(d, port);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("run-demo: demo site at http://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos) << r.out;
  EXPECT_EQ(cmakeCache(), cacheBefore) << "the build keeps its options, tests included";
  EXPECT_TRUE(fs::exists(std::string(COMIC_BUILD_DIR) + "/bin/image-check"));
  EXPECT_EQ(net::HttpClient::shared().get("http://127.0.0.1:" + std::to_string(port) + "/").error,
            net::ErrorKind::ConnectionFailed)
      << "the site stops with the reader";
}
