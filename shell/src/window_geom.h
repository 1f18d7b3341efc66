// Window geometry per app id: restored once at start-up when its spot lies on
// a connected monitor (fitted to that monitor), otherwise a default size centred; every move or
// resize saved at once, the newest save winning.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/runtime.h"
#include "webframe/window.h"

namespace framelet {

// Logical pixels: outer position (x, y) and inner size (w, h).
struct WindowGeom {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowGeom&) const = default;
};

// An object with numeric x, y, w, h (any order, more members ignored) or an
// array of four numbers; anything else is nothing.
std::optional<WindowGeom> parse_window_geom(std::string_view text);
// {"x":..,"y":..,"w":..,"h":..} with the shortest round-trip numbers
// ("100.0" for whole ones); nothing for a value that JSON cannot hold.
std::optional<std::string> serialize_window_geom(const WindowGeom& g);

// True when the saved spot lies on at least one monitor, converted with
// that monitor's own scale factor.
bool position_usable(const WindowGeom& g, const std::vector<webframe::Monitor>& monitors);
// The first monitor on which the saved spot is usable, or none.
std::optional<webframe::Monitor> monitor_of(const WindowGeom& g,
                                            const std::vector<webframe::Monitor>& monitors);

// `g` made to fit `monitor` (logical pixels): the size at most the monitor's
// (or `work_area`, the usable part, when known) less `frame`, what the
// window's frame adds, and the window moved so that all of it is on the
// monitor. A geometry saved on a larger screen is thus never cut off.
WindowGeom fit_on_monitor(const WindowGeom& g, const webframe::Monitor& monitor,
                          std::optional<webframe::LogicalSize> work_area,
                          webframe::LogicalSize frame = {0, 0});

// The default inner size for the monitor that holds the window (or none).
webframe::LogicalSize default_size(const std::optional<webframe::Monitor>& monitor);

// Sets the saved geometry on `window`, fitted to its monitor, or the
// default size and centres it.
void restore_window_geom(webframe::Window& window, const std::filesystem::path& geom_file);

// What a move or resize of `window` should save, read from the window
// itself; nothing when the window is minimised, tiny or cannot be read.
std::optional<WindowGeom> geometry_to_save(webframe::Window& window);

// Creates the parent folders and writes the file whole; failures ignored.
void save_window_geom(const std::filesystem::path& geom_file, const WindowGeom& g);

// Hands saves to worker threads without waiting; when several are in flight
// the newest one requested is what the file ends with.
class GeomSaver : public std::enable_shared_from_this<GeomSaver> {
 public:
  explicit GeomSaver(std::filesystem::path geom_file) : file_(std::move(geom_file)) {}
  void save_later(webframe::Runtime& runtime, const WindowGeom& g);
  // Runs one save now (the worker's part); `sequence` orders the requests.
  void save_numbered(uint64_t sequence, const WindowGeom& g);
  uint64_t next_sequence() { return ++requested_; }

 private:
  const std::filesystem::path file_;
  std::atomic<uint64_t> requested_{0};
  std::mutex write_mutex_;
  uint64_t written_ = 0;  // under write_mutex_
};

}  // namespace framelet
