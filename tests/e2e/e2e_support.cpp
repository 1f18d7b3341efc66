#include "e2e_support.h"

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using webframe::make_error;
using webframe::Result;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "korvalent-e2e-XXXXXX").string();
  if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

namespace {

// The password the node's identity is sealed with; it exists only in the
// temporary folder of one test.
constexpr const char* kPassword = "e2e-test-password";

bool port_is_free(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

// A port p such that p and p + 1 (the node's peer and RPC ports) are free.
int free_port_pair() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    ::close(fd);
    if (port > 0 && port < 65535 && port_is_free(port) && port_is_free(port + 1)) return port;
  }
  return 0;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// qn with both output streams appended to `log`.
Result<webframe::ChildProcess> run_logged(const fs::path& qn, std::vector<std::string> args,
                                          const fs::path& log) {
  webframe::SpawnOptions run;
  run.program = "/bin/sh";
  run.args = {"-c", "exec \"$0\" \"$@\" >>\"$E2E_QN_LOG\" 2>&1", qn.string()};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.extra_env = {{"KORVALENT_PASSWORD", kPassword}, {"E2E_QN_LOG", log.string()}};
  run.parent_death_signal = true;
  return webframe::ChildProcess::spawn(run);
}

}  // namespace

Result<std::unique_ptr<Node>> Node::start(const fs::path& qn) {
  std::unique_ptr<Node> node(new Node());
  const fs::path& root = node->root_.path();
  if (root.empty()) return make_error("no temporary folder");
  const fs::path base = root / "korvalent";
  node->network_dir_ = root / "korvalent-regtest";
  const fs::path log = root / "qn.log";

  auto created =
      run_logged(qn, {"--regtest", "identity", "create", "--data-dir", base.string()}, log);
  if (!created) return make_error("cannot run qn: " + created.error());
  auto code = created->wait_for(60s);
  if (!code || !code->has_value() || **code != 0) {
    return make_error("qn identity create failed: " + read_text(log));
  }

  const int port = free_port_pair();
  if (port == 0) return make_error("no free loopback port pair");
  auto child = run_logged(qn,
                          {"--regtest", "node", "start", "--data-dir", base.string(), "--listen",
                           "127.0.0.1:" + std::to_string(port)},
                          log);
  if (!child) return make_error("cannot start qn: " + child.error());
  node->child_.emplace(std::move(*child));

  const auto end = std::chrono::steady_clock::now() + 30s;
  const fs::path cookie = node->network_dir_ / ".cookie";
  for (;;) {
    std::error_code ec;
    if (fs::exists(cookie, ec)) {
      node->cookie_ = trimmed(read_text(cookie));
      const std::string addr = trimmed(read_text(node->network_dir_ / ".rpc_addr"));
      if (!node->cookie_.empty() && !addr.empty()) {
        node->endpoint_ = "http://" + addr;
        return node;
      }
    }
    if (!node->child_->running())
      return make_error("qn ended before it was ready: " + node->output());
    if (std::chrono::steady_clock::now() > end) {
      return make_error("qn did not write its cookie: " + node->output());
    }
    std::this_thread::sleep_for(50ms);
  }
}

Node::~Node() {
  if (child_ && child_->running()) {
    (void)child_->terminate();
    auto done = child_->wait_for(5s);
    if (!done || !done->has_value()) {
      (void)child_->kill();
      (void)child_->wait();
    }
  }
}

std::string Node::output() const {
  return read_text(root_.path() / "qn.log");
}

fs::path qn_program(const fs::path& built) {
  const char* chosen = std::getenv("KORVALENT_QN");
  return chosen && *chosen ? fs::path(chosen) : built;
}

std::vector<std::string> command_line(pid_t pid) {
  const std::string text = read_text(fs::path("/proc") / std::to_string(pid) / "cmdline");
  std::vector<std::string> args;
  std::string::size_type at = 0;
  while (at < text.size()) {
    auto nul = text.find('\0', at);
    if (nul == std::string::npos) nul = text.size();
    args.emplace_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  return args;
}

std::vector<pid_t> processes_naming(const std::string& needle) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    for (const auto& arg : command_line(pid)) {
      if (arg.find(needle) != std::string::npos) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

void end_process(pid_t pid, std::chrono::milliseconds grace) {
  if (::kill(pid, SIGTERM) != 0) return;
  const auto end = std::chrono::steady_clock::now() + grace;
  // The process may be another's child (a host's app): it has gone once
  // signal 0 fails or it lingers as a zombie without a command line.
  while (::kill(pid, 0) == 0 && !command_line(pid).empty()) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
}

ProcessSweep::~ProcessSweep() {
  if (folder_.empty()) return;
  for (pid_t pid : processes_naming(folder_.string())) end_process(pid);
}

}  // namespace e2e
