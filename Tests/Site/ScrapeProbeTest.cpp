// The scrape probe as a person runs it: the real program against the demo
// site, its JSON on standard output, its exit status and one-line messages.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Tests/Site/SiteTestSupport.h"

extern char** environ;

namespace {

struct ProbeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the probe with args, no shell in between.
ProbeRun scrape(const std::vector<std::string>& args) {
  ProbeRun run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> all = {SCRAPE_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, SCRAPE_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned == 0) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, 30000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  close(out[0]);
  close(err[0]);
  return run;
}

class ScrapeProbeTest : public ::testing::Test {
 protected:
  static demosite::Server& site() { return sitetest::demoSite(); }
  static const demosite::Catalog& catalog() { return site().catalog(); }
  static std::string root() { return site().root(); }
};

TEST_F(ScrapeProbeTest, PrintsEachKindAsJson) {
  const demosite::Comic& c = catalog().comics.at(0);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> keys;  // every one present, all of one length
    std::size_t rows;
  } cases[] = {
      {{"top"}, {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"}, catalog().ranking.size()},
      {{"update"}, {"ComicName", "ComicMoreName", "ComicImg", "ComicDetailHtml"}, catalog().updateDays.at(0).size()},
      {{"update", demosite::Catalog::updateDayPath(1)}, {"ComicName", "ComicDetailHtml"}, catalog().updateDays.at(1).size()},
      {{"category", "2", "0"}, {"ComicName", "ComicImg", "ComicDetailHtml"}, catalog().categoryPages.at(2).at(0).comics.size()},
      {{"detail", c.detailPath}, {"DetailChapterName", "DetailComicImgHtml"}, c.chapters.size()},
      {{"chapter", c.chapters.at(0).path}, {"ComicUrls"}, 1},
      {{"search", c.title}, {"SearchName", "SearchDetailHtml", "SearchAuthor"}, catalog().search(c.title).size()},
      {{"flag"}, {"MyFlag"}, 1},
      {{"info"}, {"MyFlag"}, 1},
      {{"moreapp"}, {"moreApp"}, 1},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args = {"--root", root()};
    args.insert(args.end(), k.args.begin(), k.args.end());
    ProbeRun run = scrape(args);
    ASSERT_EQ(run.status, 0) << k.args[0] << ": " << run.err;
    nlohmann::json reply = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.out;
    for (const std::string& key : k.keys) {
      ASSERT_TRUE(reply.contains(key)) << k.args[0] << " " << key;
      EXPECT_EQ(reply[key].size(), k.rows) << k.args[0] << " " << key;
    }
  }

  ProbeRun detail = scrape({"--root", root(), "detail", c.detailPath});
  nlohmann::json reply = nlohmann::json::parse(detail.out);
  EXPECT_EQ(reply["DetailBrief"][0], c.briefText);
  EXPECT_EQ(reply["DetailName"][0], c.title);
}

TEST_F(ScrapeProbeTest, NothingMatchedIsNull) {
  ProbeRun run = scrape({"--root", root(), "detail", "no/such/page.html"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "null\n");
}

TEST_F(ScrapeProbeTest, BadArgumentsAndUnreachableSitesFailWithOneLine) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 1},
      {{"--root", root(), "bogus"}, 1},
      {{"--root", root(), "category", "12", "0"}, 1},
      {{"--root", root(), "category", "-1", "0"}, 1},
      {{"--root", root(), "category", "two", "0"}, 1},
      {{"--root", root(), "detail"}, 1},
      {{"--root", root(), "--nothing", "x", "top"}, 1},
      {{"--root", "ftp://127.0.0.1/", "top"}, 1},
      {{"--root", sitetest::unreachableAddress(), "top"}, 2},
      {{"--root", sitetest::unreachableAddress(), "search", "x"}, 2},
  };
  for (const auto& c : cases) {
    ProbeRun run = scrape(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << shown;
    ASSERT_FALSE(run.err.empty()) << shown;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << ": " << run.err;
  }
}

}  // namespace
