#include "webframe/port_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webframe {
namespace {

// A TCP socket bound to `address` on a port the kernel picks, set up as
// servers set theirs up (SO_REUSEADDR).
struct Socket {
  int fd = -1;
  uint16_t port = 0;
  explicit Socket(uint32_t address, bool listening) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind";
    if (listening && listen(fd, 4) != 0) ADD_FAILURE() << "listen";
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Socket() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

TEST(PortProbe, PortWithAListeningServerIsTaken) {
  for (uint32_t address : {INADDR_LOOPBACK, INADDR_ANY}) {
    Socket server(address, true);
    EXPECT_FALSE(loopback_port_free(server.port));
    server.close();
    EXPECT_TRUE(loopback_port_free(server.port));
  }
}

TEST(PortProbe, PortWithOnlyClosedConnectionsLingeringIsFree) {
  Socket server(INADDR_LOOPBACK, true);
  const uint16_t port = server.port;
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int accepted = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  // The server side closes first, so its end of the connection lingers on
  // the port (FIN_WAIT2, then TIME_WAIT), as after a node that served
  // clients and ended.
  close(accepted);
  char c;
  EXPECT_EQ(read(client, &c, 1), 0);
  close(client);
  server.close();
  EXPECT_TRUE(loopback_port_free(port));
}

}  // namespace
}  // namespace webframe
