/*
 * Gives host tests a log reader that checks the stamps, a UI thread that runs work in place, and a
 * window whose answers come from its public fields. A test sets those fields before the call and
 * reads `sizes_set` and `focus_calls` after it.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace lanternhub::testing {

using webframe::make_error;

// "[<time> NODE ERROR] disk full" becomes "NODE ERROR|disk full". Text after the last line feed is
// left out, as the node may still be writing that line.
std::vector<std::string> unstamped_log_lines(const std::filesystem::path& log) {
  const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (NODE|NODE ERROR)\] )");
  std::vector<std::string> lines;
  const std::string text = read_file(log);
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line = text.substr(start, lf - start);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
    lines.push_back(m[1].str() + "|" + m.suffix().str());
  }
  return lines;
}

// `fn` has returned before the coroutine finishes, so the awaiting task can rely on its effects.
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
// Shares `size` with `outer_size` but ignores `fail_size`, so a test can fail the outer size
// alone.
webframe::Result<webframe::PhysicalSize> FakeWindow::inner_size() const {
  return size;
}
// Success with no monitor, which callers must tell apart from an error.
webframe::Result<std::optional<webframe::Monitor>> FakeWindow::current_monitor() const {
  return std::optional<webframe::Monitor>{};
}
webframe::Result<std::vector<webframe::Monitor>> FakeWindow::available_monitors() const {
  return std::vector<webframe::Monitor>{};
}
webframe::Result<void> FakeWindow::set_size(webframe::LogicalSize inner) {
  // A refused size is not recorded, whereas `set_focus` counts refused calls too.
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
