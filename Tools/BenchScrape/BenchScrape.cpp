// bench-scrape: the scraping engine's real job on one page (parse, every
// expression of the page kind's table with the value rules, and on detail
// pages the introduction cut from the page text) on pages of realistic size
// from the demo site (a list of 40 comics, detail pages of 300 and 2,000
// chapters, and the other kinds), beside lxml (python3-lxml, the same
// libxml2) doing the same on the same page files: the same expressions, the
// same value rules, the same introduction.
//
//   bench-scrape [--rounds=N] [--seconds=S] [--page=NAME] [--no_lxml] [--check_ratio] [benchmark flags]
// The two sides take turns, N rounds (5 by default) of S seconds (0.3) per
// page and side, so that both see the same machine load; the summary gives
// the minimum and the median of each side per page and the ratio of the
// medians (ours / lxml). The target is a ratio of at most 0.7 on every page;
// --check_ratio makes a page over it fail the run. A page whose values differ
// in number between the two sides is reported, since then the two do not do
// the same job. --page keeps one page, --no_lxml measures this side alone
// (for a profiler).
//
// Before the comparison, a Google Benchmark case times the announcement
// feed's reading as the number of its items grows.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Platform/Net/HttpClient.h"
#include "Src/Site/GrabbleData.h"
#include "Src/Site/GrabbleEngine.h"
#include "Tools/DemoSite/DemoSite.h"
#include "Tools/ToolArgs/ToolArgs.h"

#ifndef BENCH_SCRAPE_LXML_SCRIPT
#define BENCH_SCRAPE_LXML_SCRIPT "lxml_bench.py"
#endif

namespace {

constexpr double kTargetRatio = 0.7;

struct Page {
  std::string name;
  GrabbleData::Kind kind;
  std::string html;
  std::string file;
};

std::vector<Page> g_pages;
// The names of g_pages, for --page.
const std::string kPageNames[] = {"list-40", "ranking", "update", "detail-300", "detail-2000", "chapter", "search", "blog"};
// Seconds per page of each round, per page name.
std::map<std::string, std::vector<double>> g_lxmlSeconds;
std::map<std::string, std::vector<double>> g_oursSeconds;
// Values per key of each side, per page name.
std::map<std::string, std::map<std::string, std::size_t>> g_lxmlCounts;
std::map<std::string, std::map<std::string, std::size_t>> g_oursCounts;

std::string fetch(const std::string& url) {
  net::HttpResponse r = net::HttpClient::shared().get(url);
  if (!r.ok() || r.status != 200) {
    std::fprintf(stderr, "bench-scrape: cannot fetch %s\n", url.c_str());
    std::exit(1);
  }
  return r.bodyText();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line + "\n");
  return out;
}

// A page rebuilt with exactly count item lines (those starting with
// itemStart), taken in turn from items; the lines around the first run of
// items stay as served.
std::string withItems(const std::string& page, const std::string& itemStart, const std::vector<std::string>& items,
                      std::size_t count) {
  std::string before, after;
  bool seen = false;
  for (const std::string& line : lines(page)) {
    bool item = line.rfind(itemStart, 0) == 0;
    if (item) seen = true;
    else (seen ? after : before) += line;
  }
  std::string out = before;
  for (std::size_t i = 0; i < count; ++i) out += items[i % items.size()];
  return out + after;
}

std::vector<std::string> itemLines(const std::string& page, const std::string& itemStart) {
  std::vector<std::string> out;
  for (const std::string& line : lines(page)) {
    if (line.rfind(itemStart, 0) == 0) out.push_back(line);
  }
  return out;
}

