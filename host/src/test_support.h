// Shared pieces of the host's unit tests: running a task to its end, a
// window double and an inline UI thread (folders, files, waits and process
// sweeps come from webframe's test support).
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ui_thread.h"
#include "webframe/runtime.h"
#include "webframe/testing/eventually.h"
#include "webframe/testing/files.h"
#include "webframe/testing/processes.h"
#include "webframe/testing/temp_dir.h"
#include "webframe/window.h"

namespace lanternhub::testing {

using webframe::testing::end_processes_mentioning;
using webframe::testing::eventually;
using webframe::testing::list_dir;
using webframe::testing::process_exists;
using webframe::testing::processes_mentioning;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;
using webframe::testing::write_program;

// The node log's lines without their stamps, as "NODE|text" or
// "NODE ERROR|text"; a whole line without a stamp fails the running test.
std::vector<std::string> unstamped_log_lines(const std::filesystem::path& log);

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
  webframe::Result<std::optional<webframe::LogicalSize>> work_area_size() const override {
    return work_area;
  }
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
  std::optional<webframe::LogicalSize> work_area;
  // A text here makes that operation fail with it.
  std::optional<std::string> fail_focus, fail_position, fail_size, fail_set_size;
  std::vector<webframe::LogicalSize> sizes_set;
  int focus_calls = 0;
};

}  // namespace lanternhub::testing
