/*
 * Turns resize events into saved window sizes and puts a saved size back on the window. Code that
 * resizes the window itself first sets the shared resize_save_suppressed flag, and a spawned task
 * clears it after kResizeSuppression; while it is set, on_window_event drops resizes. A user
 * resize goes through size_to_save, which converts physical to logical pixels, and is then written
 * by a task on the runtime.
 */
#include "window_size.h"

#include <algorithm>
#include <cmath>

namespace lanternhub {

using webframe::LogicalSize;
using webframe::Result;

std::optional<LogicalSize> size_to_save(webframe::PhysicalSize size, bool suppressed,
                                        const Result<double>& scale_factor) {
  // The limits apply to physical pixels, before the scale is divided out: 202 x 152 at scale 2.0
  // passes and gives 101 x 76.
  if (!(size.width > 200 && size.height > 150)) return std::nullopt;
  if (suppressed) return std::nullopt;
  double scale = 1.0;
  // A scale that is not a positive number would save an infinite size.
  if (scale_factor.ok() && std::isfinite(*scale_factor) && *scale_factor > 0) {
    scale = *scale_factor;
  }
  return LogicalSize{size.width / scale, size.height / scale};
}

LogicalSize clamp_fit_size(double width, double height) {
  return LogicalSize{std::clamp(width, 420.0, 1600.0), std::clamp(height, 320.0, 1000.0)};
}

bool has_saved_window_size(const std::filesystem::path& settings_path) {
  const DesktopSettings s = load_settings(settings_path);
  return s.window_width.has_value() && s.window_height.has_value();
}

LogicalSize fit_to_work_area(LogicalSize saved, std::optional<LogicalSize> work_area) {
  if (!work_area) return saved;
  return LogicalSize{std::min(saved.width, work_area->width),
                     std::min(saved.height, work_area->height)};
}

void restore_window_size(const AppState& state, webframe::Runtime& runtime,
                         webframe::Window* main) {
  const DesktopSettings s = load_settings(state.settings_path);
  // One value without the other counts as no saved size, and returning here leaves the suppression
  // flag untouched.
  if (!s.window_width || !s.window_height) return;
  if (main == nullptr || !main->has_webview()) return;
  auto area = main->work_area_size();
  const LogicalSize size =
      fit_to_work_area(LogicalSize{*s.window_width, *s.window_height}, area ? *area : std::nullopt);
  state.resize_save_suppressed->store(true);
  (void)main->set_size(size);
  // Spawned whether or not set_size worked: without it the flag would stay set and user resizes
  // would no longer be saved.
  runtime.spawn(clear_resize_suppression_task(state.resize_save_suppressed, kResizeSuppression));
}

webframe::Task<void> save_window_size_task(std::shared_ptr<SettingsUpdates> updates,
                                           std::filesystem::path settings_path, double width,
                                           double height, uint64_t ticket) {
  (void)co_await updates->save_window_size(std::move(settings_path), width, height, ticket);
}

// The flag is taken by value, so the coroutine holds its own share of it through the sleep, after
// the caller has returned.
webframe::Task<void> clear_resize_suppression_task(std::shared_ptr<std::atomic<bool>> flag,
                                                   std::chrono::milliseconds delay) {
  co_await webframe::sleep_for(delay);
  flag->store(false);
}

Result<void> fit_window_to(const AppState& state, webframe::Window& window,
                           webframe::Runtime& runtime, double width, double height) {
  // Set before set_size, so that a resize event caused by the call already finds the flag up.
  state.resize_save_suppressed->store(true);
  const LogicalSize size = clamp_fit_size(width, height);
  auto resized = window.set_size(size);
  runtime.spawn(clear_resize_suppression_task(state.resize_save_suppressed, kResizeSuppression));
  return resized;
}

void on_window_event(const AppState& state, webframe::Runtime& runtime, webframe::Window& window,
                     const webframe::WindowEvent& event) {
  if (const auto* resized = std::get_if<webframe::WindowResized>(&event)) {
    // Cheap checks first: the scale factor is read only for a size that counts.
    if (!(resized->size.width > 200 && resized->size.height > 150)) return;
    if (state.resize_save_suppressed->load()) return;
    auto size = size_to_save(resized->size, false, window.scale_factor());
    if (!size) return;
    // Drawn in the handler, not in the task, so tickets follow the order of the events even when
    // the spawned saves run in another order.
    const uint64_t ticket = state.settings_updates->next_size_ticket();
    runtime.spawn(save_window_size_task(state.settings_updates, state.settings_path, size->width,
                                        size->height, ticket));
  } else if (std::holds_alternative<webframe::WindowDestroyed>(event)) {
    runtime.spawn(stop_node_on_exit(state.node_manager));
  }
}

}  // namespace lanternhub