void buildPages(demosite::Server& site, const std::string& folder) {
  const demosite::Catalog& cat = site.catalog();
  std::string root = site.root();

  // Forty comics from the category lists, in the category page's own form.
  std::string list = fetch(root + *GrabbleData::categoryPath(2, 0));
  std::vector<std::string> listItems;
  for (int c = 0; c < 12 && listItems.size() < 40; ++c) {
    for (std::size_t p = 0; p < cat.categoryPages[c].size() && listItems.size() < 40; ++p) {
      for (auto& item : itemLines(fetch(root + *GrabbleData::categoryPath(c, static_cast<int>(p))), "<li>"))
        listItems.push_back(item);
    }
  }
  const demosite::Comic& big = cat.comics[static_cast<std::size_t>(cat.bigComic)];
  std::string detail = fetch(root + big.detailPath);
  std::vector<std::string> chapters = itemLines(detail, "<li><a href=");
  net::HttpRequest search;
  search.url = root + "comic/s.aspx";
  search.method = "POST";
  std::string body = "tbSTxt=" + net::formEncode(cat.comics[0].title.substr(0, 3));
  search.body.assign(body.begin(), body.end());

  g_pages = {
      {"list-40", GrabbleData::Kind::ComicList, withItems(list, "<li>", listItems, 40), ""},
      {"ranking", GrabbleData::Kind::ComicTop, fetch(root + "top/"), ""},
      {"update", GrabbleData::Kind::ComicUpdate, fetch(root + "comicupdate/"), ""},
      {"detail-300", GrabbleData::Kind::Chapter, withItems(detail, "<li><a href=", chapters, 300), ""},
      {"detail-2000", GrabbleData::Kind::Chapter, withItems(detail, "<li><a href=", chapters, 2000), ""},
      {"chapter", GrabbleData::Kind::ComicUrls, fetch(root + big.chapters.at(0).path), ""},
      {"search", GrabbleData::Kind::Search, net::HttpClient::shared().sendSynchronous(search).bodyText(), ""},
      {"blog", GrabbleData::Kind::MoreApp, fetch(site.moreAppUrl()), ""},
  };
  for (Page& p : g_pages) {
    p.file = folder + "/" + p.name + ".html";
    std::ofstream(p.file, std::ios::binary) << p.html;
  }
}

std::string keywordArea() { return "keyword_area"; }

// Runs the lxml side once over every page; false when python3-lxml is not
// there.
bool measureLxml(const std::string& folder, double seconds) {
  nlohmann::json jobs;
  jobs["seconds"] = seconds;
  for (const Page& p : g_pages) {
    GrabbleData::Table t = GrabbleData::tableFor(p.kind, keywordArea());
    // The parse job of the search reply builds no introduction.
    std::vector<std::string> keys = t.keys;
    if (p.kind == GrabbleData::Kind::Search) std::replace(keys.begin(), keys.end(), std::string("DetailBrief"), std::string("-"));
    jobs["pages"].push_back(
        {{"name", p.name}, {"file", p.file}, {"expressions", t.expressions}, {"keys", keys}, {"innerHtml", t.innerHtml}});
  }
  std::string jobsFile = folder + "/jobs.json";
  std::ofstream(jobsFile) << jobs.dump();
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // Every path here is ours: a mkdtemp folder and the script beside this file.
  std::string command = std::string(python) + " '" + BENCH_SCRAPE_LXML_SCRIPT + "' '" + jobsFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0 || out.empty()) {
    std::fprintf(stderr, "bench-scrape: python3-lxml not available; measuring this side only\n");
    return false;
  }
  nlohmann::json measured = nlohmann::json::parse(out, nullptr, false);
  if (!measured.is_object() || !measured["seconds"].is_object()) {
    std::fprintf(stderr, "bench-scrape: the lxml side gave no result\n");
    return false;
  }
  for (auto it = measured["seconds"].begin(); it != measured["seconds"].end(); ++it)
    if (it->is_number()) g_lxmlSeconds[it.key()].push_back(it->get<double>());
  for (auto it = measured["counts"].begin(); it != measured["counts"].end(); ++it)
    for (auto k = it->begin(); k != it->end(); ++k) g_lxmlCounts[it.key()][k.key()] = k->get<std::size_t>();
  return true;
}

// The engine's own evaluation of a page for seconds, as a fetch job (or the
// search reply's parse job) does it.
void measureOurs(const Page& page, double seconds) {
  GrabbleData::Table table = GrabbleData::tableFor(page.kind, keywordArea());
  const char* flag = table.innerHtml ? "1" : "0";
  const bool fetchJob = page.kind != GrabbleData::Kind::Search;
  const auto* data = reinterpret_cast<const std::uint8_t*>(page.html.data());
  auto run = [&] {
    return GrabbleEngine::evaluatePage(data, page.html.size(), table.expressions, table.keys, flag, fetchJob);
  };
  foundation::Value result = run();  // warm up
  auto& counts = g_oursCounts[page.name];
  if (result.isDictionary())
    for (const auto& [key, values] : result.dictionary()) counts[key] = values.count();
  std::size_t iterations = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    foundation::Value r = run();
    if (r.count() != result.count()) std::abort();  // keeps the work from being optimised away
    ++iterations;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds || iterations < 5);
  g_oursSeconds[page.name].push_back(elapsed / static_cast<double>(iterations));
}

