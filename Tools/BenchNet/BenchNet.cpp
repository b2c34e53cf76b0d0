// bench-net: the HTTP client against the curl command line on one list of
// 200 small images from the demo site.
//
// The Google Benchmark cases time each side alone. The comparison at the end
// runs both sides in turns within one run (so both see the same machine
// load), prints the median of each and their ratio, and checks that the
// client asked for the whole list over one connection. Exit status 1 when the
// client took more than 1.1 times the command line's time or opened more than
// one connection.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

extern char** environ;

namespace {

constexpr std::size_t kImages = 200;

struct Fixture {
  demosite::Server site{demosite::Options{.port = 0, .seed = 1, .extraImageHosts = false}};
  std::vector<std::string> urls;
  std::string curlConfig;
  bool ready = false;

  Fixture() {
    if (!site.start()) return;
    // The covers are the site's small pictures; chapter pages of the long
    // comic fill the list up to its length.
    for (const auto& c : site.catalog().comics) urls.push_back(c.coverPath);
    for (const auto& ch : site.catalog().comics[site.catalog().bigComic].chapters)
      for (const auto& p : ch.imagePaths())
        if (urls.size() < kImages) urls.push_back(p);
    urls.resize(std::min(urls.size(), kImages));
    // Drawn once here, so neither side pays for drawing.
    for (auto& u : urls) {
      site.contentFor(u);
      u = site.root() + u;
    }
    curlConfig = (std::filesystem::temp_directory_path() / ("bench-net-" + std::to_string(getpid()) + ".curl")).string();
    std::ofstream cfg(curlConfig);
    for (const auto& u : urls) cfg << "url = \"" << u << "\"\noutput = \"/dev/null\"\n";
    ready = cfg.good() && urls.size() == kImages;
  }
  ~Fixture() {
    if (!curlConfig.empty()) std::filesystem::remove(curlConfig);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One pass of the client over the list; false when a fetch failed.
bool clientPass(std::size_t& bytes) {
  for (const auto& u : fixture().urls) {
    auto r = net::HttpClient::shared().get(u);
    if (!r.ok() || r.status != 200) return false;
    bytes += r.body.size();
  }
  return true;
}

// One run of the curl command line over the list.
bool curlPass() {
  std::string config = fixture().curlConfig;
  const char* argv[] = {"curl", "--silent", "--show-error", "--fail", "--config", config.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(const std::function<bool()>& f, bool& ok) {
  auto t0 = std::chrono::steady_clock::now();
  ok = f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_HttpClient200Images(benchmark::State& state) {
  if (!fixture().ready) {
    state.SkipWithError("demo site did not start");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (!clientPass(bytes)) {
      state.SkipWithError("a fetch failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["images"] = static_cast<double>(kImages);
}
BENCHMARK(BM_HttpClient200Images)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLine200Images(benchmark::State& state) {
  if (!fixture().ready) {
    state.SkipWithError("demo site did not start");
    return;
  }
  for (auto _ : state) {
    if (!curlPass()) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.counters["images"] = static_cast<double>(kImages);
}
BENCHMARK(BM_CurlCommandLine200Images)->Unit(benchmark::kMillisecond)->UseRealTime();

int sideBySide() {
  Fixture& f = fixture();
  if (!f.ready) {
    std::fprintf(stderr, "bench-net: the demo site did not start\n");
    return 1;
  }
  constexpr int kRounds = 9;
  std::vector<double> client, curl;
  int clientConnections = 0;
  for (int round = 0; round < kRounds; ++round) {
    bool ok = false;
    // Each client round on a fresh thread, so it opens its connection anew
    // like the command line does and the log shows that round alone.
    f.site.clearLog();
    double t = 0;
    std::thread([&] {
      std::size_t bytes = 0;
      t = seconds([&] { return clientPass(bytes); }, ok);
    }).join();
    if (!ok) {
      std::fprintf(stderr, "bench-net: a client fetch failed\n");
      return 1;
    }
    client.push_back(t);
    clientConnections = std::max(clientConnections, f.site.connectionCount());
    curl.push_back(seconds(curlPass, ok));
    if (!ok) {
      std::fprintf(stderr, "bench-net: the curl command line failed\n");
      return 1;
    }
  }
  std::sort(client.begin(), client.end());
  std::sort(curl.begin(), curl.end());
  double c = client[kRounds / 2], k = curl[kRounds / 2];
  double ratio = c / k;
  std::printf("\nside by side, %zu images, median of %d rounds:\n", kImages, kRounds);
  std::printf("  HttpClient        %8.2f ms\n", c * 1000);
  std::printf("  curl command line %8.2f ms\n", k * 1000);
  std::printf("  ratio             %8.3f (limit 1.100)\n", ratio);
  std::printf("  client connections per round: %d (limit 1)\n", clientConnections);
  bool pass = ratio <= 1.1 && clientConnections == 1;
  std::printf("  %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return sideBySide();
}
