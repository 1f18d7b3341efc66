// Shared pieces of the host's unit tests: temporary folders, running a task
// to its end, a window double and an inline UI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ui_thread.h"
#include "webframe/runtime.h"
#include "webframe/window.h"

namespace lanternhub::testing {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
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

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
// Names of the entries of a folder, sorted.
std::vector<std::string> list_dir(const std::filesystem::path& path);
// Writes an executable file (a shell script, say).
void write_program(const std::filesystem::path& path, std::string_view content);

// The processes whose command line holds `text` (a test's temporary folder,
// say), this process excluded; zombies are not counted.
std::vector<int> processes_mentioning(std::string_view text);
// Whether the process exists, zombies included.
bool process_exists(int pid);
// Ends every process whose command line holds `text`: SIGTERM, then SIGKILL
// to those still there after `grace`; returns once all have gone (a
// process that is not our child may stay a zombie until its parent reaps it).
void end_processes_mentioning(std::string_view text,
                              std::chrono::milliseconds grace = std::chrono::seconds(5));

template <class T>
webframe::Task<void> deliver(webframe::Task<T> task, std::promise<T>* promise) {
  promise->set_value(co_await std::move(task));
}
inline webframe::Task<void> deliver_void(webframe::Task<void> task, std::promise<void>* promise) {
  co_await std::move(task);
  promise->set_value();
}

// Runs `task` on the runtime and blocks the test until it has ended.
template <class T>
T run_task(webframe::Runtime& runtime, webframe::Task<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  if constexpr (std::is_void_v<T>) {
    runtime.spawn(deliver_void(std::move(task), &promise));
  } else {
    runtime.spawn(deliver(std::move(task), &promise));
  }
  return future.get();
}

// Polls `done` every 10 ms for up to `limit`; true once it held.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

class InlineUiThread : public UiThread {
 public:
  webframe::Task<void> run(std::function<void()> fn) override;
};

// A window whose operations succeed unless told otherwise, and that records
// the sizes it was given.
class FakeWindow : public webframe::Window {
 public:
  std::string label() const override { return "main"; }
  bool has_webview() const override { return webview; }
  webframe::Result<double> scale_factor() const override;
  webframe::Result<webframe::PhysicalPosition> outer_position() const override;
  webframe::Result<webframe::PhysicalSize> outer_size() const override;
  webframe::Result<webframe::PhysicalSize> inner_size() const override;
  webframe::Result<std::optional<webframe::Monitor>> current_monitor() const override;
  webframe::Result<std::vector<webframe::Monitor>> available_monitors() const override;
  webframe::Result<void> set_size(webframe::LogicalSize inner) override;
  webframe::Result<void> set_position(webframe::LogicalPosition) override;
  webframe::Result<void> center() override;
  webframe::Result<void> unminimize() override;
  webframe::Result<void> show() override;
  webframe::Result<void> set_focus() override;

  bool webview = true;
  std::optional<double> scale = 1.0;  // nothing: the scale cannot be read
  webframe::PhysicalPosition position{10, 20};
  webframe::PhysicalSize size{300, 200};
  // A text here makes that operation fail with it.
  std::optional<std::string> fail_focus, fail_position, fail_size, fail_set_size;
  std::vector<webframe::LogicalSize> sizes_set;
  int focus_calls = 0;
};

}  // namespace lanternhub::testing
