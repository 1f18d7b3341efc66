// Helpers of the cross-program tests: the stand-in node as a child process
// (folders and process sweeps come from webframe's test support).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webframe/process.h"
#include "webframe/result.h"
#include "webframe/testing/processes.h"
#include "webframe/testing/temp_dir.h"

namespace e2e {

using webframe::testing::command_line;
using webframe::testing::end_process;
using webframe::testing::processes_mentioning;
using webframe::testing::ProcessSweep;
using webframe::testing::TempDir;

// The stand-in node on regtest in a folder of its own, on free loopback
// ports; ready once it has written its cookie. Stopped when released.
class Node {
 public:
  // `extra` goes to "node start" as it stands (a fixture, auto-sponsoring).
  // `shared_network`: the network folder's shared-network.json (its genesis keys, say), when given.
  static webframe::Result<std::unique_ptr<Node>> start(const std::filesystem::path& qn,
                                                       std::vector<std::string> extra = {},
                                                       const std::string& shared_network = "");
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The folder holding .cookie and .rpc_addr: a shell's --data-dir.
  const std::filesystem::path& network_dir() const { return network_dir_; }
  // "http://" + the contents of .rpc_addr.
  const std::string& endpoint() const { return endpoint_; }
  const std::string& cookie() const { return cookie_; }
  std::string output() const;
  // The ids of a --seed-fixture's named items ("qn: fixture <ref> <id>"
  // lines, on the output before the node is ready).
  std::map<std::string, std::string> fixture_refs() const;
  // Kills the node as a crash would (SIGKILL: its .cookie stays behind) and
  // starts it again on the same folder and port; it writes a new cookie.
  webframe::Result<void> crash_and_restart();
  // Stops the node as a user does (SIGTERM: it takes its .cookie and
  // .rpc_addr away) and, later, starts it again on the same folder and port.
  webframe::Result<void> stop();
  webframe::Result<void> start_again();

 private:
  Node() = default;
  // Starts the child with `args_` and waits for a cookie other than `stale`.
  webframe::Result<void> run(std::string stale);
  TempDir root_;
  std::filesystem::path network_dir_, program_;
  std::vector<std::string> args_;
  std::string endpoint_, cookie_;
  std::optional<webframe::ChildProcess> child_;
};

// The node program: $KORVALENT_QN when set (as the runtime's tests read it),
// else `built`.
std::filesystem::path qn_program(const std::filesystem::path& built);

}  // namespace e2e
