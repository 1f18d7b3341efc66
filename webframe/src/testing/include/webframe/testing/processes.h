// Finding and ending the processes a test left behind, by their command
// lines: what the programs under test started (a host's apps and its node
// outlive it) names the test's temporary folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace webframe::testing {

// The arguments of a running process; empty once it has gone or is a zombie.
std::vector<std::string> command_line(pid_t pid);
// The processes of this user whose command line (arguments joined by
// spaces) holds `text`, this process excluded; zombies are not counted.
std::vector<pid_t> processes_mentioning(std::string_view text);
// Whether the process exists, zombies included.
bool process_exists(pid_t pid);
// Whether the process has ended: gone, or a zombie for its parent to reap.
// A process on its way out has no command line a moment before it is a
// zombie; until then its parent's waitpid() still sees it running.
bool process_ended(pid_t pid);

// Sends SIGTERM, then SIGKILL after `grace`, and waits until the process
// has gone (a process that is not our child counts as gone as a zombie).
void end_process(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));
// Ends every process whose command line holds `text`: SIGTERM to all, then
// SIGKILL to those still there after `grace`; returns once all have gone.
void end_processes_mentioning(std::string_view text,
                              std::chrono::milliseconds grace = std::chrono::seconds(5));

// Ends, when released, every process still naming the folder.
class ProcessSweep {
 public:
  explicit ProcessSweep(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~ProcessSweep();
  ProcessSweep(const ProcessSweep&) = delete;
  ProcessSweep& operator=(const ProcessSweep&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace webframe::testing
