// bench-net-client LIST: the reader's HTTP client in a process of its own,
// fetching every address of LIST (one a line) one after another, as the
// chapter download does; the bodies are counted and dropped. Exit status 0
// when every fetch gave a 200 answer.

#include <cstdio>
#include <fstream>
#include <string>

#include "Platform/Net/HttpClient.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "bench-net-client: cannot read %s\n", argv[1]);
    return 2;
  }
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
