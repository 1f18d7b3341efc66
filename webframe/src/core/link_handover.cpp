#include "webframe/link_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "webframe/json.h"

namespace webframe {

namespace link_handover_impl {

// Far more than a few links; a bound keeps a stuck caller from filling memory.
constexpr size_t kMaxHandOver = 256 * 1024;
constexpr int kWaitMs = 5000;
constexpr std::string_view kTaken = "ok\n";

socklen_t abstract_address(const std::string& channel, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(channel.size(), sizeof addr.sun_path - 1);
  // A leading zero byte: a name in the abstract namespace, no file.
  std::memcpy(addr.sun_path + 1, channel.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, kWaitMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT)) return false;
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the other side ends its part, at most `limit` bytes.
std::optional<std::string> read_all(int fd, size_t limit) {
  std::string out;
  char buf[4096];
  for (;;) {
    if (!wait_for(fd, POLLIN)) return std::nullopt;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

struct HandOverSocket {
  int fd;
  ~HandOverSocket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace link_handover_impl

using namespace link_handover_impl;

std::string link_channel(std::string_view program, const std::filesystem::path& folder) {
  // FNV-1a: the same name in every build of the program.
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : folder.string()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(program) + "-links-" + std::to_string(::getuid()) + "-" + hex;
}

bool hand_over_links(const std::string& channel, const std::vector<std::string>& links) {
  HandOverSocket s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return false;
  sockaddr_un addr;
  const socklen_t len = abstract_address(channel, addr);
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) return false;
  // Links go only to a process of this user.
  if (!same_user(s.fd)) return false;
  if (!send_all(s.fd, Json(links).dump(-1, ' ', false, Json::error_handler_t::replace))) {
    return false;
  }
  ::shutdown(s.fd, SHUT_WR);
  auto answer = read_all(s.fd, kTaken.size());
  return answer && *answer == kTaken;
}

Result<LinkListener> LinkListener::open(const std::string& channel) {
  HandOverSocket s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0) return make_error(std::string("cannot make a socket: ") + std::strerror(errno));
  sockaddr_un addr;
  const socklen_t len = abstract_address(channel, addr);
  if (::bind(s.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(s.fd, 8) != 0) {
    return make_error(std::string("cannot listen for links: ") + std::strerror(errno));
  }
  LinkListener listener(s.fd);
  s.fd = -1;
  return listener;
}

LinkListener::LinkListener(LinkListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LinkListener& LinkListener::operator=(LinkListener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LinkListener::~LinkListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::vector<std::string>> LinkListener::accept_one() const {
  // Called when the listener is readable; a caller that did not wait for
  // that waits here, as the other side's connect may still be on its way.
  if (!wait_for(fd_, POLLIN)) return std::nullopt;
  HandOverSocket c{::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)};
  if (c.fd < 0 || !same_user(c.fd)) return std::nullopt;
  auto text = read_all(c.fd, kMaxHandOver);
  if (!text) return std::nullopt;
  const Json list = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<std::string> links;
  for (const Json& link : list) {
    if (!link.is_string()) return std::nullopt;
    links.push_back(link.get<std::string>());
  }
  if (!send_all(c.fd, kTaken)) return std::nullopt;
  return links;
}

}  // namespace webframe
