// The navigation broker: takes the request a shell leaves in `.nav_request`,
// hands its path to the target app through the app's route file, and starts
// the app (or leaves its running single instance to pick the route up).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app_state.h"
#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

inline constexpr std::string_view kNavRequestFileName = ".nav_request";
inline constexpr std::string_view kRoutePrefix = ".route_";
inline constexpr std::chrono::milliseconds kNavPollInterval{300};

struct NavRequest {
  std::string app;
  std::string path;
  bool operator==(const NavRequest&) const = default;
};

// {app, path}, or the two-element array of them, by the record rules.
webframe::Result<NavRequest> parse_nav_request(std::string_view text);

// One pass: claim `.nav_request` in the current network's folder, read it,
// and when it holds a valid request write the route file (whole, by rename)
// and run spawn_app. Every fault ends the pass silently.
webframe::Task<void> handle_nav_request(
    AppState& state, const webframe::Result<std::filesystem::path>& resource_dir);

// A pass every kNavPollInterval for as long as the runtime runs. `state`
// is looked up afresh for each pass (nothing happens while it is null).
webframe::Task<void> poll_nav_requests(
    std::function<AppState*()> state,
    std::function<webframe::Result<std::filesystem::path>()> resource_dir,
    std::chrono::milliseconds interval = kNavPollInterval);

}  // namespace lanternhub
