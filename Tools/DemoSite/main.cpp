// demo-site [--port N] [--seed N] [--fault PATTERN=SWITCHES]...: serves the
// demo comic site until SIGINT or SIGTERM. The first line of standard output
// is the site root.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Tools/DemoSite/DemoSite.h"

namespace {
// Succeeds only if strtol consumes the whole text and the value lies in lo..hi, so "80x" and ""
// are refused and out stays untouched. errno is cleared first because strtol sets it on overflow
// but never resets it.
bool parseNumber(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < lo || v > hi) return false;
  out = v;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  demosite::Options options;
  options.port = 18080;
  // Held back until the whole command line is read, since the server is built from the finished
  // options.
  std::vector<std::pair<std::string, demosite::Fault>> faults;
  for (int i = 1; i < argc; ++i) {
    long v = 0;
    // A missing or out-of-range value fails this test and ends in the usage branch: "--port 70000"
    // exits with 2.
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc && parseNumber(argv[i + 1], 0, 65533, v)) {
      options.port = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc && parseNumber(argv[i + 1], 0, 4294967295L, v)) {
      options.seed = static_cast<unsigned>(v);
      ++i;
    } else if (!std::strcmp(argv[i], "--fault") && i + 1 < argc) {
      std::string pattern;
      demosite::Fault fault;
      if (!demosite::parseFault(argv[i + 1], pattern, fault)) {
        std::fprintf(stderr, "demo-site: cannot read the fault \"%s\"\n", argv[i + 1]);
        return 2;
      }
      faults.emplace_back(pattern, fault);
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--port N] [--seed N] [--fault PATTERN=SWITCH,...]\n"
                   "switches: status:N delay:S drop:BYTES cut:BYTES trickle:S gzip gbk charset:NAME redirect:ADDRESS "
                   "cookie:TEXT port:N\n",
                   argv[0]);
      return 2;
    }
  }
  // Block the signals before the server's threads start so that only the
  // waiting loop below sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // New threads inherit this mask. sigwait also needs the signals blocked, or their default action
  // could end the process before stop() runs.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  demosite::Server server(options);
  for (auto& [pattern, fault] : faults) server.setFault(pattern, fault);
  if (!server.start()) {
    std::fprintf(stderr, "demo-site: cannot listen on port %d\n", options.port);
    return 1;
  }
  std::printf("%s\n", server.root().c_str());
  auto hosts = server.imageHosts();
  for (std::size_t i = 0; i < hosts.size(); ++i) std::printf("imageHost%zu %s\n", i, hosts[i].c_str());
  std::printf("blogFlagUrl %s\nblogInfoUrl %s\nblogMoreAppUrl %s\nfeedUrl %s\nblogKeywordAreaId %s\n",
              server.flagUrl().c_str(), server.infoUrl().c_str(), server.moreAppUrl().c_str(),
              server.feedUrl().c_str(), server.keywordAreaId().c_str());
  // Output to a pipe is fully buffered, so without the flush a reader could wait for the root
  // while this process sleeps in sigwait.
  std::fflush(stdout);

  int sig = 0;
  // Takes the pending signal without a handler, so stop() runs as ordinary code on the main
  // thread.
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
