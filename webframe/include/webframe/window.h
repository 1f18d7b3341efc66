// What a command or hook may do with a window. The GTK layer implements it;
// tests fake it. Call these on the UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "webframe/result.h"

namespace webframe {

struct PhysicalSize {
  uint32_t width = 0, height = 0;
};
struct PhysicalPosition {
  int32_t x = 0, y = 0;
};
struct LogicalSize {
  double width = 0, height = 0;
};
struct LogicalPosition {
  double x = 0, y = 0;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;  // origin in the virtual screen
  PhysicalSize size;
  double scale_factor = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual bool has_webview() const = 0;

  virtual Result<double> scale_factor() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  // The size of the work area (the monitor less panels and docks) of the
  // monitor the window is on, in logical pixels; none when it is not known.
  virtual Result<std::optional<LogicalSize>> work_area_size() const {
    return std::optional<LogicalSize>();
  }

  virtual Result<void> set_size(LogicalSize inner) = 0;
  virtual Result<void> set_position(LogicalPosition outer) = 0;
  virtual Result<void> center() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  // Asks the window to close as its close button does (CloseRequested, then
  // Destroyed).
  virtual Result<void> close() { return make_error("closing this window is not supported"); }
};

// Window events as the layer reports them. Resized and Moved come only after
// the window was first shown, in physical pixels.
struct WindowResized {
  PhysicalSize size;
};
struct WindowMoved {
  PhysicalPosition position;
};
struct WindowCloseRequested {};
struct WindowDestroyed {};
struct WindowFocused {
  bool focused;
};
using WindowEvent =
    std::variant<WindowResized, WindowMoved, WindowCloseRequested, WindowDestroyed, WindowFocused>;

}  // namespace webframe
