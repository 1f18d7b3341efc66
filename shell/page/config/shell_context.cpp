/*
 * Builds the application context that the shell starts from: product data, one window, the policy,
 * plug-in settings, the caller's asset table and an icon. Everything except the asset table comes
 * from constants here or in the header. The icon is drawn in code, pixel by pixel, so it needs no
 * image file.
 */
#include "shell_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace framelet {

namespace {

// The window icon: a rounded speech bubble in the accent colour, 48 x 48 RGBA.
std::vector<uint8_t> window_icon(uint32_t size) {
  std::vector<uint8_t> pixels(size_t{size} * size * 4, 0);
  // At size 48, half is 24, radius 20.16 and corner 6.72.
  const double half = size / 2.0, radius = size * 0.42, corner = size * 0.14;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      // Distance outside a rounded square of half-width `radius`.
      const double dx = std::max(std::abs(x + 0.5 - half) - (radius - corner), 0.0);
      const double dy = std::max(std::abs(y + 0.5 - half) - (radius - corner), 0.0);
      // Negative inside the shape, positive outside. In a middle row at size 48, x = 3 lies 20.5
      // from the centre, so dx is 7.06 and d is 0.34; coverage 0.16 then gives alpha 41.
      const double d = std::hypot(dx, dy) - corner;
      const double coverage = std::clamp(0.5 - d, 0.0, 1.0);
      uint8_t* p = &pixels[(size_t{y} * size + x) * 4];
      p[0] = 0x10;
      p[1] = 0xb9;
      p[2] = 0x81;
      p[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  }
  return pixels;
}

}  // namespace

webframe::AppContext build_shell_context(webframe::AssetTable assets) {
  webframe::AppContext c;
  c.product = {std::string(kProductName), std::string(kProductVersion),
               std::string(kProductIdentifier)};
  webframe::WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = std::string(kProductName);
  main.width = 1200;
  main.height = 800;
  c.windows.push_back(main);
  c.csp = std::string(kShellPolicy);
  c.plugins = webframe::Json{{"shell", {{"open", true}}}};
  c.assets = assets;
  // Set before the next line, which reads it, so the size and the pixel buffer agree.
  c.icon_size = 48;
  c.icon_rgba = window_icon(c.icon_size);
  return c;
}

}  // namespace framelet
