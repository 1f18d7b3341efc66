/*
 * Runs the node as a child process: picks its ports, builds its command line, watches for an early
 * exit and ends it. A start spawns the process, hands its two pipes to the log readers and pauses;
 * `child` is set once the process has outlived that pause. The readers fill run_notes, which the
 * failure path combines with the exit code to word the cause. Later exits are noticed when
 * is_running() is called, which moves the code into last_exit_code.
 */
#include "node_manager/node_manager.h"

#include <system_error>
#include <utility>

#include "node_manager/network_table.h"
#include "node_manager/node_log.h"
#include "webframe/files.h"
#include "webframe/paths.h"
#include "webframe/port_probe.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;
using webframe::Task;

PortPair probe_port_pair(uint16_t p) {
  // The step of 2 keeps the 64 pairs from sharing a port. With p = 20000, i = 4 gives listen 20003
  // and rpc 20004.
  for (uint16_t i = 0; i <= 126; i += 2) {
    const auto listen = static_cast<uint16_t>(p + i - 1);
    const auto rpc = static_cast<uint16_t>(p + i);
    // Both are tried whatever the first gave.
    const bool listen_free = webframe::loopback_port_free(listen);
    const bool rpc_free = webframe::loopback_port_free(rpc);
    if (listen_free && rpc_free) return {listen, rpc};
  }
  return {static_cast<uint16_t>(p - 1), p};
}

std::vector<std::string> node_start_args(std::string_view network, const fs::path& base_dir,
                                         uint16_t listen_port) {
  std::vector<std::string> args;
  // The network flag stands before the subcommand words; a network without a flag adds nothing.
  if (auto flag = network_flag(network)) args.emplace_back(*flag);
  for (const char* a : {"node", "start", "--data-dir"}) args.emplace_back(a);
  args.push_back(webframe::path_text(base_dir));
  args.emplace_back("--listen");
  args.push_back("0.0.0.0:" + std::to_string(listen_port));
  return args;
}

std::string early_exit_text(int exit_code) {
  if (exit_code == 3) {
    return "Could not load your identity \xE2\x80\x94 the identity file is missing or unreadable.";
  }
  if (exit_code == 5) return "Incorrect password. Please try again.";
  return "Node failed to start (exit code: " + std::to_string(exit_code) +
         "). This may indicate a configuration issue.";
}

std::string disk_full_text(const fs::path& data_dir) {
  return "The disk is full: the node could not write its files in " + webframe::path_text(data_dir) +
         ". Free some space on that disk, then try again.";
}

std::optional<std::string> ended_text(int exit_code, const NodeRunNotes* notes,
                                      const fs::path& data_dir) {
  // The exit code wins over the notes: code 5 reports the password even if a line also spoke of a
  // full disk.
  if (auto known = known_exit_text(exit_code)) return known;
  if (notes && notes->disk_full) return disk_full_text(data_dir);
  return std::nullopt;
}

Task<void> await_last_words(std::shared_ptr<NodeRunNotes> notes) {
  if (!notes) co_return;
  const auto until = std::chrono::steady_clock::now() + kNodeLastWordsWait;
  // Polls every 10 ms. The deadline ends the wait if another process still holds the write end of
  // standard error open.
  while (!notes->errors_ended && std::chrono::steady_clock::now() < until) {
    co_await webframe::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<std::string> known_exit_text(int exit_code) {
  // A code given its own text in early_exit_text must be listed here too, or ended_text will not
  // treat it as a known cause.
  if (exit_code == 3 || exit_code == 5) return early_exit_text(exit_code);
  return std::nullopt;
}

NodeManager NodeManager::for_network(fs::path exe_path, fs::path base_dir, std::string network) {
  NodeManager m;
  // The folder and port must be derived before `base_dir` and `network` are moved from below.
  m.data_dir = data_dir_for_network(base_dir, network);
  m.rpc_port = rpc_port_for_network(network);
  m.exe_path = std::move(exe_path);
  m.base_dir = std::move(base_dir);
  m.network = std::move(network);
  return m;
}

bool NodeManager::is_running() {
  if (!child) return false;
  auto state = child->try_wait();
  // On a failed query the handle is kept, so stop() still has a process to end.
  if (!state) return true;
  if (state->has_value()) {
    last_exit_code = **state;
    child.reset();
    return false;
  }
  return true;
}

Task<Result<void>> NodeManager::start(std::string password, webframe::Runtime& runtime) {
  if (is_running()) co_return webframe::ok();
  last_exit_code.reset();

  std::error_code ec;
  webframe::create_private_dirs(base_dir, ec);
  if (ec) co_return make_error(ec.message());

  // Probes from the network's default, not from the last rpc_port, so repeated starts do not drift
  // upwards: after a run on p + 2 the next one tries p first.
  const PortPair ports = probe_port_pair(rpc_port_for_network(network));
  rpc_port = ports.rpc;

  webframe::SpawnOptions options;
  options.program = exe_path;
  options.args = node_start_args(network, base_dir, ports.listen);
  // Passed through the environment because a command line shows up in process listings.
  options.extra_env["KORVALENT_PASSWORD"] = std::move(password);
  options.pipe_output = true;
  options.parent_death_signal = true;
  options.kill_on_release = true;
  auto spawn = [&options] { return webframe::ChildProcess::spawn(options); };
  auto spawned = co_await webframe::run_blocking(std::move(spawn));
  // Drops the password entry before the result is looked at, so it goes on success and failure
  // alike and does not stay through the waits below.
  options.extra_env.clear();
  if (!spawned) co_return std::move(spawned).take_error();
  webframe::ChildProcess process = std::move(*spawned);

  const fs::path log_path = data_dir / kNodeLogFileName;
  // New notes for each run: a reader left from an earlier run holds its own and cannot mark this
  // one.
  run_notes = std::make_shared<NodeRunNotes>();
  // The readers start before the pause, since a node that fills an undrained pipe would block in
  // its write.
  runtime.spawn(pipe_node_stdout(OwnedFd(process.take_stdout()), log_path, run_notes));
  runtime.spawn(pipe_node_stderr(OwnedFd(process.take_stderr()), log_path, run_notes));

  co_await webframe::sleep_for(kNodeStartCheck);

  auto state = process.try_wait();
  if (!state) co_return make_error("Failed to check process status: " + state.error());
  if (state->has_value()) {
    // Its last lines may still be in the pipe; they can name the cause.
    co_await await_last_words(run_notes);
    auto text = ended_text(**state, run_notes.get(), data_dir);
    // With code 7 this gives the full-disk text if the notes name it, otherwise the general text
    // with the number 7.
    co_return make_error(text ? *text : early_exit_text(**state));
  }
  child = std::move(process);
  co_return webframe::ok();
}

Task<void> NodeManager::stop() {
  if (!child) co_return;
  webframe::ChildProcess process = std::move(*child);
  // A moved-from optional still counts as filled, so it is emptied by hand, and before the wait,
  // so that `child` already reads as absent.
  child.reset();
  auto end = [&process] {
    if (!process.terminate().ok()) return;
    auto ended = process.wait_for(kNodeStopGrace);
    // A wait that fails or brings no exit code falls through to the kill; the last wait then
    // collects the ended process.
    if (ended.ok() && ended->has_value()) return;
    (void)process.kill();
    (void)process.wait();
  };
  co_await webframe::run_blocking(std::move(end));
}

Task<void> stop_node_on_exit(SharedNodeManager node_manager) {
  // The lock is held until the stop is done, so no start that takes the same lock can run in
  // between.
  auto node = co_await node_manager->lock();
  co_await node->stop();
}

}  // namespace lanternhub
