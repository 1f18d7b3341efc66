#include "webframe/link_handover.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "webframe/testing/temp_dir.h"

namespace webframe {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace std::chrono_literals;

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What a listener announced, for the test thread to wait on.
struct Heard {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> lists;

  LinkListener::OnLinks sink() {
    return [this](std::vector<std::string> links) {
      std::lock_guard lock(m);
      lists.push_back(std::move(links));
      cv.notify_all();
    };
  }
  size_t count() {
    std::lock_guard lock(m);
    return lists.size();
  }
};

// A caller that behaves badly: it connects and then sends what the test says.
struct RawCaller {
  int fd = -1;
  explicit RawCaller(const fs::path& socket) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(std::exchange(fd, -1));
    }
  }
  ~RawCaller() {
    if (fd >= 0) ::close(fd);
  }
  // The listener has let go of this caller (it closed its end).
  bool dropped_now() const {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    // A close with unread data resets the connection.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  // Waits until the listener lets go; only a guard bounds the wait.
  bool dropped() const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 30'000) == 1 && dropped_now();
  }
};

class LinkHandOver : public ::testing::Test {
 protected:
  TempDir runtime_{"link-runtime"};
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  const std::string channel_ = link_channel("webframe-test", "/config/one");
  // Where the channel's socket is, as the listener and its callers find it.
  fs::path socket() const {
    auto folder = link_folder();
    return folder ? *folder / channel_ : fs::path();
  }
};

TEST_F(LinkHandOver, TheListenerTakesTheLinksOfALaterStart) {
  ASSERT_EQ(*link_folder(), runtime_.path());
  // Nobody listens: the later start keeps its links and runs itself.
  EXPECT_FALSE(hand_over_links(channel_, {"korvalent://invite/abc"}));

  Heard heard;
  {
    auto listener = LinkListener::open(channel_, heard.sink());
    ASSERT_TRUE(listener) << listener.error();
    // One listener per channel: a second process does not take the channel.
    EXPECT_FALSE(LinkListener::open(channel_, heard.sink()));
    EXPECT_TRUE(hand_over_links(channel_, {"korvalent://invite/abc", "korvalent://x\xff"}));
    // A start without links is taken too: it asks the first process for its window.
    EXPECT_TRUE(hand_over_links(channel_, {}));
    // Heard before the later start was told so.
    ASSERT_EQ(heard.count(), 2u);
    EXPECT_EQ(heard.lists[0],
              (std::vector<std::string>{"korvalent://invite/abc", "korvalent://x\xEF\xBF\xBD"}));
    EXPECT_TRUE(heard.lists[1].empty());
    EXPECT_FALSE(hand_over_links(link_channel("webframe-test", "/config/two"), {"korvalent://a"}));
  }
  EXPECT_FALSE(fs::exists(socket()));
  EXPECT_FALSE(hand_over_links(channel_, {"korvalent://invite/abc"}));

  // A process that was killed leaves its socket behind: the next one listens all the same.
  {
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(stale);
  }
  auto again = LinkListener::open(channel_, heard.sink());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(hand_over_links(channel_, {"korvalent://b"}));

  // Channels are per program and folder.
  EXPECT_NE(link_channel("a", "/x"), link_channel("a", "/y"));
  EXPECT_NE(link_channel("a", "/x"), link_channel("b", "/x"));
  EXPECT_EQ(link_channel("a", "/x"), link_channel("a", "/x"));
}

// A caller that connects and says nothing, one that trickles and one that
// sends too much hold up neither the listener nor a real hand-over; each is
// let go by its deadline or its size.
TEST_F(LinkHandOver, CallersThatStallOrFloodHoldUpNoOne) {
  Heard heard;
  {
    // Deadlines far beyond the test: the silent callers are still held
    // while the real one is heard.
    auto listener =
        LinkListener::open(channel_, heard.sink(), {.deadline = 10min, .max_bytes = 64});
    ASSERT_TRUE(listener) << listener.error();
    RawCaller silent(socket()), trickling(socket()), flooding(socket());
    ASSERT_GE(silent.fd, 0);
    ASSERT_EQ(::send(trickling.fd, "[\"korv", 6, MSG_NOSIGNAL), 6);
    const std::string flood(4096, ' ');
    ASSERT_GT(::send(flooding.fd, flood.data(), flood.size(), MSG_NOSIGNAL), 0);

    EXPECT_TRUE(hand_over_links(channel_, {"korvalent://invite/abc"}));
    ASSERT_EQ(heard.count(), 1u);
    EXPECT_EQ(heard.lists[0], std::vector<std::string>{"korvalent://invite/abc"});
    EXPECT_TRUE(flooding.dropped());
    EXPECT_FALSE(silent.dropped_now());
    EXPECT_FALSE(trickling.dropped_now());
    // A hand-over too large for the bound is refused, and nothing announced.
    EXPECT_FALSE(hand_over_links(channel_, {std::string(100, 'x')}));
    EXPECT_EQ(heard.count(), 1u);
  }
  {
    auto listener = LinkListener::open(channel_, heard.sink(), {.deadline = 50ms});
    ASSERT_TRUE(listener) << listener.error();
    RawCaller silent(socket()), trickling(socket());
    ASSERT_EQ(::send(trickling.fd, "[", 1, MSG_NOSIGNAL), 1);
    EXPECT_TRUE(silent.dropped());
    // A byte every few milliseconds: each comes in time, but the deadline
    // is for the whole hand-over.
    bool dropped = false;
    for (int i = 0; i < 3000 && !dropped; ++i) {
      pollfd p{trickling.fd, POLLIN, 0};
      dropped = ::send(trickling.fd, " ", 1, MSG_NOSIGNAL) != 1 ||
                (::poll(&p, 1, 10) == 1 && trickling.dropped_now());
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(hand_over_links(channel_, {}));
  }
  EXPECT_EQ(heard.count(), 2u);
}

// Another local user can neither take the channel first nor hand it links:
// the socket lies in a folder only this user may enter.
TEST_F(LinkHandOver, AnotherUserCannotTakeTheChannel) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path taken = socket();
  ASSERT_FALSE(taken.empty());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, taken.c_str(), sizeof addr.sun_path - 1);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::_exit(bound ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user made the channel's socket";
  Heard heard;
  auto listener = LinkListener::open(channel_, heard.sink());
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(hand_over_links(channel_, {"korvalent://invite/abc"}));
}

// Without a runtime folder of its own the channel goes into one it makes in
// the temporary folder, never into one another user made or left open.
TEST(LinkFolder, IsTheUsersOwnAndClosedToOthers) {
  TempDir temp("link-temp");
  ScopedEnv tmpdir("TMPDIR", temp.path().string());
  TempDir open_runtime("link-open-runtime");
  ::chmod(open_runtime.path().c_str(), 0755);
  const fs::path own = temp / ("webframe-" + std::to_string(::geteuid()));
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>("relative"),
        std::optional<std::string>(open_runtime.path().string())}) {
    SCOPED_TRACE(runtime.value_or("no XDG_RUNTIME_DIR"));
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    auto folder = link_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, own);
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  ::chmod(own.c_str(), 0777);
  EXPECT_FALSE(link_folder());
  EXPECT_FALSE(LinkListener::open("webframe-test-links", [](std::vector<std::string>) {}));
  if (::geteuid() == 0) {
    ::chmod(own.c_str(), 0700);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(link_folder());
  }
}

}  // namespace
}  // namespace webframe
