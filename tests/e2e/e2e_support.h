// Helpers of the cross-program tests: temporary folders, the stand-in node
// as a child process, and finding the processes that our children started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webframe/process.h"
#include "webframe/result.h"

namespace e2e {

// A temporary folder, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);

// The stand-in node on regtest in a folder of its own, on free loopback
// ports; ready once it has written its cookie. Stopped when released.
class Node {
 public:
  static webframe::Result<std::unique_ptr<Node>> start(const std::filesystem::path& qn);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The folder holding .cookie and .rpc_addr: a shell's --data-dir.
  const std::filesystem::path& network_dir() const { return network_dir_; }
  // "http://" + the contents of .rpc_addr.
  const std::string& endpoint() const { return endpoint_; }
  const std::string& cookie() const { return cookie_; }
  std::string output() const;

 private:
  Node() = default;
  TempDir root_;
  std::filesystem::path network_dir_;
  std::string endpoint_, cookie_;
  std::optional<webframe::ChildProcess> child_;
};

// The node program: $KORVALENT_QN when set (as the runtime's tests read it),
// else `built`.
std::filesystem::path qn_program(const std::filesystem::path& built);

// Processes of this user whose command line names `needle` in one of its
// arguments (for example a test's temporary folder).
std::vector<pid_t> processes_naming(const std::string& needle);
// The arguments of a running process, empty once it has gone.
std::vector<std::string> command_line(pid_t pid);

// Ends, when released, every process still naming the folder: what the
// programs under test started and left behind (the host's apps outlive it).
class ProcessSweep {
 public:
  explicit ProcessSweep(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~ProcessSweep();
  ProcessSweep(const ProcessSweep&) = delete;
  ProcessSweep& operator=(const ProcessSweep&) = delete;

 private:
  std::filesystem::path folder_;
};

// Sends SIGTERM, then SIGKILL after `grace`, and waits until the process has gone.
void end_process(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace e2e
