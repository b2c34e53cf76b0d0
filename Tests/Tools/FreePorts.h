#pragma once
// Loopback ports for tests that start servers by port number.

namespace tooltest {

// The first of three consecutive ports that were free on 127.0.0.1 a moment
// ago (another process may still take one).
int freePortRun();

// A listening socket on 127.0.0.1:port, closed on destruction; fd is -1 when
// the port could not be taken.
struct PortHolder {
  explicit PortHolder(int port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  int fd = -1;
};

}  // namespace tooltest
