// Every tool's command line as a person types it: --help answers with the
// usage and status 0, a bad value is refused in one line naming the option and
// what it expects (status 2), and a folder where a file belongs is called one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TempFolders.h"

namespace {

bool built(const std::string& tool) { return std::string(COMIC_BUILT_TOOLS).find(" " + tool + " ") != std::string::npos; }

testsupport::ProgramRun run(const std::string& tool, const std::vector<std::string>& args) {
  return testsupport::runProgram(std::string(COMIC_TOOL_DIR) + "/" + tool, args);
}

const char* const kTools[] = {"demo-site", "scrape",           "image-check", "asset-maker",
                              "bench-net", "bench-net-client", "bench-scrape", "bench-ui"};

}  // namespace

TEST(ToolCommandLine, HelpPrintsTheUsageAndSucceeds) {
  for (const std::string tool : kTools) {
    if (!built(tool)) continue;
    for (const char* flag : {"--help", "-h"}) {
      const auto r = run(tool, {flag});
      EXPECT_EQ(r.status, 0) << tool << " " << flag << ": " << r.err;
      EXPECT_EQ(r.out.rfind("usage: " + tool + " ", 0), 0u) << tool << " " << flag << ": " << r.out;
      EXPECT_EQ(r.err, "") << tool << " " << flag;
    }
  }
}

TEST(ToolCommandLine, RefusesABadValueNamingTheOptionAndWhatItExpects) {
  const std::string folder = testsupport::makeTempDir("tool-args");
  const struct {
    const char* tool;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"demo-site", {"--port", "abc"}, 2, "", "demo-site: --port expects a whole number from 0 to 65533, not \"abc\"\n"},
      {"demo-site", {"--port", "70000"}, 2, "", "demo-site: --port expects a whole number from 0 to 65533, not \"70000\"\n"},
      {"demo-site", {"--seed"}, 2, "", "demo-site: --seed expects a whole number from 0 to 4294967295\n"},
      {"demo-site", {"--fault", "imgs/*=status:abc"}, 2, "",
       "demo-site: --fault switch \"status:abc\": status expects a status from 100 to 599, not \"abc\"\n"},
      {"demo-site", {"--fault", "imgs/*=delay:1,gzip:yes"}, 2, "", "demo-site: --fault switch \"gzip:yes\": gzip takes no value\n"},
      {"demo-site", {"--fault", "imgs/*"}, 2, "", "demo-site: --fault expects PATTERN=SWITCH,..., not \"imgs/*\"\n"},
      {"demo-site", {"--colour"}, 2, "", "demo-site: unknown argument \"--colour\"\n"},
      {"scrape", {"--timeout", "soon", "top"}, 2, "", "scrape: --timeout expects a whole number from 1 to 3600, not \"soon\"\n"},
      {"image-check", {"--size"}, 2, "", "image-check: unknown option \"--size\"\n"},
      {"image-check", {folder}, 1, folder + ": refused: is a folder\n", ""},
      {"asset-maker", {"--icon", "huge", folder + "/icon.png"}, 2, "",
       "asset-maker: --icon expects a whole number from 16 to 1024, not \"huge\"\n"},
      {"asset-maker", {"--icon", "64", folder}, 2, "", "asset-maker: " + folder + " is a folder\n"},
      {"bench-net", {"--rounds=abc"}, 2, "", "bench-net: --rounds expects a whole number from 1 to 1000, not \"abc\"\n"},
      {"bench-net", {"--rounds=0"}, 2, "", "bench-net: --rounds expects a whole number from 1 to 1000, not \"0\"\n"},
      {"bench-net-client", {folder}, 2, "", "bench-net-client: " + folder + " is a folder\n"},
      {"bench-scrape", {"--seconds=fast"}, 2, "", "bench-scrape: --seconds expects a number from 0.01 to 60, not \"fast\"\n"},
      {"bench-scrape", {"--page=cover"}, 2, "",
       "bench-scrape: --page expects one of list-40, ranking, update, detail-300, detail-2000, chapter, search, blog, "
       "not \"cover\"\n"},
      {"bench-ui", {"--reader-run", "many"}, 2, "", "bench-ui: --reader-run expects a whole number from 1 to 100000, not \"many\"\n"},
      {"bench-ui", {"--turns=5"}, 2, "", "bench-ui: unknown argument \"--turns=5\"\n"},
  };
  for (const auto& c : cases) {
    if (!built(c.tool)) continue;
    const auto r = run(c.tool, c.args);
    const std::string shown = std::string(c.tool) + " " + c.args.front();
    EXPECT_EQ(r.status, c.status) << shown << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
}
