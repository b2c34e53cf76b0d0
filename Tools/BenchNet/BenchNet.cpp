// bench-net: whole processes side by side over the same 200 chapter images of
// the demo site, one connection each: the reader's HTTP client in a fresh
// process (bench-net-client) against the curl command line, so that process
// start counts on both sides.
//
//   bench-net [--rounds=N]
// The two take turns, N rounds (11 by default); the summary gives the
// minimum and the median of each and the ratio of the medians (client /
// curl), and checks that the client asked for the whole list over one
// connection. Exit status 1 when the ratio is over 1.0 or the client opened
// more than one connection.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tools/DemoSite/DemoSite.h"
#include "Tools/ToolArgs/ToolArgs.h"

#ifndef BENCH_NET_CLIENT
#define BENCH_NET_CLIENT "bench-net-client"
#endif

extern char** environ;

namespace {

constexpr std::size_t kImages = 200;
constexpr double kTargetRatio = 1.0;

// Runs a program to its end; its time from spawn to exit, or a negative value
// when it could not run or failed.
double runProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const toolargs::Tool me{"bench-net",
                          "usage: bench-net [--rounds=N]\n"
                          "Fetches 200 chapter images of the demo site with the reader's client and with curl,\n"
                          "whole processes in turns, N rounds (11 by default, 1 to 1000)."};
  toolargs::answerHelp(me, argc, argv);
  int rounds = 11;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (auto value = toolargs::valueOf(a, "--rounds")) {
      rounds = static_cast<int>(toolargs::wholeNumber(me, "--rounds", value->c_str(), 1, 1000));
    } else {
      toolargs::refuse(me, "unknown argument \"" + a + "\"");
    }
  }
  demosite::Server site(demosite::Options{.port = 0, .seed = 1, .extraImageHosts = false});
  if (!site.start()) {
    std::fprintf(stderr, "bench-net: the demo site did not start\n");
    return 1;
  }
  // Chapter pages from the first chapters of the catalogue, drawn here once
  // so that neither side pays for drawing.
  std::vector<std::string> urls;
  std::size_t bytes = 0;
  for (const auto& comic : site.catalog().comics) {
    for (const auto& chapter : comic.chapters) {
      for (const auto& path : chapter.imagePaths()) {
        if (urls.size() == kImages) break;
        bytes += site.contentFor(path).size();
        urls.push_back(site.root() + path);
      }
    }
    if (urls.size() == kImages) break;
  }
  const auto folder = std::filesystem::temp_directory_path();
  const std::string list = (folder / ("bench-net-" + std::to_string(getpid()) + ".list")).string();
  const std::string curlConfig = (folder / ("bench-net-" + std::to_string(getpid()) + ".curl")).string();
  {
    std::ofstream l(list), c(curlConfig);
    for (const auto& u : urls) {
      l << u << "\n";
      c << "url = \"" << u << "\"\noutput = \"/dev/null\"\n";
    }
  }

  std::vector<double> client, curl;
  int clientConnections = 0;
  int status = 0;
  for (int r = 0; r < rounds && status == 0; ++r) {
    // Turns: the client first in even rounds, curl first in odd ones.
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (r % 2 == 0)) {
        site.clearLog();
        double t = runProcess({BENCH_NET_CLIENT, list});
        clientConnections = std::max(clientConnections, site.connectionCount());
        if (t < 0) {
          std::fprintf(stderr, "bench-net: the client failed\n");
          status = 1;
          break;
        }
        client.push_back(t);
      } else {
        double t = runProcess({"curl", "--silent", "--show-error", "--fail", "--config", curlConfig});
        if (t < 0) {
          std::fprintf(stderr, "bench-net: the curl command line failed\n");
          status = 1;
          break;
        }
        curl.push_back(t);
      }
    }
  }
  std::filesystem::remove(list);
  std::filesystem::remove(curlConfig);
  if (status != 0) return status;

  const double ratio = median(client) / median(curl);
  std::printf("\nwhole processes, %zu chapter images (%.1f MB), %d rounds in turns:\n", urls.size(), bytes / 1e6,
              rounds);
  std::printf("  client process     min %8.2f ms   median %8.2f ms\n", minimum(client) * 1e3, median(client) * 1e3);
  std::printf("  curl command line  min %8.2f ms   median %8.2f ms\n", minimum(curl) * 1e3, median(curl) * 1e3);
  std::printf("  ratio of medians   %8.3f  (of minimums %.3f; target <= %.1f)\n", ratio,
              minimum(client) / minimum(curl), kTargetRatio);
  std::printf("  client connections per round: %d (limit 1)\n", clientConnections);
  const bool pass = ratio <= kTargetRatio && clientConnections == 1;
  std::printf("  %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