// The announcement feed of n items: the time per item stays flat as n grows.
void BM_FeedItems(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string feed = "<?xml version=\"1.0\"?><rss><channel>";
  for (int i = 0; i < n; ++i) feed += "<item><title>t</title><description>d</description></item>";
  feed += "</channel></rss>";
  const foundation::Bytes bytes(feed.begin(), feed.end());
  for (auto _ : state) benchmark::DoNotOptimize(ABC::feedItems(bytes));
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

double minimum(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const toolargs::Tool me{
      "bench-scrape",
      "usage: bench-scrape [--rounds=N] [--seconds=S] [--page=NAME] [--no_lxml] [--check_ratio] [--benchmark_...]\n"
      "Times the scraping engine beside lxml on the demo site's pages, in turns: N rounds (5 by default, 1 to 1000)\n"
      "of S seconds (0.3, 0.01 to 60) per page and side. --page keeps one page (list-40, ranking, update,\n"
      "detail-300, detail-2000, chapter, search, blog); --no_lxml measures this side alone; --check_ratio fails\n"
      "the run when a page is over the target. Google Benchmark's --benchmark_... flags are taken as well."};
  toolargs::answerHelp(me, argc, argv);
  int rounds = 5;
  double seconds = 0.3;
  bool checkRatio = false;
  bool lxml = true;
  std::string only;
  // Google Benchmark takes its own flags; the rest are this tool's.
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (auto page = toolargs::valueOf(a, "--page")) {
      if (std::find(std::begin(kPageNames), std::end(kPageNames), *page) == std::end(kPageNames)) {
        std::string names;
        for (const std::string& n : kPageNames) names += (names.empty() ? "" : ", ") + n;
        toolargs::refuse(me, "--page expects one of " + names + ", not \"" + *page + "\"");
      }
      only = *page;
    } else if (a == "--no_lxml") {
      lxml = false;
    } else if (auto value = toolargs::valueOf(a, "--rounds")) {
      rounds = static_cast<int>(toolargs::wholeNumber(me, "--rounds", value->c_str(), 1, 1000));
    } else if (auto value = toolargs::valueOf(a, "--seconds")) {
      seconds = toolargs::number(me, "--seconds", value->c_str(), 0.01, 60);
    } else if (a == "--check_ratio") {
      checkRatio = true;
    } else {
      toolargs::refuse(me, "unknown argument \"" + a + "\"");
    }
  }

  benchmark::RegisterBenchmark("FeedItems", BM_FeedItems)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  char folderTemplate[] = "/tmp/bench-scrape-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  std::string folder = folderTemplate;
  {
    demosite::Server site;
    if (!site.start()) {
      std::fprintf(stderr, "bench-scrape: the demo site did not start\n");
      return 1;
    }
    buildPages(site, folder);
    site.stop();
  }
  if (!only.empty()) std::erase_if(g_pages, [&](const Page& p) { return p.name != only; });
  for (int r = 0; r < rounds; ++r) {
    // Turns: lxml first in even rounds, ours first in odd ones.
    if (r % 2 == 0 && lxml) lxml = measureLxml(folder, seconds);
    for (const Page& p : g_pages) measureOurs(p, seconds);
    if (r % 2 == 1 && lxml) lxml = measureLxml(folder, seconds);
    std::fprintf(stderr, "bench-scrape: round %d of %d done\n", r + 1, rounds);
  }

  int status = 0;
  std::printf("\n%-12s %7s %21s %21s %7s  (%d rounds; target ratio <= %.1f)\n", "page", "KB", "ours us min / median",
              "lxml us min / median", "ratio", rounds, kTargetRatio);
  for (const Page& p : g_pages) {
    const auto& ours = g_oursSeconds[p.name];
    const auto& ref = g_lxmlSeconds[p.name];
    std::printf("%-12s %7.1f %10.1f / %8.1f", p.name.c_str(), p.html.size() / 1024.0, minimum(ours) * 1e6,
                median(ours) * 1e6);
    if (ref.empty()) {
      std::printf(" %21s %7s\n", "-", "-");
      continue;
    }
    const double ratio = median(ours) / median(ref);
    const bool over = ratio > kTargetRatio;
    std::printf(" %10.1f / %8.1f %7.2f%s\n", minimum(ref) * 1e6, median(ref) * 1e6, ratio,
                over ? "  over the target" : "");
    if (over && checkRatio) status = 1;
    if (g_lxmlCounts[p.name] != g_oursCounts[p.name]) {
      std::printf("  %s: the two sides found different values:", p.name.c_str());
      for (const auto& [k, n] : g_oursCounts[p.name]) std::printf(" %s ours %zu lxml %zu;", k.c_str(), n, g_lxmlCounts[p.name][k]);
      std::printf("\n");
      if (checkRatio) status = 1;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
