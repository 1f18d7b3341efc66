/*
 * Tests the port probe, the command line, the exit texts and the output log against real sockets,
 * pipes and files. The probe tests occupy ports with HeldPort inside a range found free
 * beforehand. The log tests write from a second thread while copy_node_output blocks in the test's
 * own thread, and then read the log back. No node process is started here.
 */
#include "node_manager/node_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "node_manager/node_log.h"
#include "test_support.h"
#include "webframe/port_probe.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// A listening socket on 127.0.0.1:port for as long as it lives.
class HeldPort {
 public:
  explicit HeldPort(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failure is recorded, not thrown, so the test can name the port that could not be taken.
    held_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd_, 1) == 0;
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A default port p whose whole probe range p - 1 .. p + 126 is free now.
uint16_t free_probe_base() {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Gives even numbers from 20000 to 49998; the highest port then probed is 50124, well inside
    // the 16-bit range.
    const auto p = static_cast<uint16_t>(20000 + 2 * (random() % 15000));
    bool all_free = true;
    for (int port = p - 1; all_free && port <= p + 126; ++port) {
      all_free = webframe::loopback_port_free(static_cast<uint16_t>(port));
    }
    if (all_free) return p;
  }
  // Reports the failure here; the 0 returned after it makes the caller's ASSERT_NE end the test.
  ADD_FAILURE() << "no free port range found";
  return 0;
}

TEST(PortProbeTest, TakesTheFirstPairWhosePortsAreBothFree) {
  const uint16_t p = free_probe_base();
  ASSERT_NE(p, 0);
  struct Case {
    const char* what;
    std::vector<int> held;  // offsets from p
    int expected_rpc;       // offset from p
  };
  // Offset -1 is the first listen port. In the half-taken case 0 blocks pair (-1, 0), 1 blocks (1,
  // 2) and 4 blocks (3, 4), so (5, 6) is the first free pair and 6 is expected.
  const Case cases[] = {
      {"all free", {}, 0},
      {"the RPC port taken", {0}, 2},
      {"the listen port taken: both are still tried", {-1}, 2},
      {"the first three pairs half taken", {0, 1, 4}, 6},
      {"only the last pair free", {}, 126},  // filled in below
  };
  for (const auto& c : cases) {
    std::vector<int> offsets = c.held;
    // Takes offsets 0, 2, ..., 124, the RPC port of the first 63 pairs, which leaves (125, 126)
    // free.
    if (c.expected_rpc == 126) {
      for (int i = 0; i < 126; i += 2) offsets.push_back(i);
    }
    // Declared inside the loop so that the ports of one case are released before the next case
    // starts.
    std::vector<std::unique_ptr<HeldPort>> held;
    for (int off : offsets) {
      held.push_back(std::make_unique<HeldPort>(static_cast<uint16_t>(p + off)));
      ASSERT_TRUE(held.back()->held()) << c.what << ": port " << p + off;
    }
    const auto rpc = static_cast<uint16_t>(p + c.expected_rpc);
    EXPECT_EQ(probe_port_pair(p), (PortPair{static_cast<uint16_t>(rpc - 1), rpc})) << c.what;
  }
  // Nothing stays bound by the probe.
  EXPECT_TRUE(webframe::loopback_port_free(p));
  EXPECT_TRUE(webframe::loopback_port_free(static_cast<uint16_t>(p - 1)));
}

TEST(PortProbeTest, WithEveryPairTakenTheDefaultPairIsUsed) {
  const uint16_t p = free_probe_base();
  ASSERT_NE(p, 0);
  std::vector<std::unique_ptr<HeldPort>> held;
  // Holding the RPC port alone spoils a pair, so 64 sockets are enough to block all 64 pairs.
  for (int i = 0; i <= 126; i += 2) {
    held.push_back(std::make_unique<HeldPort>(static_cast<uint16_t>(p + i)));
    ASSERT_TRUE(held.back()->held());
  }
  EXPECT_EQ(probe_port_pair(p), (PortPair{static_cast<uint16_t>(p - 1), p}));
}

