/*
 * Takes a picture of a window's area and stores it as a PNG file. take_screenshot moves between
 * threads: window and screen calls go through the UI thread, the encoding and file work run as
 * blocking work. The image is encoded into a temporary file first and then moved to a free name,
 * so a half-written picture never stands under a final name. The first step that fails ends the
 * run with its own message.
 */
#include "screenshot.h"

#include <unistd.h>

#include <chrono>

#include "unicode_text.h"
#include "webframe/files.h"
#include "webframe/paths.h"
#include "webframe/text.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

// file_stem_for keeps the label from adding path parts: "my shot/1" becomes "my_shot_1".
std::string screenshot_file_name(std::string_view local_time, std::string_view label) {
  return "screenshot_" + std::string(local_time) + "_" + file_stem_for(label) + ".png";
}

Result<fs::path> save_screenshot(const fs::path& data_dir, std::string_view file_name,
                                 const webframe::RgbaImage& image, const ScreenFacility& screen) {
  // Made in the target folder, so the later move stays within one file system.
  auto temp = webframe::create_temp_file(data_dir, ".screenshot-");
  if (!temp) return make_error("Failed to save screenshot: " + temp.error());
  auto written = screen.write_png(*temp, image);
  if (!written) {
    ::unlink(temp->c_str());
    return make_error("Failed to save screenshot: " + written.error());
  }
  const std::string name(file_name);
  // `file_name` must end in ".png", as the last four characters are cut unchecked. When "a.png" is
  // taken, the second attempt tries "a-2.png".
  const std::string stem = name.substr(0, name.size() - std::string_view(".png").size());
  auto moved = webframe::move_to_free_name(*temp, [&](int attempt) {
    return data_dir / (attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ".png");
  });
  if (!moved) {
    ::unlink(temp->c_str());
    return make_error("Failed to save screenshot: " + moved.error());
  }
  return std::move(*moved);
}

namespace {

struct Captured {
  std::string error;  // empty when `image` is set
  webframe::RgbaImage image;
};

// Steps 3 to 6 of a screenshot, on the UI thread.
Captured capture_window(webframe::Window& window, const ScreenFacility& screen) {
  auto position = window.outer_position();
  if (!position) return {"Failed to get window position: " + position.error(), {}};
  auto size = window.outer_size();
  if (!size) return {"Failed to get window size: " + size.error(), {}};
  auto displays = screen.list_displays();
  if (!displays) return {"Failed to get screens: " + displays.error(), {}};
  // front() below needs at least one element.
  if (displays->empty()) return {"No screens found", {}};
  // The first display; the offset is taken from its origin so that a first
  // display away from the virtual-screen origin is captured right too.
  const webframe::Monitor& display = displays->front();
  // A display at (-1920, 100) and a window at (-1800, 150) give the offset (120, 50).
  auto image = screen.capture(display, position->x - display.position.x,
                              position->y - display.position.y, size->width, size->height);
  if (!image) return {"Failed to capture: " + image.error(), {}};
  return {"", std::move(*image)};
}

}  // namespace

// The task shares ownership of the window, so it lives through every suspension. `state`, `ui` and
// `screen` are plain references and must outlive the task.
webframe::Task<Result<std::string>> take_screenshot(const AppState& state,
                                                    std::shared_ptr<webframe::Window> window,
                                                    UiThread& ui, const ScreenFacility& screen,
                                                    std::string label) {
  Result<void> focused = webframe::ok();
  co_await ui.run([&] { focused = window->set_focus(); });
  if (!focused) co_return make_error("Failed to focus window: " + focused.error());

  // Suspends this task only; the UI thread stays free to bring the window forward and redraw it.
  co_await webframe::sleep_for(std::chrono::milliseconds(100));

  Captured captured;
  co_await ui.run([&] { captured = capture_window(*window, screen); });
  if (!captured.error.empty()) co_return make_error(std::move(captured.error));

  // The time has whole seconds, so two shots with one label can get the same name; save_screenshot
  // then numbers the later one.
  const std::string file_name =
      screenshot_file_name(webframe::format_local_now("%Y%m%d_%H%M%S"), label);
  const fs::path data_dir = co_await current_data_dir(state);
  // The lambda borrows locals of this coroutine, which stay alive in its frame while it awaits the
  // result. The folder is made only here, so a failed capture leaves nothing on disk.
  auto saved = co_await webframe::run_blocking([&]() -> Result<fs::path> {
    std::error_code ec;
    webframe::create_private_dirs(data_dir, ec);
    if (ec) return make_error("Failed to create data dir: " + ec.message());
    return save_screenshot(data_dir, file_name, captured.image, screen);
  });
  if (!saved) co_return std::move(saved).take_error();
  co_return webframe::path_text(*saved);
}

}  // namespace lanternhub
