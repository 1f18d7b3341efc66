/*
 * Turns settings text into a DesktopSettings and back, and changes the file without losing other
 * updates. Reading gives either a full reading of the record or an empty one, never the good half
 * of a damaged text. update_settings_file joins load, change and save under a lock between
 * processes, and SettingsUpdates adds a mutex within the process and moves the file work off the
 * runtime threads. save_settings alone takes no lock.
 */
#include "settings.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "webframe/files.h"
#include "webframe/strict_json.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::Json;
using webframe::make_error;
using webframe::Result;

namespace {

// The order is part of the format: the index selects the field in read_field and is the position
// in the array form.
constexpr std::string_view kKeys[] = {"network", "window_width", "window_height"};

bool is_known_key(std::string_view key) {
  for (auto k : kKeys) {
    if (key == k) return true;
  }
  return false;
}

// A record field from a JSON value: false when the type is wrong.
bool read_network(const Json& v, std::optional<std::string>& out) {
  // Null counts as a valid value and leaves the field unset.
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool read_size(const Json& v, std::optional<double>& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// `index` is a position in kKeys. The default branch stands for index 2, so a further key needs a
// case of its own or it would land in `window_height`.
bool read_field(size_t index, const Json& v, DesktopSettings& s) {
  switch (index) {
    case 0:
      return read_network(v, s.network);
    case 1:
      return read_size(v, s.window_width);
    default:
      return read_size(v, s.window_height);
  }
}

}  // namespace

DesktopSettings parse_settings(std::string_view text) {
  // Unknown keys may repeat; the record's own may not.
  webframe::StrictJsonOptions options;
  // Depth 1 is the record's own level: a doubled "network" there is refused, while {"other": {"x":
  // 1, "x": 2}} passes.
  options.refuse_doubled = [](int depth, std::string_view key) {
    return depth == 1 && is_known_key(key);
  };
  auto read = webframe::read_json_strict(text, options);
  if (!read) return {};
  const Json& value = *read.value;

  DesktopSettings s;
  if (value.is_object()) {
    for (size_t i = 0; i < std::size(kKeys); ++i) {
      auto it = value.find(kKeys[i]);
      // One wrong type drops the whole record, including fields already read: a "network" of 5
      // also loses a valid width.
      if (it != value.end() && !read_field(i, *it, s)) return {};
    }
    return s;
  }
  if (value.is_array()) {
    // A shorter array leaves the remaining fields unset; a fourth element refuses the text.
    if (value.size() > std::size(kKeys)) return {};
    for (size_t i = 0; i < value.size(); ++i) {
      if (!read_field(i, value[i], s)) return {};
    }
    return s;
  }
  return {};
}

DesktopSettings load_settings(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_settings(text);
}

Result<std::string> format_settings(const DesktopSettings& s) {
  webframe::OrderedJson out = webframe::OrderedJson::object();
  out["network"] = s.network ? webframe::OrderedJson(*s.network) : nullptr;
  for (auto [key, value] :
       {std::pair{"window_width", s.window_width}, std::pair{"window_height", s.window_height}}) {
    // JSON has no way to write infinity or NaN.
    if (value && !std::isfinite(*value)) {
      return make_error(std::string(key) + " is not a finite number");
    }
    out[key] = value ? webframe::OrderedJson(*value) : nullptr;
  }
  return out.dump(2);
}

Result<void> save_settings(const fs::path& path, const DesktopSettings& settings) {
  // A bare file name has no parent, and there is no folder to make.
  if (path.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(path.parent_path(), ec);
    if (ec) return make_error("Failed to create settings dir: " + ec.message());
  }
  // Formatted before the file is touched, so a refused size leaves the old file as it was.
  auto text = format_settings(settings);
  if (!text) return make_error("Failed to serialize settings: " + text.error());
  auto written = webframe::write_file_whole(path, *text);
  if (!written) return make_error("Failed to write settings: " + written.error());
  return webframe::ok();
}

Result<void> update_settings_file(const fs::path& path,
                                  const std::function<void(DesktopSettings&)>& change) {
  // The lock file needs this folder. An error is dropped here because save_settings tries again
  // and reports it.
  if (path.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(path.parent_path(), ec);
  }
  // Held to the end of the update; without it the update goes on all the same.
  const auto lock = webframe::FileLock::acquire(fs::path(path.string() + kSettingsLockSuffix));
  // Loaded only after the lock is asked for; otherwise another host's save could fall between load
  // and save and be undone.
  DesktopSettings s = load_settings(path);
  change(s);
  return save_settings(path, s);
}

webframe::Task<Result<void>> SettingsUpdates::update(fs::path path,
                                                     std::function<void(DesktopSettings&)> change) {
  // Held across the await, so the next update starts only when this one's file work has ended.
  auto guard = co_await mutex_.lock();
  auto saved = co_await webframe::run_blocking(
      [&]() -> Result<void> { return update_settings_file(path, change); });
  co_return saved;
}

webframe::Task<Result<void>> SettingsUpdates::save_window_size(fs::path path, double width,
                                                               double height, uint64_t ticket) {
  auto guard = co_await mutex_.lock();
  // With ticket 7 saved, a late ticket 5 reports success and writes nothing.
  if (ticket < newest_saved_ticket_) co_return webframe::ok();
  auto saved = co_await webframe::run_blocking([&]() -> Result<void> {
    return update_settings_file(path, [&](DesktopSettings& s) {
      s.window_width = width;
      s.window_height = height;
    });
  });
  // Moved on only by a successful save, so a failed newer size does not shut out an older one
  // still waiting.
  if (saved) newest_saved_ticket_ = ticket;
  co_return saved;
}

}  // namespace lanternhub
