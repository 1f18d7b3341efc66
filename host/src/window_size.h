// The main window's size across runs: user resizes are saved to the settings
// file as they happen, the saved size is put back at start-up, and sizes that
// the UI sets by fit_window_to are kept out of the file for a short while.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "app_state.h"
#include "webframe/result.h"
#include "webframe/runtime.h"
#include "webframe/window.h"

namespace lanternhub {

inline constexpr std::chrono::milliseconds kResizeSuppression{1500};

// The logical size a Resized event saves: nothing unless it is more than 200
// by 150 physical pixels and saving is not suppressed. An unreadable scale
// factor counts as 1.0.
std::optional<webframe::LogicalSize> size_to_save(webframe::PhysicalSize size, bool suppressed,
                                                  const webframe::Result<double>& scale_factor);

// fit_window_to's bounds: width 420 to 1600, height 320 to 1000.
webframe::LogicalSize clamp_fit_size(double width, double height);

// True when both sizes are saved.
bool has_saved_window_size(const std::filesystem::path& settings_path);

// The size a restore gives the window: the saved size, no larger than the
// work area when that is known.
webframe::LogicalSize fit_to_work_area(webframe::LogicalSize saved,
                                       std::optional<webframe::LogicalSize> work_area);

// Sets `main` to the saved size (fitted to its monitor's work area) when both
// values are saved; failures ignored. The restore is not the user's resize:
// saving is suppressed as after fit_window_to, so a start never rewrites the
// saved size.
void restore_window_size(const AppState& state, webframe::Runtime& runtime, webframe::Window* main);

webframe::Task<void> save_window_size_task(std::shared_ptr<SettingsUpdates> updates,
                                           std::filesystem::path settings_path, double width,
                                           double height, uint64_t ticket);
webframe::Task<void> clear_resize_suppression_task(std::shared_ptr<std::atomic<bool>> flag,
                                                   std::chrono::milliseconds delay);

// Suppresses saving, resizes the calling window within the bounds, and lifts
// the suppression 1.5 s later whether or not the resize worked.
webframe::Result<void> fit_window_to(const AppState& state, webframe::Window& window,
                                     webframe::Runtime& runtime, double width, double height);

// The window-event handler: saves qualifying resizes, and has the node
// stopped when the window is destroyed. Does no file work itself.
void on_window_event(const AppState& state, webframe::Runtime& runtime, webframe::Window& window,
                     const webframe::WindowEvent& event);

}  // namespace lanternhub
