// Child processes: spawn with an explicit environment and optional pipes,
// query without blocking, stop, wait. The handle owns the child; one handle
// is used by one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webframe/result.h"

namespace webframe {

// The test automation socket of a webframe program (see the GTK layer). It
// is this process's own: an inherited value is never passed to a child, so a
// launched program cannot take the socket over; only `extra_env` sets it.
inline constexpr const char* kAutomationSocketEnv = "WEBFRAME_AUTOMATION_SOCKET";
// Test tooling: a socket path for the children of this process. Children get
// it as their kAutomationSocketEnv (and not this variable), so a test can
// drive a program's children through a socket of their own.
inline constexpr const char* kChildAutomationSocketEnv = "WEBFRAME_AUTOMATION_CHILD_SOCKET";

struct SpawnOptions {
  std::filesystem::path program;  // a name without "/" is looked up on PATH
  std::vector<std::string> args;  // without the program name
  std::optional<std::filesystem::path> cwd;
  // The child's environment: this process's environment, minus `drop_env`
  // and the automation variables, plus kChildAutomationSocketEnv's value as
  // the child's socket, plus `extra_env` (which wins). Nothing is ever set
  // in our own environment.
  std::map<std::string, std::string> extra_env;
  std::vector<std::string> drop_env;
  // Standard input is always /dev/null; without pipes, standard output and
  // error are ours.
  bool pipe_output = false;          // stdout and stderr to pipes
  bool new_session = false;          // setsid() in the child
  bool parent_death_signal = false;  // SIGTERM to the child when this process dies
  // What releasing the handle does to a child that still runs: true sends
  // SIGKILL and reaps it; false leaves it running and reaps it when it ends.
  bool kill_on_release = true;
};

class ChildProcess {
 public:
  static Result<ChildProcess> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }

  // Non-blocking: the exit code once the child has ended (128 + signal for a
  // signalled child), nullopt while it runs. The code is kept once known.
  Result<std::optional<int>> try_wait();
  bool running() {
    auto r = try_wait();
    return r.ok() && !r->has_value();
  }

  // Sends SIGTERM (the first, polite stop). No effect on an ended child.
  Result<void> terminate();
  // Sends SIGKILL.
  Result<void> kill();
  // Blocks until the child ends.
  Result<int> wait();
  // Blocks at most `limit`; nullopt when the child still runs then.
  Result<std::optional<int>> wait_for(std::chrono::milliseconds limit);

  // The read ends of the pipes (-1 without pipe_output). Taking one moves its
  // ownership to the caller, who must close it.
  int take_stdout();
  int take_stderr();

 private:
  ChildProcess() = default;
  // fork + exec on the calling thread, which becomes the thread that the
  // parent-death signal is tied to.
  static Result<ChildProcess> spawn_on_this_thread(const SpawnOptions& options);
  void release();

  int pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  bool kill_on_release_ = true;
  std::optional<int> exit_code_;
};

}  // namespace webframe
