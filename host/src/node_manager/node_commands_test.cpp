// The node's life cycle against the real stand-in node, and against small
// scripts in its place for the behaviours the stand-in never shows.
#include "node_manager/node_commands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <regex>

#include "node_manager/node_manager.h"
#include "node_manager/node_status.h"
#include "node_manager/rpc_credential.h"
#include "settings.h"
#include "test_support.h"
#include "webframe/port_probe.h"
#include "webframe/text.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::run_task;
using testing::TempDir;
using testing::write_file;

constexpr const char* kPassword = "correct horse battery";

// A fixed part of every command line of the nodes a test starts.
struct NodeFixture : ::testing::Test {
  TempDir dir;
  webframe::Runtime runtime{2};
  std::unique_ptr<AppState> state;

  void SetUp() override { use("regtest", LANTERNHUB_QN); }

  void TearDown() override {
    if (state) run_task(runtime, stop_node_on_exit(state->node_manager));
    // Nothing a test started may outlive it.
    EXPECT_TRUE(testing::eventually([&] {
      return testing::processes_mentioning(dir.path().string()).empty();
    })) << "left running: "
        << testing::processes_mentioning(dir.path().string()).size();
  }

  void use(const std::string& network, const fs::path& exe) {
    state = std::make_unique<AppState>(AppState::create(
        exe, base_dir(), dir / "config/lanternhub/settings.json", network, nullptr));
  }
  // A script in place of the node, with the network folder in place as the
  // identity's creation leaves it.
  void use_script(const std::string& script) {
    testing::write_program(dir / "binaries/qn", "#!/bin/sh\n" + script);
    fs::create_directories(data_dir());
    use("regtest", dir / "binaries/qn");
  }

  fs::path base_dir() const { return dir / "config/korvalent"; }
  fs::path data_dir() const { return dir / "config/korvalent-regtest"; }

  void create_identity() {
    webframe::SpawnOptions o;
    o.program = LANTERNHUB_QN;
    o.args = {"--regtest", "identity", "create", "--data-dir", base_dir().string()};
    o.extra_env = {{"KORVALENT_PASSWORD", kPassword}};
    o.pipe_output = true;
    auto child = webframe::ChildProcess::spawn(o);
    ASSERT_TRUE(child.ok()) << child.error();
    ::close(child->take_stdout());
    ::close(child->take_stderr());
    auto code = child->wait_for(60s);
    ASSERT_TRUE(code.ok() && code->has_value() && **code == 0);
  }

  webframe::Result<void> start(const std::string& password = kPassword) {
    return run_task(runtime, start_node(*state, password, runtime));
  }
  std::string start_error(const std::string& password = kPassword) {
    auto r = start(password);
    return r ? "<started>" : r.error();
  }
  webframe::Result<std::string> auth(CookieWait wait = {20ms, 240}) {
    return run_task(runtime, get_rpc_auth(*state, wait));
  }
  // Why a node did not come up, as the desktop UI learns it: from the start
  // when the node ended within the start check, else from the wait for its
  // credential.
  std::string refusal(const std::string& password = kPassword) {
    auto r = start(password);
    if (!r) return r.error();
    auto credential = auth();
    return credential ? "<ready>" : credential.error();
  }
  NodeStatus status() { return run_task(runtime, get_node_status(*state)); }
  std::string endpoint() { return run_task(runtime, get_rpc_endpoint(*state)); }
  std::string network() { return run_task(runtime, get_network(*state)); }

  // The exit code of the node's last run, once it has ended.
  std::optional<int> last_exit() {
    return run_task(runtime, [](AppState& s) -> webframe::Task<std::optional<int>> {
      auto node = co_await s.node_manager->lock();
      co_return node->last_exit_code;
    }(*state));
  }

