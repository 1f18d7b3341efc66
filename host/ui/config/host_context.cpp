/*
 * Fills one AppContext from the constants in the header, the embedded assets and an icon drawn in
 * code. build_host_context sets icon_size first and passes it to window_icon, so the pixel buffer
 * matches the stated size.
 */
#include "host_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kLanternhubAssets.h"

namespace lanternhub {

namespace {

// The window icon: the accent colour as a disc with soft edges, 48 x 48 RGBA.
std::vector<uint8_t> window_icon(uint32_t size) {
  std::vector<uint8_t> pixels(size_t{size} * size * 4, 0);
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0 - 1.0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      // Alpha falls from full to nothing over one pixel around the radius. At size 48 the radius
      // is 23, so d = 22.5 gives 1, 23 gives 0.5 (alpha 128) and 23.5 gives 0.
      const double coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
      uint8_t* p = &pixels[(size_t{y} * size + x) * 4];
      p[0] = 0x3b;
      p[1] = 0x82;
      p[2] = 0xf6;
      p[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  }
  return pixels;
}

}  // namespace

webframe::AppContext build_host_context() {
  webframe::AppContext c;
  c.product = {std::string(kProductName), std::string(kProductVersion),
               std::string(kProductIdentifier)};

  webframe::WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Korvalent";
  main.width = 900;
  main.height = 640;
  // Equal to the lower bounds in clamp_fit_size, so a fitted size is not below the window's own
  // minimum.
  main.min_width = 420;
  main.min_height = 320;
  main.resizable = true;
  main.decorations = true;
  main.visible = true;
  main.focused = true;
  main.center = false;
  main.fullscreen = false;
  main.maximized = false;
  main.always_on_top = false;
  main.file_drop = true;
  c.windows.push_back(main);

  c.csp = std::string(kHostPolicy);
  c.plugins = webframe::Json{
      {"deep-link", {{"desktop", {{"schemes", {"korvalent"}}}}}},
      {"shell", {{"open", true}}},
  };
  c.assets = webframe::AssetTable(&kLanternhubAssets);
  c.icon_size = 48;
  c.icon_rgba = window_icon(c.icon_size);
  return c;
}

}  // namespace lanternhub
