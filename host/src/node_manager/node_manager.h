// The record that owns the node process and the paths, network and RPC port
// every node-related operation reads, with the node's start (port probe,
// command line, password hand-over, output pipes, early-exit check) and stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async_shared.h"
#include "node_manager/node_log.h"
#include "webframe/process.h"
#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

// How long a start waits before it asks whether the node is still running.
inline constexpr std::chrono::milliseconds kNodeStartCheck{500};
// How long a stop gives the node after SIGTERM before it sends SIGKILL.
inline constexpr std::chrono::milliseconds kNodeStopGrace{5000};

struct PortPair {
  uint16_t listen;
  uint16_t rpc;
  bool operator==(const PortPair&) const = default;
};

// The first of the pairs (p + i - 1, p + i), i = 0, 2, ..., 126, whose two
// loopback ports a server could bind now; (p - 1, p) when none is free. Both
// ports of every pair are tried, and nothing stays bound.
PortPair probe_port_pair(uint16_t default_rpc_port);

// The network flag when there is one, then node start --data-dir base
// --listen 0.0.0.0:<listen port>. The password is never among them.
std::vector<std::string> node_start_args(std::string_view network,
                                         const std::filesystem::path& base_dir,
                                         uint16_t listen_port);

// What start_node reports for a node that ended within the start check.
std::string early_exit_text(int exit_code);

// What the user is told when the node ended because the disk holding its
// network folder `data_dir` is full (the node said so).
std::string disk_full_text(const std::filesystem::path& data_dir);

// Why a run ended with `exit_code`, where the code or the run's words
// (`notes`, may be null) name a cause (see known_exit_text); nothing otherwise.
std::optional<std::string> ended_text(int exit_code, const NodeRunNotes* notes,
                                      const std::filesystem::path& data_dir);

// Waits, at most kNodeLastWordsWait, until an ended run's standard error has
// been read to its end, so that its last words are in `notes`.
webframe::Task<void> await_last_words(std::shared_ptr<NodeRunNotes> notes);

// How long a start that found the node ended waits for the rest of its
// words (its standard error read to the end) before telling why.
inline constexpr std::chrono::milliseconds kNodeLastWordsWait{2000};

// What a node that ended while the host waited for it to be ready said by
// its exit code, for the codes that name their cause (no identity, a wrong
// password): the same text as an exit within the start check, since how
// long the node takes to refuse depends only on how busy the machine is.
// Nothing for other codes.
std::optional<std::string> known_exit_text(int exit_code);

struct NodeManager {
  std::optional<webframe::ChildProcess> child;
  std::filesystem::path exe_path;
  std::filesystem::path base_dir;
  std::filesystem::path data_dir;
  std::string network;
  uint16_t rpc_port = 0;
  // The exit code of the last node that ended while this host ran it.
  std::optional<int> last_exit_code;
  // What the current (or last) run said of itself.
  std::shared_ptr<NodeRunNotes> run_notes;


  // No child; data folder and RPC port derived from the network.
  static NodeManager for_network(std::filesystem::path exe_path, std::filesystem::path base_dir,
                                 std::string network);

  // Never blocks. Drops the handle of a node that has ended and keeps its
  // exit code; a failed status query counts as running.
  bool is_running();

  // Starts the node unless one runs: probe, process, output pipes (tasks on
  // `runtime`), then the early-exit check. The caller holds the lock.
  webframe::Task<webframe::Result<void>> start(std::string password, webframe::Runtime& runtime);

  // SIGTERM, at most kNodeStopGrace for the node to end, then SIGKILL and a
  // wait without limit. Never fails; afterwards `child` is absent.
  webframe::Task<void> stop();
};

using SharedNodeManager = std::shared_ptr<AsyncShared<NodeManager>>;

// Ends the node when the host's window goes away. Nothing waits for it.
webframe::Task<void> stop_node_on_exit(SharedNodeManager node_manager);

}  // namespace lanternhub
