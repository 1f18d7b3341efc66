/*
 * Runs a qn node as a child process for a test, inside a temporary folder that also holds its log.
 * Starting creates an identity first, then launches the node and polls its folder until a cookie
 * and an RPC address can be read. The program and arguments are kept, so a stopped or killed node
 * comes back on the same data and port. The last cookie is kept too, which lets a restart tell a
 * fresh cookie file from a leftover one.
 */
#include "e2e_support.h"

#include <regex>
#include <system_error>
#include <thread>

#include "webframe/testing/files.h"
#include "webframe/testing/ports.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::make_error;
using webframe::Result;

namespace {

// The password the node's identity is sealed with; it exists only in the
// temporary folder of one test.
constexpr const char* kPassword = "e2e-test-password";

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// qn with both output streams appended to `log`.
Result<webframe::ChildProcess> run_logged(const fs::path& qn, std::vector<std::string> args,
                                          const fs::path& log) {
  webframe::SpawnOptions run;
  run.program = "/bin/sh";
  // The shell takes qn's path as $0 and the arguments as $@, so none of them need quoting. Because
  // of exec, qn replaces the shell and keeps its pid, so later signals reach qn itself.
  run.args = {"-c", "exec \"$0\" \"$@\" >>\"$E2E_QN_LOG\" 2>&1", qn.string()};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.extra_env = {{"KORVALENT_PASSWORD", kPassword}, {"E2E_QN_LOG", log.string()}};
  run.parent_death_signal = true;
  return webframe::ChildProcess::spawn(run);
}

}  // namespace

Result<std::unique_ptr<Node>> Node::start(const fs::path& qn, std::vector<std::string> extra,
                                          const std::string& shared_network) {
  std::unique_ptr<Node> node(new Node());
  const fs::path& root = node->root_.path();
  if (root.empty()) return make_error("no temporary folder");
  const fs::path base = root / "korvalent";
  node->network_dir_ = root / "korvalent-regtest";
  const fs::path log = root / "qn.log";

  auto created =
      run_logged(qn, {"--regtest", "identity", "create", "--data-dir", base.string()}, log);
  if (!created) return make_error("cannot run qn: " + created.error());
  // Three outcomes fail here: the wait itself, no exit within 60 seconds, and a nonzero exit code.
  auto code = created->wait_for(60s);
  if (!code || !code->has_value() || **code != 0) {
    return make_error("qn identity create failed: " + webframe::testing::read_file(log));
  }

  if (!shared_network.empty()) {
    std::error_code ec;
    fs::create_directories(node->network_dir_, ec);
    webframe::testing::write_file(node->network_dir_ / "shared-network.json", shared_network);
  }
  // Picked once and stored in args_, so every restart listens on the same port.
  const uint16_t port = webframe::testing::free_port_pair();
  if (port == 0) return make_error("no free loopback port pair");
  std::vector<std::string> args = {"--regtest",
                                   "node",
                                   "start",
                                   "--data-dir",
                                   base.string(),
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(port)};
  args.insert(args.end(), extra.begin(), extra.end());
  node->program_ = qn;
  node->args_ = std::move(args);
  // A first start has no earlier cookie, so any non-empty one is accepted.
  auto ran = node->run("");
  if (!ran) return make_error(ran.error());
  return node;
}

Result<void> Node::run(std::string stale) {
  auto child = run_logged(program_, args_, root_.path() / "qn.log");
  if (!child) return make_error("cannot start qn: " + child.error());
  child_.emplace(std::move(*child));

  const auto end = std::chrono::steady_clock::now() + 30s;
  const fs::path cookie = network_dir_ / ".cookie";
  for (;;) {
    std::error_code ec;
    if (fs::exists(cookie, ec)) {
      cookie_ = trimmed(webframe::testing::read_file(cookie));
      const std::string addr = trimmed(webframe::testing::read_file(network_dir_ / ".rpc_addr"));
      // After a kill the old cookie file can still be there. If it held "abc", reading "abc" again
      // keeps the loop waiting until the new process writes a different value.
      if (!cookie_.empty() && cookie_ != stale && !addr.empty()) {
        endpoint_ = "http://" + addr;
        return {};
      }
    }
    // Checked after the files, so a node that exits early fails at once with its log instead of
    // using up the 30 seconds.
    if (!child_->running()) return make_error("qn ended before it was ready: " + output());
    if (std::chrono::steady_clock::now() > end) {
      return make_error("qn did not write its cookie: " + output());
    }
    std::this_thread::sleep_for(50ms);
  }
}

Result<void> Node::crash_and_restart() {
  if (!child_) return make_error("the node is not running");
  (void)child_->kill();
  (void)child_->wait();
  child_.reset();
  return run(cookie_);
}

Result<void> Node::stop() {
  if (!child_) return make_error("the node is not running");
  (void)child_->terminate();
  auto done = child_->wait_for(5s);
  // No value means qn was still running after five seconds, so it is killed and reaped.
  if (!done || !done->has_value()) {
    (void)child_->kill();
    (void)child_->wait();
  }
  // An empty child_ marks the node as stopped, which start_again requires.
  child_.reset();
  return {};
}

Result<void> Node::start_again() {
  if (child_) return make_error("the node is running");
  return run(cookie_);
}

Node::~Node() {
  // The body runs before members are destroyed, so qn is ended while root_ still exists.
  if (child_ && child_->running()) (void)stop();
}

std::string Node::output() const {
  return webframe::testing::read_file(root_.path() / "qn.log");
}

std::map<std::string, std::string> Node::fixture_refs() const {
  std::map<std::string, std::string> refs;
  static const std::regex line(R"(qn: fixture (\S+) (\S+))");
  const std::string out = output();
  // A line "qn: fixture general abc" gives refs["general"] = "abc". The log is appended to across
  // restarts, so for a repeated name the latest line wins.
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
    refs[(*it)[1]] = (*it)[2];
  return refs;
}

fs::path qn_program(const fs::path& built) {
  const char* chosen = std::getenv("KORVALENT_QN");
  // An empty KORVALENT_QN counts as unset.
  return chosen && *chosen ? fs::path(chosen) : built;
}

}  // namespace e2e
