// bench-net-client LIST: the reader's HTTP client in a process of its own,
// fetching every address of LIST (one a line) one after another, as the
// chapter download does; the bodies are counted and dropped. Exit status 0
// when every fetch gave a 200 answer.

#include <cstdio>
#include <fstream>
#include <string>

#include "Platform/Net/HttpClient.h"
#include "Tools/ToolArgs/ToolArgs.h"

int main(int argc, char** argv) {
  const toolargs::Tool me{"bench-net-client",
                          "usage: bench-net-client LIST\n"
                          "Fetches every address of the file LIST (one a line) with the reader's HTTP client."};
  toolargs::answerHelp(me, argc, argv);
  if (argc != 2) toolargs::refuse(me, "expects one LIST file");
  if (const std::string problem = toolargs::fileProblem(argv[1]); !problem.empty())
    toolargs::refuse(me, std::string(argv[1]) + " " + problem);
  std::ifstream list(argv[1]);
  if (!list) toolargs::refuse(me, std::string(argv[1]) + " cannot be read");
  std::size_t bytes = 0;
  for (std::string url; std::getline(list, url);) {
    if (url.empty()) continue;
    net::HttpResponse r = net::HttpClient::shared().get(url);
    if (!r.ok() || r.status != 200) {
      std::fprintf(stderr, "bench-net-client: %s failed\n", url.c_str());
      return 1;
    }
    bytes += r.body.size();
  }
  return bytes > 0 ? 0 : 1;
}
