// demo-site [--port N] [--seed N] [--fault PATTERN=SWITCHES]...: serves the
// demo comic site until SIGINT or SIGTERM. The first line of standard output
// is the site root. It does not start when any of its ports is taken, so two
// sites never share one.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Tools/DemoSite/DemoSite.h"
#include "Tools/ToolArgs/ToolArgs.h"

namespace {

// Each switch of a fault and what its value must be; the usage is made from
// the same table, so a refused switch is explained in its own words.
struct Switch {
  const char* name;
  const char* expects;  // nullptr: a switch without a value
  const char* does;
};
constexpr Switch kSwitches[] = {
    {"status", "a status from 100 to 599", "answers that status"},
    {"delay", "seconds from 0 to 3600", "waits before answering"},
    {"drop", "a number of bytes", "sends that much of the body without a length, then closes"},
    {"cut", "a number of bytes", "announces the whole body, sends that much, then closes"},
    {"trickle", "seconds from 0 to 3600", "spreads the body over that time"},
    {"drip", "seconds from 0 to 3600", "announces the body, then sends a byte each time that passes"},
    {"gzip", nullptr, "compresses the body"},
    {"gbk", nullptr, "encodes a page in GBK"},
    {"charset", "a charset name", "declares that charset in a page"},
    {"header-charset", "a charset name", "names that charset in the answer's content type only"},
    {"redirect", "an address", "redirects there"},
    {"cookie", "a cookie text", "sets that cookie"},
    {"port", "a port from 1 to 65535", "only on that host port"},
};

toolargs::Tool tool() {
  std::string usage =
      "usage: demo-site [--port N] [--seed N] [--fault PATTERN=SWITCH,...]...\n"
      "Serves the demo comic site on 127.0.0.1, port N (18080 by default; 0 takes free ports) and the\n"
      "next two for the image hosts, until SIGINT or SIGTERM. The first line of output is the site root.\n"
      "  --seed N   the seed the whole site follows (0 to 4294967295)\n"
      "  --fault    answers paths matching PATTERN (\"*\" matches any run of characters) as the switches say:";
  for (const Switch& s : kSwitches) {
    char line[160];
    std::snprintf(line, sizeof line, "\n    %-14s %s%s%s", (std::string(s.name) + (s.expects ? ":VALUE" : "")).c_str(),
                  s.does, s.expects ? "; VALUE: " : "", s.expects ? s.expects : "");
    usage += line;
  }
  return {"demo-site", usage};
}

// Names what is wrong with a fault parseFault refused: the first switch that
// is refused on its own, with what it expects.
std::string faultProblem(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    return "--fault expects PATTERN=SWITCH,..., not \"" + text + "\"";
  const std::string switches = text.substr(eq + 1);
  for (std::size_t at = 0; at <= switches.size();) {
    std::size_t comma = switches.find(',', at);
    if (comma == std::string::npos) comma = switches.size();
    const std::string item = switches.substr(at, comma - at);
    at = comma + 1;
    std::string pattern;
    demosite::Fault fault;
    if (demosite::parseFault("x=" + item, pattern, fault)) continue;
    const std::size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    for (const Switch& s : kSwitches) {
      if (name != s.name) continue;
      return "--fault switch \"" + item + "\": " + name +
             (s.expects ? std::string(" expects ") + s.expects + ", not \"" + value + "\"" : std::string(" takes no value"));
    }
    std::string known;
    for (const Switch& s : kSwitches) known += std::string(known.empty() ? "" : ", ") + s.name;
    return "--fault switch \"" + item + "\" is none of " + known;
  }
  return "--fault \"" + text + "\" cannot be read";
}

}  // namespace

int main(int argc, char** argv) {
  const toolargs::Tool me = tool();
  toolargs::answerHelp(me, argc, argv);
  demosite::Options options;
  options.port = 18080;
  std::vector<std::pair<std::string, demosite::Fault>> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port") {
      options.port = static_cast<int>(toolargs::wholeNumber(me, a, toolargs::takeValue(argc, argv, i), 0, 65533));
    } else if (a == "--seed") {
      options.seed = static_cast<unsigned>(toolargs::wholeNumber(me, a, toolargs::takeValue(argc, argv, i), 0, 4294967295L));
    } else if (a == "--fault") {
      const char* text = toolargs::takeValue(argc, argv, i);
      if (!text) toolargs::refuse(me, "--fault expects PATTERN=SWITCH,...");
      std::string pattern;
      demosite::Fault fault;
      if (!demosite::parseFault(text, pattern, fault)) toolargs::refuse(me, faultProblem(text));
      faults.emplace_back(pattern, fault);
    } else {
      toolargs::refuse(me, "unknown argument \"" + a + "\"");
    }
  }
  // Block the signals before the server's threads start so that only the
  // waiting loop below sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  demosite::Server server(options);
  for (auto& [pattern, fault] : faults) server.setFault(pattern, fault);
  // Every host answers "demo-site/pid" with this process's id, set last so
  // that no fault given above hides it: a script that started the site can
  // tell it from another server on the same port.
  demosite::Fault identity;
  identity.status = 200;
  identity.body = std::to_string(getpid());
  server.setFault("demo-site/pid", identity);
  if (!server.start()) {
    std::fprintf(stderr, "demo-site: %s\n", server.startProblem().c_str());
    return 1;
  }
  std::printf("%s\n", server.root().c_str());
  auto hosts = server.imageHosts();
  for (std::size_t i = 0; i < hosts.size(); ++i) std::printf("imageHost%zu %s\n", i, hosts[i].c_str());
  std::printf("blogFlagUrl %s\nblogInfoUrl %s\nblogMoreAppUrl %s\nfeedUrl %s\nblogKeywordAreaId %s\n",
              server.flagUrl().c_str(), server.infoUrl().c_str(), server.moreAppUrl().c_str(),
              server.feedUrl().c_str(), server.keywordAreaId().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
