// Screen capture of a rectangle and PNG output. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "webframe/result.h"
#include "webframe/window.h"

namespace webframe {

struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4, rows top to bottom
};

Result<std::vector<Monitor>> list_displays();
// Captures a rectangle given as an offset from `display`'s origin; the
// rectangle is clipped to the display, and nothing left is an error.
Result<RgbaImage> capture_display_area(const Monitor& display, int32_t x, int32_t y,
                                       uint32_t width, uint32_t height);
// 8-bit RGBA PNG. Creates or replaces the file.
Result<void> write_png(const std::filesystem::path& file, const RgbaImage& image);

}  // namespace webframe
