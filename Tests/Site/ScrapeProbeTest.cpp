// The scrape probe as a person runs it: the real program against the demo
// site, its JSON on standard output, its exit status and one-line messages.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Tests/Site/SiteTestSupport.h"
#include "Tests/Support/RunProgram.h"

namespace {

using ProbeRun = testsupport::ProgramRun;

ProbeRun scrape(const std::vector<std::string>& args) { return testsupport::runProgram(SCRAPE_PATH, args); }

// The tests share the one demo site and take their expected counts and texts from that server's
// own catalog, so the demo data can change without new numbers here.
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
    // Expected length of each listed array: one entry per comic, chapter or search hit, and 1 for
    // the replies that hold a single value.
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
    // Options go before the command, so {"category", "2", "0"} runs as --root, the address,
    // category, 2, 0.
    std::vector<std::string> args = {"--root", root()};
    args.insert(args.end(), k.args.begin(), k.args.end());
    ProbeRun run = scrape(args);
    ASSERT_EQ(run.status, 0) << k.args[0] << ": " << run.err;
    // With exceptions off, output that is not JSON gives a discarded value, which is no object, so
    // the next assertion fails and shows the output.
    nlohmann::json reply = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << run.out;
    for (const std::string& key : k.keys) {
      // This check has to come before the subscript below, which would insert a null for a missing
      // key.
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
  // A page that does not exist counts as an empty result, not as a failure: the status stays 0,
  // unlike the 1 for a site that cannot be reached.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "null\n");
}

TEST_F(ScrapeProbeTest, BadArgumentsAndUnreachableSitesFailWithOneLine) {
  const struct {
    std::vector<std::string> args;
    // 2 for arguments that are refused, an ftp root among them; 1 when the arguments are good but
    // the site does not answer.
    int status;
  } cases[] = {
      {{}, 2},
      {{"--root", root(), "bogus"}, 2},
      {{"--root", root(), "category", "12", "0"}, 2},
      {{"--root", root(), "category", "-1", "0"}, 2},
      {{"--root", root(), "category", "two", "0"}, 2},
      {{"--root", root(), "detail"}, 2},
      {{"--root", root(), "--nothing", "x", "top"}, 2},
      {{"--root", root(), "--timeout", "soon", "top"}, 2},
      {{"--root", "ftp://127.0.0.1/", "top"}, 2},
      {{"--root", sitetest::unreachableAddress(), "top"}, 1},
      {{"--root", sitetest::unreachableAddress(), "search", "x"}, 1},
  };
  for (const auto& c : cases) {
    ProbeRun run = scrape(c.args);
    // The first case has no arguments, and back() on an empty vector is undefined.
    std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(run.status, c.status) << shown << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << shown;
    // Must stop here on empty output: find would give npos and size() - 1 would wrap to the same
    // value, so the check below would pass.
    ASSERT_FALSE(run.err.empty()) << shown;
    // The first line break must be the last character: "ab\n" gives 2 and 2, "a\nb\n" gives 1 and
    // 3.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << ": " << run.err;
  }
}

}  // namespace
