#include "webframe/testing/ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "webframe/port_probe.h"

namespace webframe::testing {

namespace {

// The first port the system hands out for outgoing connections and for
// bind(0). A port from below it is never taken as the source port of some
// other test's connection between our check and the server's bind.
uint16_t ephemeral_low() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  if (range >> low && low > 12000 && low <= 65535) return static_cast<uint16_t>(low);
  return 32768;
}

bool binds(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Above 10080, the highest of the ports that fetch and the web views refuse
// to call ("bad port"): a node there could not be reached by a page.
constexpr unsigned kLowestPort = 10081;

uint16_t free_port() {
  static thread_local std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<unsigned> below(kLowestPort, ephemeral_low() - 2u);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<uint16_t>(below(pick));
    if (binds(port) && loopback_port_free(port)) return port;
  }
  return 0;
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
