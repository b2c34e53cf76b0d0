/*
 * Picks three adjacent loopback ports by listening on all of them at once; the holders release
 * them as the call returns, so a caller has to bind them itself soon afterwards.
 */
#include "Tests/Tools/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace tooltest {

PortHolder::PortHolder(int port) {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    fd = -1;
  }
}

PortHolder::~PortHolder() {
  if (fd >= 0) close(fd);
}

int freePortRun() {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(20000, 60000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    // The highest start is 60000, so the run ends at 60002 at most, below 65535.
    const int base = pick(random);
    PortHolder a(base), b(base + 1), c(base + 2);
    if (a.fd >= 0 && b.fd >= 0 && c.fd >= 0) return base;
  }
  return 0;
}

}  // namespace tooltest
