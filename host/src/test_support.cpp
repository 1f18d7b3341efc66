#include "test_support.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace lanternhub::testing {

namespace fs = std::filesystem;
using webframe::make_error;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("lanternhub-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them removable.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> list_dir(const fs::path& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void write_program(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  write_file(path, content);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

namespace {

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read.
char process_state(const std::string& pid) {
  const std::string stat = read_file("/proc/" + pid + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

}  // namespace

std::vector<int> processes_mentioning(std::string_view text) {
  std::vector<int> pids;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) || name == self) {
      continue;
    }
    std::string cmdline = read_file(e.path() / "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) == std::string::npos) continue;
    const char state = process_state(name);
    if (state != 0 && state != 'Z' && state != 'X') pids.push_back(std::stoi(name));
  }
  return pids;
}

bool process_exists(int pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

void end_processes_mentioning(std::string_view text, std::chrono::milliseconds grace) {
  const auto pids = processes_mentioning(text);
  for (int pid : pids) ::kill(pid, SIGTERM);
  auto gone = [&] { return processes_mentioning(text).empty(); };
  if (eventually(gone, grace)) return;
  for (int pid : processes_mentioning(text)) ::kill(pid, SIGKILL);
  (void)eventually(gone, std::chrono::seconds(10));
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

webframe::Task<void> InlineUiThread::run(std::function<void()> fn) {
  fn();
  co_return;
}

webframe::Result<double> FakeWindow::scale_factor() const {
  if (!scale) return make_error("no scale factor");
  return *scale;
}
webframe::Result<webframe::PhysicalPosition> FakeWindow::outer_position() const {
  if (fail_position) return make_error(*fail_position);
  return position;
}
webframe::Result<webframe::PhysicalSize> FakeWindow::outer_size() const {
  if (fail_size) return make_error(*fail_size);
  return size;
}
webframe::Result<webframe::PhysicalSize> FakeWindow::inner_size() const {
  return size;
}
webframe::Result<std::optional<webframe::Monitor>> FakeWindow::current_monitor() const {
  return std::optional<webframe::Monitor>{};
}
webframe::Result<std::vector<webframe::Monitor>> FakeWindow::available_monitors() const {
  return std::vector<webframe::Monitor>{};
}
webframe::Result<void> FakeWindow::set_size(webframe::LogicalSize inner) {
  if (fail_set_size) return make_error(*fail_set_size);
  sizes_set.push_back(inner);
  return webframe::ok();
}
webframe::Result<void> FakeWindow::set_position(webframe::LogicalPosition) {
  return webframe::ok();
}
webframe::Result<void> FakeWindow::center() {
  return webframe::ok();
}
webframe::Result<void> FakeWindow::unminimize() {
  return webframe::ok();
}
webframe::Result<void> FakeWindow::show() {
  return webframe::ok();
}
webframe::Result<void> FakeWindow::set_focus() {
  ++focus_calls;
  if (fail_focus) return make_error(*fail_focus);
  return webframe::ok();
}

}  // namespace lanternhub::testing
