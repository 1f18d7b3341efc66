#include "webframe/testing/ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "webframe/port_probe.h"

namespace webframe::testing {

uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

uint16_t free_port_pair() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint16_t port = free_port();
    if (port > 0 && port < 65535 && loopback_port_free(port) &&
        loopback_port_free(static_cast<uint16_t>(port + 1))) {
      return port;
    }
  }
  return 0;
}

}  // namespace webframe::testing
