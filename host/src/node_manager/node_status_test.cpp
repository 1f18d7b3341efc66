// The status query against a small HTTP server that answers as told, for the
// answers the stand-in node never gives.
#include "node_manager/node_status.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "node_manager/rpc_credential.h"
#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run_task;

// Accepts connections on a free loopback port; answers each request with
// `answer`, or, when it is empty, holds the connection without a word.
class FakeHttpServer {
 public:
  // Everything a client needs is ready when the constructor returns: the socket already listens,
  // so a connection made before serve() first polls waits in the backlog of 8.
  explicit FakeHttpServer(std::string answer) : answer_(std::move(answer)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_fd_, 8), 0);
    // The port was left at zero for bind, so the kernel picked a free one; getsockname overwrites
    // `addr` with the address that was really bound.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    // Started last, because serve() uses the listening socket and the stop pipe at once.
    thread_ = std::thread([this] { serve(); });
  }
  // The byte in the pipe is never read, so the pipe stays readable and each later wait_readable()
  // fails too, wherever the thread stands. The join comes before the closes, so that the thread
  // never polls a closed descriptor.
  ~FakeHttpServer() {
    (void)::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  uint16_t port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(m_);
    return requests_;
  }

 private:
  // Blocks with no timeout until `fd` has something or the stop pipe does. Stop wins: the result
  // is false even when `fd` is ready as well.
  bool wait_readable(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return ::poll(p, 2, -1) > 0 && (p[1].revents == 0);
  }

  void serve() {
    // Connections left unanswered. They stay open until the stop, so the client sees neither data
    // nor an end of stream.
    std::vector<int> held;
    while (wait_readable(listen_fd_)) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      // Headers, then as much body as Content-Length says.
      for (;;) {
        const auto end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
          const auto cl = request.find("Content-Length: ");
          const size_t body = cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
          // 16 is the length of "Content-Length: " and 4 that of the blank line. With the blank
          // line found at 120 and a length of 50, the request is whole at 174 bytes.
          if (request.size() >= end + 4 + body) break;
        }
        // A stop, a closed peer or a read error ends the reading early; what came so far is still
        // recorded.
        if (!wait_readable(fd)) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        // Recorded before the answer is written, so a client that has its answer finds its request
        // in requests().
        std::lock_guard lock(m_);
        requests_.push_back(request);
      }
      if (answer_.empty()) {
        held.push_back(fd);
        continue;
      }
      (void)::write(fd, answer_.data(), answer_.size());
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
    for (int fd : held) ::close(fd);
  }

  // Set before the thread starts and not changed afterwards, so it is read without the lock.
  std::string answer_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
  // Guards `requests_`, which the server thread fills while the test reads it.
  std::mutex m_;
  std::vector<std::string> requests_;
};

// The length is counted in bytes from the body itself, so a case cannot announce a wrong one.
std::string http_answer(const std::string& status_line, const std::string& body) {
  return "HTTP/1.1 " + status_line +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

struct StatusFixture : ::testing::Test {
  testing::TempDir dir;
  webframe::Runtime runtime{2};
  AppState state = AppState::create(dir / "binaries/qn", dir / "korvalent", dir / "settings.json",
                                    "testnet", nullptr);
  // The base folder given to AppState plus the network's name; the cookie file goes here.
  fs::path data_dir() const { return dir / "korvalent-testnet"; }

  // A live process in place of the node, and the port it "serves".
  void hold_node(uint16_t port) {
    webframe::SpawnOptions o;
    o.program = "sleep";
    o.args = {"30"};
    auto child = webframe::ChildProcess::spawn(o);
    ASSERT_TRUE(child.ok()) << child.error();
    // Child and port are set under one hold of the node lock, so no query sees the one without the
    // other.
    run_task(runtime, [&](webframe::ChildProcess& c) -> webframe::Task<void> {
      auto node = co_await state.node_manager->lock();
      node->child = std::move(c);
      node->rpc_port = port;
    }(*child));
  }
  NodeStatus status(std::chrono::milliseconds limit = 5s) {
    return run_task(runtime, get_node_status(state, limit));
  }
};

// The count is the length of a top-level `result` array and nothing else. A 500 answer with [1,2]
// counts 2, while an object under `result`, an array around the record or text that is not JSON
// counts 0. In each case the node still shows as running on its port.
TEST_F(StatusFixture, CountsTheResultArrayWhateverTheHttpStatus) {
  struct Case {
    std::string answer;
    uint64_t peers;
  };
  const Case cases[] = {
      {http_answer("200 OK", R"({"jsonrpc":"2.0","id":1,"result":[{"a":1},{"b":2},{}]})"), 3},
      {http_answer("200 OK", R"({"jsonrpc":"2.0","id":1,"result":[]})"), 0},
      {http_answer("401 Unauthorized", R"({"error":{"code":-32001,"message":"no"}})"), 0},
      {http_answer("500 Internal Server Error", R"({"result":[1,2]})"), 2},
      {http_answer("200 OK", "not json"), 0},
      {http_answer("200 OK", R"({"result":{"0":1}})"), 0},
      {http_answer("200 OK", R"([{"result":[1]}])"), 0},
      // No length: the body runs to the end of the connection.
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"result\":[7]}", 1},
      {"garbage\r\n\r\n", 0},
  };
  // Without a cookie no request goes out, and the cases that expect 0 would pass without testing
  // anything.
  fs::create_directories(data_dir());
  testing::write_file(data_dir() / ".cookie", "c00k1e\n");
  for (const auto& c : cases) {
    FakeHttpServer server(c.answer);
    // Each server has its own port, so the node's entry is replaced for every case.
    hold_node(server.port());
    EXPECT_EQ(status(), (NodeStatus{true, server.port(), c.peers, "testnet"})) << c.answer;
  }
}

