#include "nav/nav_broker.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <system_error>

#include "supervisor/app_launcher.h"
#include "supervisor/json_record.h"
#include "webframe/files.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::Result;
using webframe::Task;

namespace {

constexpr std::array<RecordField, 2> kNavRequestFields = {{
    {"app", FieldType::kString},
    {"path", FieldType::kString},
}};

// A name of our own for a claimed request: several hosts may watch one
// folder, and each claims what it reads.
fs::path claim_name(const fs::path& folder) {
  static thread_local std::mt19937_64 random(std::random_device{}() ^
                                             static_cast<uint64_t>(::getpid()));
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%d.%016llx.claimed", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(random()));
  return folder / (std::string(kNavRequestFileName) + suffix);
}

// Takes the request out of the shells' way before reading it: a request
// written meanwhile lands in a new file and waits for the next pass. A
// request that cannot be read as text goes back unless a newer one is there.
Result<std::string> claim_request(const fs::path& folder) {
  return webframe::take_utf8_file(folder / kNavRequestFileName, claim_name(folder));
}

// Reads and claims the request, writes the route; the app to start.
std::optional<std::string> take_request(const fs::path& folder) {
  auto text = claim_request(folder);
  if (!text) return std::nullopt;
  auto request = parse_nav_request(*text);
  if (!request || !is_valid_app_id(request->app)) return std::nullopt;
  const fs::path route = folder / (std::string(kRoutePrefix) + request->app);
  if (!webframe::write_file_whole(route, request->path)) return std::nullopt;
  return std::move(request->app);
}

}  // namespace

Result<NavRequest> parse_nav_request(std::string_view text) {
  auto values = read_json_record(text, "NavRequest", kNavRequestFields);
  if (!values) return std::move(values).take_error();
  return NavRequest{(*values)[0]->get<std::string>(), (*values)[1]->get<std::string>()};
}

Task<void> handle_nav_request(AppState& state, const Result<fs::path>& resource_dir) {
  const fs::path folder = co_await current_data_dir(state);
  auto take = [&folder] { return take_request(folder); };
  auto app = co_await webframe::run_blocking(std::move(take));
  if (!app) co_return;
  std::string id = std::move(*app);
  (void)co_await spawn_app(state, resource_dir, std::move(id));
}

Task<void> poll_nav_requests(std::function<AppState*()> state,
                             std::function<Result<fs::path>()> resource_dir,
                             std::chrono::milliseconds interval) {
  for (;;) {
    co_await webframe::sleep_for(interval);
    AppState* s = state();
    if (s == nullptr) continue;
    const Result<fs::path> resources = resource_dir();
    co_await handle_nav_request(*s, resources);
  }
}

}  // namespace lanternhub