TEST(NodeStartArgsTest, FlagByExactNameThenTheBaseFolderAndListenPort) {
  const fs::path base = "/home/u/.config/korvalent";
  using Args = std::vector<std::string>;
  const Args tail = {"node", "start", "--data-dir", base.string(), "--listen", "0.0.0.0:19735"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  EXPECT_EQ(node_start_args("testnet", base, 19735), with({"--testnet"}));
  EXPECT_EQ(node_start_args("regtest", base, 19735), with({"--regtest"}));
  EXPECT_EQ(node_start_args("mainnet", base, 19735), tail);
  // The name is matched with its case: "Testnet" gets no flag and so the same arguments as
  // "mainnet".
  EXPECT_EQ(node_start_args("Testnet", base, 19735), tail);
}

TEST(EarlyExitTextTest, NamesTheCause) {
  EXPECT_EQ(early_exit_text(3),
            "Could not load your identity \xE2\x80\x94 the identity file is missing or "
            "unreadable.");
  EXPECT_EQ(early_exit_text(5), "Incorrect password. Please try again.");
  EXPECT_EQ(early_exit_text(7),
            "Node failed to start (exit code: 7). This may indicate a configuration issue.");
  // Codes are signed 32-bit numbers where the platform has such codes.
  EXPECT_EQ(early_exit_text(-1073741819),
            "Node failed to start (exit code: -1073741819). This may indicate a configuration "
            "issue.");
}

// --- the output log ----------------------------------------------------------

struct Pipe {
  // Both ends are owned separately, so a test can move the write end into its writer thread and
  // keep the read end.
  OwnedFd read, write;
};
Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {OwnedFd(fds[0]), OwnedFd(fds[1])};
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    // Any error ends the writing, a closed pipe included; the tests read false as "the reader went
    // away".
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The lines of the log with their stamps checked and removed.
// The whole log has ended by now, so it ends with a whole line.
std::vector<std::string> unstamped_lines(const fs::path& log) {
  const std::string text = read_file(log);
  // A log cut off inside a line fails here, before the stamps are taken off.
  EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
  return testing::unstamped_log_lines(log);
}

TEST(NodeLogTest, WholeLinesStampedAndMarkedByStream) {
  EXPECT_EQ(node_log_line(NodeStream::kStdout, "2025-03-02 09:05:07", "listening"),
            "[2025-03-02 09:05:07 NODE] listening\n");
  EXPECT_EQ(node_log_line(NodeStream::kStderr, "2025-03-02 09:05:07", ""),
            "[2025-03-02 09:05:07 NODE ERROR] \n");

  TempDir dir;
  const fs::path log = dir / "node.log";
  testing::write_file(log, "[earlier run]\n");
  {
    // The write end must move into the thread: it closes when the thread's function object goes,
    // and that close is the end of stream copy_node_output waits for. A copy kept here would make
    // the test hang.
    Pipe out = make_pipe();
    // A line split over two writes, a CR LF, an empty line, a last piece
    // without a line feed.
    std::thread writer([fd = std::move(out.write)] {
      write_all(fd.get(), "one ");
      // The pause makes it likely that "one " arrives in a read of its own, so the piece has to be
      // kept until its line feed comes.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      write_all(fd.get(), "line\nabc\r\n\nx\ry\ntail");
    });
    copy_node_output(std::move(out.read), log, NodeStream::kStderr);
    writer.join();
  }
  const std::string text = read_file(log);
  ASSERT_TRUE(text.starts_with("[earlier run]\n")) << text;  // appended, never truncated
  // Cuts off the 14 bytes of "[earlier run]\n", which carry no stamp for the check below to
  // remove.
  testing::write_file(log, text.substr(14));
  // The CR before the line feed is gone, the one inside "x\ry" stays, the empty line is kept, and
  // "tail" counts as a line although the stream ended without a line feed.
  EXPECT_EQ(unstamped_lines(log),
            (std::vector<std::string>{"NODE ERROR|one line", "NODE ERROR|abc", "NODE ERROR|",
                                      "NODE ERROR|x\ry", "NODE ERROR|tail"}));
}

// A writer that must never see its pipe closed: SIGPIPE blocked, so a
// closed pipe shows as a failed write.
bool write_without_sigpipe(int fd, std::string_view data) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to the calling thread, and a write to a closed pipe raises SIGPIPE in the
  // thread that wrote, so blocking it here is enough.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const bool ok = write_all(fd, data);
  // A zero timeout makes sigtimedwait return at once when nothing is pending. It must run before
  // the old mask returns, or a pending SIGPIPE would be delivered then.
  timespec none{};
  (void)sigtimedwait(&pipe_signal, nullptr, &none);  // drop a pending SIGPIPE
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// The bytes FF and FE never occur in UTF-8, so the second line stops the logging. The writer then
// sends 1 MiB more, which succeeds only if the reader keeps draining.
TEST(NodeLogTest, AfterALineThatIsNotUtf8TheRestIsReadButNotLogged) {
  TempDir dir;
  const fs::path log = dir / "node.log";
  Pipe out = make_pipe();
  bool writes_ok = false;
  std::thread writer([&writes_ok, fd = std::move(out.write)] {
    writes_ok = write_without_sigpipe(fd.get(), "good\nbad \xFF\xFE\nafter\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // More than a pipe holds: only a reader that goes on takes it all.
    writes_ok = writes_ok && write_without_sigpipe(fd.get(), std::string(1 << 20, 'x') + "\n");
  });
  copy_node_output(std::move(out.read), log, NodeStream::kStdout);
  // `writes_ok` is a plain bool set by the writer thread, so it may be read only after this join.
  writer.join();
  EXPECT_TRUE(writes_ok);
  // Neither the bad line nor the valid "after" behind it is logged.
  EXPECT_EQ(unstamped_lines(log), std::vector<std::string>{"NODE|good"});
}

TEST(NodeLogTest, ALogThatCannotBeOpenedStillDrainsTheStream) {
  TempDir dir;
  Pipe out = make_pipe();
  bool writes_ok = false;
  std::thread writer([&writes_ok, fd = std::move(out.write)] {
    writes_ok = write_without_sigpipe(fd.get(), std::string(1 << 20, 'y') + "\nend\n");
  });
  ::testing::internal::CaptureStderr();
  // The parent folder does not exist, and O_CREAT creates a file but no folders, so the open
  // fails.
  copy_node_output(std::move(out.read), dir / "missing-folder/node.log", NodeStream::kStderr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  writer.join();
  EXPECT_TRUE(writes_ok);
  // Exactly one message is expected for the whole stream, not one per line.
  EXPECT_EQ(err, "Failed to open node log file for stderr: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "missing-folder"));
}

}  // namespace
}  // namespace lanternhub