  // The pid of the node the host holds, or 0.
  int node_pid() {
    return run_task(runtime, [](AppState& s) -> webframe::Task<int> {
      auto node = co_await s.node_manager->lock();
      co_return node->child ? node->child->pid() : 0;
    }(*state));
  }
  uint16_t rpc_port() {
    return run_task(runtime, [](AppState& s) -> webframe::Task<uint16_t> {
      auto node = co_await s.node_manager->lock();
      co_return node->rpc_port;
    }(*state));
  }

  // The log's lines without their stamps, "NODE|text" or "NODE ERROR|text".
  std::vector<std::string> log_lines() {
    return testing::unstamped_log_lines(data_dir() / "node.log");
  }
  bool log_has(const std::string& line) {
    const auto lines = log_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

std::vector<std::string> nul_separated(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t z; (z = text.find('\0', start)) != std::string::npos; start = z + 1) {
    parts.push_back(text.substr(start, z - start));
  }
  return parts;
}

TEST_F(NodeFixture, RealNodeStartsWithThePasswordInItsEnvironmentOnlyAndStops) {
  create_identity();
  write_file(data_dir() / ".cookie", "stale\n");  // no node holds the folder's lock

  ASSERT_TRUE(start().ok());
  const int pid = node_pid();
  ASSERT_GT(pid, 0);
  const uint16_t port = rpc_port();
  EXPECT_EQ(endpoint(), "http://127.0.0.1:" + std::to_string(port));

  const auto args = nul_separated(read_file("/proc/" + std::to_string(pid) + "/cmdline"));
  EXPECT_EQ(args, (std::vector<std::string>{LANTERNHUB_QN, "--regtest", "node", "start",
                                            "--data-dir", base_dir().string(), "--listen",
                                            "0.0.0.0:" + std::to_string(port - 1)}));
  const auto env = nul_separated(read_file("/proc/" + std::to_string(pid) + "/environ"));
  EXPECT_EQ(std::count(env.begin(), env.end(), std::string("KORVALENT_PASSWORD=") + kPassword), 1);

  // The stale cookie went before the node started: the credential is the
  // running node's.
  auto credential = auth();
  ASSERT_TRUE(credential.ok()) << credential.error();
  const std::string cookie(webframe::trim_unicode_ws(read_file(data_dir() / ".cookie")));
  EXPECT_NE(cookie, "stale");
  EXPECT_EQ(*credential, cookie_credential(cookie));

  // The node answers on the probed port with the credential.
  EXPECT_EQ(status(), (NodeStatus{true, port, 0, "regtest"}));

  // A second start does nothing, and leaves the running node's cookie.
  ASSERT_TRUE(start("another password").ok());
  EXPECT_EQ(node_pid(), pid);
  EXPECT_EQ(rpc_port(), port);
  EXPECT_TRUE(fs::exists(data_dir() / ".cookie"));

  const std::regex started("NODE\\|qn .* \\(regtest\\) listening on 127\\.0\\.0\\.1:" +
                           std::to_string(port) + " as vx1.*");
  EXPECT_TRUE(testing::eventually([&] {
    const auto lines = log_lines();
    return !lines.empty() && std::regex_match(lines.front(), started);
  })) << read_file(data_dir() / "node.log");

  run_task(runtime, stop_node(*state));
  EXPECT_EQ(node_pid(), 0);
  EXPECT_FALSE(testing::process_exists(pid));
  // SIGTERM came first: the node stopped on its own and said so.
  EXPECT_TRUE(testing::eventually([&] { return log_has("NODE|qn: stopping on signal 15"); }))
      << read_file(data_dir() / "node.log");
  EXPECT_EQ(endpoint(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(status(), (NodeStatus{false, port, 0, "regtest"}));
}

TEST_F(NodeFixture, HeldPortsMoveTheNodeToTheNextFreePair) {
  create_identity();
  // The regtest default pair and the next RPC port, where the test can hold them.
  std::vector<int> held;
  for (uint16_t port : {29735, 29736, 29738}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0) {
      held.push_back(fd);
    } else {
      ::close(fd);  // someone else holds it: it is taken all the same
    }
  }
  ASSERT_TRUE(start().ok());
  for (int fd : held) ::close(fd);
  const uint16_t port = rpc_port();
  EXPECT_GE(port, 29740);
  EXPECT_EQ((port - 29736) % 2, 0);
  ASSERT_TRUE(auth().ok());
  EXPECT_EQ(status().rpc_port, port);
  EXPECT_EQ(testing::read_file(data_dir() / ".rpc_addr"),
            "127.0.0.1:" + std::to_string(port) + "\n");
}

TEST_F(NodeFixture, EarlyExitsGiveTheirTexts) {
  // The real node: no identity, then a wrong password. On a busy machine
  // the node may take longer than the start check to refuse: the same text.
  EXPECT_EQ(refusal(), early_exit_text(3));
  EXPECT_EQ(node_pid(), 0);
  create_identity();
  EXPECT_EQ(refusal("wrong"), "Incorrect password. Please try again.");
  EXPECT_EQ(node_pid(), 0);
  for (const char* script : {"sleep 1; exit 5\n", "sleep 1; exit 3\n"}) {
    use_script(script);
    EXPECT_EQ(refusal(), early_exit_text(script[std::strlen(script) - 2] - '0')) << script;
  }
  // Other codes that late keep the general text.
  use_script("sleep 1; exit 7\n");
  EXPECT_EQ(refusal(), kNodeExitedText);
  EXPECT_TRUE(testing::eventually([&] {
    return !log_lines().empty() && log_lines().back().starts_with("NODE ERROR|");
  })) << read_file(data_dir() / "node.log");

  // Codes the stand-in never gives.
  struct Case {
    const char* script;
    int code;
  };
  for (const Case& c : {Case{"exit 7\n", 7}, Case{"kill -KILL $$\n", 128 + 9}}) {
    use_script(c.script);
    EXPECT_EQ(start_error(), early_exit_text(c.code)) << c.script;
    EXPECT_EQ(node_pid(), 0);
  }
}

// The network folder on a small file system of its own, filled up: the
// real node cannot write its store there.
TEST_F(NodeFixture, AFullDiskIsSaidFromTheNodesError) {
  create_identity();
  const std::string identity = read_file(data_dir() / "identity.enc");
  const fs::path config = dir / "config";
  if (::mount("tmpfs", config.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{config};
  fs::create_directories(data_dir());
  write_file(data_dir() / "identity.enc", identity);
  {
    const int fd = ::open((config / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
  const std::string said = refusal();
  EXPECT_EQ(said, disk_full_text(data_dir())) << read_file(data_dir() / "node.log");
  EXPECT_EQ(node_pid(), 0);

  // A node that says so only after the start check, the same.
  use_script("sleep 1; echo 'qn: database or disk is full' >&2; exit 1\n");
  EXPECT_EQ(refusal(), disk_full_text(data_dir()));
  // And its words do not outlive the run: the next one that fails otherwise says its own.
  use_script("exit 7\n");
  EXPECT_EQ(start_error(), early_exit_text(7));
}

TEST_F(NodeFixture, AMissingNodeExecutableGivesTheSystemText) {
  use("regtest", dir / "binaries/qn");
  EXPECT_EQ(start_error(), "No such file or directory");
  EXPECT_EQ(node_pid(), 0);
  EXPECT_TRUE(fs::is_directory(base_dir()));  // created before the start
  // The probed port stays.
  EXPECT_EQ(rpc_port() % 2, 0);
}

TEST_F(NodeFixture, ASecondHostLeavesTheRunningNodesCookieAlone) {
  create_identity();
  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(auth().ok());
  const std::string cookie = read_file(data_dir() / ".cookie");
  ASSERT_FALSE(cookie.empty());

  // Another host on the same folder: its node finds the folder taken.
  AppState second =
      AppState::create(LANTERNHUB_QN, base_dir(), dir / "other/settings.json", "regtest", nullptr);
  auto r = run_task(runtime, start_node(second, kPassword, runtime));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), early_exit_text(4));
  EXPECT_EQ(read_file(data_dir() / ".cookie"), cookie);
  EXPECT_EQ(status().running, true);
}

TEST_F(NodeFixture, TheLogKeepsBothStreamsAndEveryRun) {
  use_script(
      "echo listening\n"
      "printf 'abc\\r\\n' >&2\n"
      "echo\n"
      "printf tail\n"
      "exit 7\n");
  EXPECT_EQ(start_error(), early_exit_text(7));
  // The node ended within the check; its output still reaches the log.
  ASSERT_TRUE(testing::eventually([&] { return log_lines().size() == 4; }))
      << read_file(data_dir() / "node.log");
  auto lines = log_lines();
  std::sort(lines.begin(), lines.end());  // the two streams mix as they are read
  EXPECT_EQ(lines,
            (std::vector<std::string>{"NODE ERROR|abc", "NODE|", "NODE|listening", "NODE|tail"}));

  EXPECT_EQ(start_error(), early_exit_text(7));
  ASSERT_TRUE(testing::eventually([&] { return log_lines().size() == 8; }));

  EXPECT_EQ(run_task(runtime, get_log_file_path(*state)), (data_dir() / "node.log").string());
}

TEST_F(NodeFixture, AStreamThatStopsBeingTextIsStillReadToItsEnd) {
  // Were the pipe closed after the bad line, the shell would die of SIGPIPE.
  // After the bad line, 200 KB in one write of the shell's own (more than a
  // pipe holds), then its own exit code.
  use_script(
      "echo first\n"
      "printf 'bad \\377\\n'\n"
      "sleep 0.1\n"
      "printf '%0200000d\\n' 0\n"
      "exit 9\n");
  // The exit code is 9 (not death by SIGPIPE), whether the node ended within
  // the start check, as it does unless the machine is slow, or after it.
  const std::string started = start_error();
  if (started == "<started>") {
    ASSERT_TRUE(testing::eventually([&] { return last_exit().has_value(); }));
    EXPECT_EQ(last_exit(), 9);
  } else {
    EXPECT_EQ(started, early_exit_text(9));
  }
  ASSERT_TRUE(testing::eventually([&] { return log_has("NODE|first"); }));
  EXPECT_EQ(log_lines(), std::vector<std::string>{"NODE|first"});
}

TEST_F(NodeFixture, RpcAuthWaitsForTheCookieAndCachesIt) {
  // No node and no cookie: the third liveness check fails.
  auto none = auth({20ms, 240});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), kNodeExitedText);

  // A leftover cookie is read at once; the credential stays cached after the
  // file goes or changes.
  fs::create_directories(data_dir());
  write_file(data_dir() / ".cookie", "  abc\n");
  EXPECT_EQ(*auth(), cookie_credential("abc"));
  write_file(data_dir() / ".cookie", "changed");
  EXPECT_EQ(*auth(), cookie_credential("abc"));
  run_task(runtime, stop_node(*state));  // clears it
  EXPECT_EQ(*auth(), cookie_credential("changed"));

  run_task(runtime, stop_node(*state));
  write_file(data_dir() / ".cookie", " \n\t");
  EXPECT_EQ(*auth(), "Basic X19jb29raWVfXzo=");

  run_task(runtime, stop_node(*state));
  fs::remove(data_dir() / ".cookie");
  fs::create_directory(data_dir() / ".cookie");
  EXPECT_EQ(auth().error(), "Failed to read cookie: Is a directory");
  fs::remove(data_dir() / ".cookie");
  write_file(data_dir() / ".cookie", "\xFF");
  EXPECT_EQ(auth().error(), "Failed to read cookie: stream did not contain valid UTF-8");
}

TEST_F(NodeFixture, RpcAuthGivesUpOnANodeThatNeverWritesItsCookie) {
  use_script("exec sleep 30\n");
  ASSERT_TRUE(start("").ok());
  // An empty password is handed over all the same.
  const auto env = nul_separated(read_file("/proc/" + std::to_string(node_pid()) + "/environ"));
  EXPECT_EQ(std::count(env.begin(), env.end(), "KORVALENT_PASSWORD="), 1);
  auto r = auth({5ms, 240});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kCookieMissingText);

  // One that ends while get_rpc_auth waits is noticed at the next check.
  use_script("sleep 1\nexit 0\n");
  ASSERT_TRUE(start().ok());
  r = auth({100ms, 240});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kNodeExitedText);
  EXPECT_EQ(node_pid(), 0);
}

TEST_F(NodeFixture, StatusWithoutANodeTouchesNothing) {
  use("testnet", LANTERNHUB_QN);
  const NodeStatus s = status();
  EXPECT_EQ(s, (NodeStatus{false, 19736, 0, "testnet"}));
  EXPECT_EQ(s.to_json().dump(),
            R"({"running":false,"rpc_port":19736,"peer_count":0,"network":"testnet"})");
  EXPECT_EQ(endpoint(), "http://127.0.0.1:19736");
  EXPECT_EQ(run_task(runtime, get_log_file_path(*state)),
            (dir / "config/korvalent-testnet/node.log").string());
  EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(NodeFixture, SetNetworkStopsTheNodeAndKeepsTheChoice) {
  const fs::path settings = dir / "config/lanternhub/settings.json";
  ASSERT_TRUE(save_settings(settings, {"regtest", 900.0, 700.0}).ok());
  create_identity();
  ASSERT_TRUE(start().ok());
  const int pid = node_pid();
  ASSERT_TRUE(auth().ok());

  // The same name: nothing happens.
  ASSERT_TRUE(run_task(runtime, set_network(*state, "regtest")).ok());
  EXPECT_EQ(node_pid(), pid);

  // A name outside the table: the node is stopped all the same.
  auto bad = run_task(runtime, set_network(*state, "Testnet"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid network: Testnet");
  EXPECT_EQ(node_pid(), 0);
  EXPECT_FALSE(testing::process_exists(pid));
  EXPECT_EQ(network(), "regtest");
  EXPECT_EQ(load_settings(settings).network, "regtest");
  // The stopped node's credential is not handed out any more.
  EXPECT_EQ(auth({5ms, 240}).error(), kNodeExitedText);

  ASSERT_TRUE(start().ok());
  ASSERT_TRUE(run_task(runtime, set_network(*state, "testnet")).ok());
  EXPECT_EQ(node_pid(), 0);
  EXPECT_EQ(network(), "testnet");
  EXPECT_EQ(endpoint(), "http://127.0.0.1:19736");
  EXPECT_EQ(load_settings(settings), (DesktopSettings{"testnet", 900.0, 700.0}));
  EXPECT_EQ(run_task(runtime, get_log_file_path(*state)),
            (dir / "config/korvalent-testnet/node.log").string());
  // The credential cache went with the node: nothing to hand out on testnet.
  EXPECT_EQ(auth({5ms, 240}).error(), kNodeExitedText);
}

TEST_F(NodeFixture, SetNetworkThatCannotSaveStillSwitches) {
  fs::create_directories(dir / "config");
  write_file(dir / "config/lanternhub", "a file where the folder should be");
  auto r = run_task(runtime, set_network(*state, "mainnet"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Failed to create settings dir: ")) << r.error();
  EXPECT_EQ(network(), "mainnet");
  EXPECT_EQ(endpoint(), "http://127.0.0.1:9736");
}

TEST_F(NodeFixture, StopEndsANodeThatIgnoresSigterm) {
  use_script("trap '' TERM\nwhile :; do sleep 0.05; done\n");
  ASSERT_TRUE(start().ok());
  const int pid = node_pid();
  const auto begun = std::chrono::steady_clock::now();
  run_task(runtime, stop_node_on_exit(state->node_manager));
  EXPECT_GE(std::chrono::steady_clock::now() - begun, kNodeStopGrace);
  EXPECT_EQ(node_pid(), 0);
  EXPECT_FALSE(testing::process_exists(pid));
}

}  // namespace
}  // namespace lanternhub