TEST_F(StatusFixture, SendsOneCompactGetPeersCallWithTheCurrentCookie) {
  FakeHttpServer server(http_answer("200 OK", R"({"result":[1]})"));
  hold_node(server.port());
  fs::create_directories(data_dir());
  testing::write_file(data_dir() / ".cookie", "current");
  // Puts a different credential in the shared state; the request must carry the one from the file
  // all the same.
  run_task(runtime, [&]() -> webframe::Task<void> {
    auto auth = co_await state.rpc_auth->lock();
    *auth = cookie_credential("older");
  }());
  ASSERT_EQ(status().peer_count, 1u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  EXPECT_TRUE(r.starts_with("POST / HTTP/1.1\r\n")) << r;
  // The line ends on both sides pin the whole header line, not just a part of a longer value.
  EXPECT_NE(r.find("\r\nAuthorization: " + cookie_credential("current") + "\r\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << r;
  // Starting the match at the blank line makes this the entire body: no spaces, and nothing before
  // or after it.
  EXPECT_TRUE(
      r.ends_with("\r\n\r\n{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"get_peers\","
                  "\"params\":{}}"))
      << r;
}

// The data folder is never made, so there is no cookie to read. The server would answer with one
// peer, so a count of 0 and an empty request list both show that no call was made.
TEST_F(StatusFixture, WithoutACookieNothingIsSent) {
  FakeHttpServer server(http_answer("200 OK", R"({"result":[1]})"));
  hold_node(server.port());
  EXPECT_EQ(status(), (NodeStatus{true, server.port(), 0, "testnet"}));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StatusFixture, ANodeThatNeverAnswersHoldsTheLockUntilTheLimit) {
  FakeHttpServer server("");
  hold_node(server.port());
  fs::create_directories(data_dir());
  testing::write_file(data_dir() / ".cookie", "c");

  // Written by tasks on the runtime's threads and read by the test's thread.
  std::atomic<bool> status_done{false}, other_done{false};
  std::atomic<bool> other_after_status{false};
  runtime.spawn([&]() -> webframe::Task<void> {
    (void)co_await get_node_status(state, 600ms);
    status_done = true;
  });
  // Once the request has arrived, the query is waiting for its answer with the lock held. Only
  // then is the second task started, so it has to queue.
  ASSERT_TRUE(testing::eventually([&] { return server.requests().size() == 1; }));
  // Another node operation waits for the query.
  runtime.spawn([&]() -> webframe::Task<void> {
    auto node = co_await state.node_manager->lock();
    other_after_status = status_done.load();
    other_done = true;
  });
  ASSERT_TRUE(testing::eventually([&] { return other_done.load(); }));
  EXPECT_TRUE(other_after_status);
  // The server took the earlier connection aside and accepts again, so this second query also runs
  // into its limit and counts no peers.
  EXPECT_EQ(status(300ms).peer_count, 0u);
}

TEST_F(StatusFixture, NoServerListening) {
  uint16_t port = 0;
  {
    // Leaving the scope closes the listening socket, which yields a port number that was valid a
    // moment ago and now refuses connections. The child process still lives, so the status stays
    // "running".
    FakeHttpServer gone(http_answer("200 OK", R"({"result":[1]})"));
    port = gone.port();
  }
  hold_node(port);
  fs::create_directories(data_dir());
  testing::write_file(data_dir() / ".cookie", "c");
  EXPECT_EQ(status(), (NodeStatus{true, port, 0, "testnet"}));
}

}  // namespace
}  // namespace lanternhub
