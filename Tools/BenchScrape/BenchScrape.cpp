// bench-scrape: parse plus evaluation of each page kind's XPath table, with
// the value rules, on realistic pages of the demo site (a list of 40 comics,
// detail pages of 300 and 2,000 chapters, and the other kinds), measured
// beside lxml (python3-lxml, the same libxml2) on the same page files and
// the same expressions in the same run.
//
//   bench-scrape [--lxml_seconds=S] [--check_ratio] [benchmark flags]
// Each benchmark reports ours_us, lxml_us and ratio (ours / lxml); the
// summary at the end compares the best time of each side (lxml is measured
// before and after this side), and the target is a ratio of at most 0.7 on
// every page. --check_ratio makes a page over the target fail the run.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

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
std::map<std::string, double> g_lxmlSeconds;
std::map<std::string, double> g_oursSeconds;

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

// Runs the lxml side once over every page; an empty map when python3-lxml
// is not there.
void measureLxml(const std::string& folder, double seconds) {
  nlohmann::json jobs;
  jobs["seconds"] = seconds;
  for (const Page& p : g_pages) {
    GrabbleData::Table t = GrabbleData::tableFor(p.kind, keywordArea());
    jobs["pages"].push_back({{"name", p.name}, {"file", p.file}, {"expressions", t.expressions}});
  }
  std::string jobsFile = folder + "/jobs.json";
  std::ofstream(jobsFile) << jobs.dump();
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // Every path here is ours: a mkdtemp folder and the script beside this file.
  std::string command = std::string(python) + " '" + BENCH_SCRAPE_LXML_SCRIPT + "' '" + jobsFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0 || out.empty()) {
    std::fprintf(stderr, "bench-scrape: python3-lxml not available; measuring this side only\n");
    return;
  }
  nlohmann::json measured = nlohmann::json::parse(out, nullptr, false);
  if (!measured.is_object()) {
    std::fprintf(stderr, "bench-scrape: the lxml side gave no result\n");
    return;
  }
  for (auto it = measured.begin(); it != measured.end(); ++it) {
    if (!it->is_number()) continue;
    double seconds = it->get<double>();
    auto known = g_lxmlSeconds.find(it.key());
    if (known == g_lxmlSeconds.end() || seconds < known->second) g_lxmlSeconds[it.key()] = seconds;
  }
}

void BM_ParseAndEvaluate(benchmark::State& state, const Page* page) {
  GrabbleData::Table table = GrabbleData::tableFor(page->kind, keywordArea());
  const char* flag = table.innerHtml ? "1" : "0";
  const auto* data = reinterpret_cast<const std::uint8_t*>(page->html.data());
  std::size_t values = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    foundation::Value result =
        GrabbleEngine::evaluatePage(data, page->html.size(), table.expressions, table.keys, flag, false);
    values = result.count();
    benchmark::DoNotOptimize(result);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  // The best of the runs that timed enough iterations, as on the lxml side.
  if (state.iterations() >= 10) {
    auto it = g_oursSeconds.find(page->name);
    if (it == g_oursSeconds.end() || seconds < it->second) g_oursSeconds[page->name] = seconds;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page->html.size()));
  state.counters["keys"] = static_cast<double>(values);
  state.counters["ours_us"] = seconds * 1e6;
  auto lxml = g_lxmlSeconds.find(page->name);
  if (lxml != g_lxmlSeconds.end() && lxml->second > 0) {
    state.counters["lxml_us"] = lxml->second * 1e6;
    state.counters["ratio"] = seconds / lxml->second;
  }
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

}  // namespace

int main(int argc, char** argv) {
  double lxmlSeconds = 0.5;
  bool checkRatio = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--lxml_seconds=", 0) == 0) {
      lxmlSeconds = std::atof(a.c_str() + 15);
    } else if (a == "--check_ratio") {
      checkRatio = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());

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
  measureLxml(folder, lxmlSeconds);

  for (const Page& p : g_pages) {
    benchmark::RegisterBenchmark(("ParseAndEvaluate/" + p.name).c_str(), BM_ParseAndEvaluate, &p)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("FeedItems", BM_FeedItems)
      ->Arg(1000)
      ->Arg(10000)
      ->Arg(40000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Once more after this side, so that a change of load between the two
  // phases does not favour either.
  measureLxml(folder, lxmlSeconds);

  int status = 0;
  std::printf("\n%-12s %12s %12s %8s  (target ratio <= %.1f)\n", "page", "ours us", "lxml us", "ratio", kTargetRatio);
  for (const Page& p : g_pages) {
    auto ours = g_oursSeconds.find(p.name);
    auto lxml = g_lxmlSeconds.find(p.name);
    if (ours == g_oursSeconds.end()) continue;
    if (lxml == g_lxmlSeconds.end()) {
      std::printf("%-12s %12.1f %12s %8s\n", p.name.c_str(), ours->second * 1e6, "-", "-");
      continue;
    }
    double ratio = ours->second / lxml->second;
    bool over = ratio > kTargetRatio;
    std::printf("%-12s %12.1f %12.1f %8.2f%s\n", p.name.c_str(), ours->second * 1e6, lxml->second * 1e6, ratio,
                over ? "  over the target" : "");
    if (over && checkRatio) status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
