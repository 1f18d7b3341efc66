#include "webframe/testing/processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ios>
#include <system_error>
#include <thread>

#include "webframe/testing/eventually.h"
#include "webframe/testing/files.h"

namespace webframe::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A /proc file of a process that is reaped while it is read fails the read
// with ESRCH, which the standard library's file buffer throws; a process
// that has gone reads as empty.
std::string read_proc(const fs::path& file) {
  try {
    return read_file(file);
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read.
char process_state(const fs::path& proc_entry) {
  const std::string stat = read_proc(proc_entry / "stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

}  // namespace

std::vector<std::string> command_line(pid_t pid) {
  const std::string text = read_proc(fs::path("/proc") / std::to_string(pid) / "cmdline");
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

std::vector<pid_t> processes_mentioning(std::string_view text) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    std::string joined;
    for (const auto& arg : command_line(pid)) {
      if (!joined.empty()) joined += ' ';
      joined += arg;
    }
    if (joined.find(text) == std::string::npos) continue;
    const char state = process_state(entry.path());
    if (state != 0 && state != 'Z' && state != 'X') found.push_back(pid);
  }
  return found;
}

bool process_exists(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

bool process_ended(pid_t pid) {
  if (!process_exists(pid)) return true;
  const char state = process_state(fs::path("/proc") / std::to_string(pid));
  return state == 0 || state == 'Z' || state == 'X';
}

void end_process(pid_t pid, std::chrono::milliseconds grace) {
  if (::kill(pid, SIGTERM) != 0) return;
  const auto end = std::chrono::steady_clock::now() + grace;
  // The process may be another's child (a host's app): it has gone once
  // it is gone or lingers as a zombie.
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
}

void end_processes_mentioning(std::string_view text, std::chrono::milliseconds grace) {
  for (pid_t pid : processes_mentioning(text)) ::kill(pid, SIGTERM);
  auto gone = [&] { return processes_mentioning(text).empty(); };
  if (eventually(gone, grace)) return;
  for (pid_t pid : processes_mentioning(text)) ::kill(pid, SIGKILL);
  (void)eventually(gone, 10s);
}

ProcessSweep::~ProcessSweep() {
  if (folder_.empty()) return;
  for (pid_t pid : processes_mentioning(folder_.string())) end_process(pid);
}

}  // namespace webframe::testing
