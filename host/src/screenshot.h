// Screenshots of the calling window's screen area, saved as PNG files in the
// network's data folder under names that never replace an earlier file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.h"
#include "ui_thread.h"
#include "webframe/result.h"
#include "webframe/screen.h"
#include "webframe/window.h"

namespace lanternhub {

// The platform's screen facility (UI thread only) and PNG encoder.
struct ScreenFacility {
  std::function<webframe::Result<std::vector<webframe::Monitor>>()> list_displays;
  std::function<webframe::Result<webframe::RgbaImage>(const webframe::Monitor&, int32_t, int32_t,
                                                      uint32_t, uint32_t)>
      capture;
  std::function<webframe::Result<void>(const std::filesystem::path&, const webframe::RgbaImage&)>
      write_png;
};

// "screenshot_" + time ("%Y%m%d_%H%M%S") + "_" + label file stem + ".png".
std::string screenshot_file_name(std::string_view local_time, std::string_view label);

// Writes the image beside the other screenshots and moves it to `file_name`,
// or to "<stem>-2.png", "<stem>-3.png", ... when that name is taken.
webframe::Result<std::filesystem::path> save_screenshot(const std::filesystem::path& data_dir,
                                                        std::string_view file_name,
                                                        const webframe::RgbaImage& image,
                                                        const ScreenFacility& screen);

// The command body: focus, a short wait, capture of the window's outer
// rectangle, then the file. Returns the saved file's path as text.
webframe::Task<webframe::Result<std::string>> take_screenshot(
    const AppState& state, std::shared_ptr<webframe::Window> window, UiThread& ui,
    const ScreenFacility& screen, std::string label);

}  // namespace lanternhub
