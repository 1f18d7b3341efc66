/*
 * Passes links from a later start of a program to the process already running, over a Unix stream
 * socket in a folder private to the user. The sender writes one JSON array of strings, ends its
 * sending side and waits for the exact answer. LinkListener::open takes a lock file beside the
 * socket, binds the socket and starts one thread that polls for new callers, their data and a
 * wake-up. Both sides find the socket through socket_path and check the other's user id. The
 * OnLinks callback runs on the listener's thread, and the destructor wakes and joins that thread.
 */
#include "webframe/link_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <thread>
#include <utility>

#include "webframe/files.h"
#include "webframe/json.h"

namespace webframe {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace link_handover_impl {

// How long a later start waits, in all, for the first process to take its links.
constexpr auto kHandOverWait = std::chrono::seconds(5);
// The sender compares the answer exactly and also uses its length as the read limit, so a fourth
// byte already makes it a refusal.
constexpr std::string_view kTaken = "ok\n";

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind; otherwise both objects
// would close the same number, which might by then belong to another file.
struct HandOverSocket {
  int fd = -1;
  HandOverSocket() = default;
  explicit HandOverSocket(int f) : fd(f) {}
  HandOverSocket(HandOverSocket&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  HandOverSocket& operator=(HandOverSocket&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~HandOverSocket() {
    if (fd >= 0) ::close(fd);
  }
};

Result<fs::path> socket_path(const std::string& channel) {
  auto folder = link_folder();
  if (!folder) return std::move(folder).take_error();
  fs::path path = *folder / channel;
  // The comparison is >= because sun_path also needs room for the closing zero: with 108 bytes on
  // Linux, 107 characters still fit.
  if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
    return make_error("the link channel's path is too long: " + path.string());
  }
  return path;
}

// The path must have passed the length check in socket_path, as the copy has no bound of its own.
// It leaves out the closing zero, which memset has already supplied.
socklen_t socket_address(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return static_cast<socklen_t>(sizeof addr);
}

// The kernel records these credentials when the connection is made; the peer does not send them. A
// failed query counts as another user.
bool same_user(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
}

// Rounds up, so 0.3 ms left gives 1 and poll does not spin on a zero timeout. A past deadline
// gives 0 and a far one at most 60000, so for long deadlines a timeout does not yet mean that the
// deadline has passed.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// An error or hang-up also gives true, since poll reports those unasked; the send or recv that
// follows then meets the failure. After a signal it waits only for the time still left.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms_left(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by default
    // end the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the other side ends its part, at most `limit` bytes, by `deadline`.
std::optional<std::string> read_all(int fd, size_t limit, Clock::time_point deadline) {
  std::string out;
  char buf[4096];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

std::optional<std::vector<std::string>> parse_links(const std::string& text) {
  // Without exceptions, malformed text gives a discarded value, which is not an array and so is
  // refused below.
  const Json list = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<std::string> links;
  for (const Json& link : list) {
    // One entry of another type refuses the whole list, so links are never taken in part. An empty
    // array is a valid, empty list.
    if (!link.is_string()) return std::nullopt;
    links.push_back(link.get<std::string>());
  }
  return links;
}

}  // namespace link_handover_impl

using namespace link_handover_impl;

// The folder is hashed as spelled: "/x" and "/x/" give different channels, so both starts must
// pass the same form.
std::string link_channel(std::string_view program, const fs::path& folder) {
  // FNV-1a: the same name in every build of the program.
  uint64_t h = 1469598103934665603ull;
  // The unsigned type matters: as a signed char, 0xE9 would be sign-extended and flip the upper
  // bits of h too. The multiplication wraps modulo 2^64.
  for (const unsigned char c : folder.string()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(program) + "-links-" + hex;
}

Result<fs::path> link_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    // A runtime folder that fails the check is passed over without an error, and the temporary
    // folder is used instead.
    if (check_private_folder(runtime)) return fs::path(runtime);
  }
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  const fs::path folder = temp / ("webframe-" + std::to_string(::geteuid()));
  // EEXIST is no failure here, because the check below decides whether the existing folder will
  // do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error("cannot make " + folder.string() + ": " + system_error_text(errno));
  }
  // A folder made first by someone else (or opened up) is no place for a channel.
  if (auto check = check_private_folder(folder); !check) return std::move(check).take_error();
  return folder;
}

// False tells the caller to keep its links. The listener announces links before it answers, so a
// lost or late answer gives false as well.
bool hand_over_links(const std::string& channel, const std::vector<std::string>& links) {
  const auto deadline = Clock::now() + kHandOverWait;
  auto path = socket_path(channel);
  if (!path) return false;
  HandOverSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return false;
  sockaddr_un addr;
  const socklen_t len = socket_address(*path, addr);
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) return false;
  // Links go only to a process of this user.
  if (!same_user(s.fd)) return false;
  // Invalid UTF-8 would make dump throw; with replace, a byte such as 0xFF arrives as U+FFFD
  // instead.
  const std::string text = Json(links).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!send_all(s.fd, text, deadline)) return false;
  ::shutdown(s.fd, SHUT_WR);
  // The listener parses only once it sees the end of the input, so the shutdown must come before
  // this read. A refused caller gets no answer text.
  auto answer = read_all(s.fd, kTaken.size(), deadline);
  return answer && *answer == kTaken;
}

// Needs no mutex: open fills the fields before it starts the thread, and until the join the
// destructor only writes to wake. The thread keeps a raw pointer, so the object must stay at its
// address.
struct LinkListener::Impl {
  // One caller being heard.
  struct Caller {
    HandOverSocket fd;
    Clock::time_point deadline;
    std::string text;
  };

  fs::path path;
  FileLock lock;  // held while this process owns the channel's socket
  HandOverSocket listening, wake;
  OnLinks on_links;
  Limits limits;
  std::thread thread;

  void run() {
    std::list<Caller> callers;
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake.fd, POLLIN, 0});
      // At the bound, new callers wait in the queue until one is done.
      const bool hearing = callers.size() < limits.max_callers;
      // poll ignores a negative descriptor and reports no events for it. The slot stays filled, so
      // callers start at index 2 even at the bound.
      fds.push_back({hearing ? listening.fd : -1, POLLIN, 0});
      auto next = Clock::time_point::max();
      for (const Caller& c : callers) {
        fds.push_back({c.fd.fd, POLLIN, 0});
        next = std::min(next, c.deadline);
      }
      // `next` is still time_point::max() when there are no callers, so that case waits without a
      // timeout and skips ms_left.
      const int timeout = callers.empty() ? -1 : ms_left(next);
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) return;  // the listener ends

      const auto now = Clock::now();
      size_t i = 2;
      // i advances even when a caller is erased: if slot 2 goes, the next caller still reads slot
      // 3. New callers are added only after this loop, since they have no slot yet.
      for (auto it = callers.begin(); it != callers.end(); ++i) {
        const bool done = fds[i].revents != 0 ? hear(*it) : now >= it->deadline;
        it = done ? callers.erase(it) : std::next(it);
      }
      if (hearing && (fds[1].revents & POLLIN) != 0) {
        HandOverSocket c(::accept4(listening.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (c.fd >= 0 && same_user(c.fd)) {
          // The deadline is set once, on accepting; later bytes do not extend it.
          callers.push_back({std::move(c), Clock::now() + limits.deadline, {}});
        }
      }
    }
  }

  // Reads what the caller has sent so far; true when it is done with (its
  // links taken, or refused).
  bool hear(Caller& c) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(c.fd.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.text.append(buf, static_cast<size_t>(n));
        // Checked after each piece, so the text may pass the bound by up to one buffer before the
        // caller is dropped. Exactly max_bytes is still accepted.
        if (c.text.size() > limits.max_bytes) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Nothing more for now: the text so far stays in the caller until poll reports it again.
      if (n < 0 && errno == EAGAIN) return false;
      if (n < 0) return true;
      break;  // the caller ended its part
    }
    auto links = parse_links(c.text);
    if (!links) return true;
    // Announced before the answer, so a caller told "taken" has been heard.
    on_links(std::move(*links));
    // Three bytes into an empty socket buffer: the send does not wait.
    (void)::send(c.fd.fd, kTaken.data(), kTaken.size(), MSG_NOSIGNAL);
    return true;
  }
};

// The order matters: the lock comes before the unlink, or a running listener would lose its
// socket, and the thread comes last. An early return therefore destroys an Impl whose thread never
// started.
Result<std::unique_ptr<LinkListener>> LinkListener::open(const std::string& channel,
                                                         OnLinks on_links, Limits limits) {
  auto path = socket_path(channel);
  if (!path) return std::move(path).take_error();
  auto impl = std::make_unique<Impl>();
  impl->path = *path;
  impl->on_links = std::move(on_links);
  impl->limits = limits;
  fs::path lock_file = *path;
  // += extends the file name itself, where / would look for ".lock" inside the socket's path.
  lock_file += ".lock";
  auto lock = FileLock::try_acquire(lock_file);
  if (!lock) return std::move(lock).take_error();
  if (!lock->held()) return make_error("another process listens for links on " + channel);
  impl->lock = std::move(*lock);

  // The socket a process that ended left behind; the lock says none uses it.
  ::unlink(path->c_str());
  // Non-blocking, so accept4 returns instead of holding up every caller when no connection is
  // waiting.
  impl->listening = HandOverSocket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (impl->listening.fd < 0) {
    return make_error(std::string("cannot make a socket: ") + system_error_text(errno));
  }
  sockaddr_un addr;
  const socklen_t len = socket_address(*path, addr);
  if (::bind(impl->listening.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(impl->listening.fd, 8) != 0) {
    return make_error("cannot listen for links: " + system_error_text(errno));
  }
  impl->wake = HandOverSocket(::eventfd(0, EFD_CLOEXEC));
  if (impl->wake.fd < 0) {
    ::unlink(path->c_str());
    return make_error("cannot listen for links: " + system_error_text(errno));
  }
  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  return std::unique_ptr<LinkListener>(new LinkListener(std::move(impl)));
}

LinkListener::LinkListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LinkListener::~LinkListener() {
  // An eventfd takes an eight-byte integer. run never reads it back, so it stays readable until
  // the thread has seen it.
  const uint64_t one = 1;
  (void)!::write(impl_->wake.fd, &one, sizeof one);
  // The thread must be gone before the Impl is destroyed. The lock is released only after this
  // body, so the unlink below cannot remove the socket of a successor.
  impl_->thread.join();
  ::unlink(impl_->path.c_str());
}

}  // namespace webframe
