// The host's settings file: the chosen network and the main window's size,
// each optional. Reading never fails; a damaged file reads as empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

struct DesktopSettings {
  std::optional<std::string> network;
  std::optional<double> window_width;
  std::optional<double> window_height;

  bool operator==(const DesktopSettings&) const = default;
};

// The record a settings text holds, or the empty record when the text breaks
// the record rules (not JSON, trailing text, a byte-order mark, a known key
// of the wrong type or given twice).
DesktopSettings parse_settings(std::string_view text);
DesktopSettings load_settings(const std::filesystem::path& path);

// The written form: all three keys in order, two-space indent, ".0" on whole
// numbers, no line end after "}". Fails for sizes that JSON cannot hold.
webframe::Result<std::string> format_settings(const DesktopSettings& settings);
// Creates the folder and replaces the file whole (temporary file + rename).
webframe::Result<void> save_settings(const std::filesystem::path& path,
                                     const DesktopSettings& settings);

// Serialises every load-change-save of the settings file, whichever task it
// comes from, and keeps window-size saves from writing an older size over a
// newer one when several are in flight. Each update re-reads the file under
// an exclusive lock on "settings.json.lock" beside it, which every host
// process takes, so two hosts on one folder never undo each other's changes.
inline constexpr const char* kSettingsLockSuffix = ".lock";

// One load-change-save under the settings lock; without a lock (its folder
// cannot be made) the update goes ahead and the save reports why.
webframe::Result<void> update_settings_file(const std::filesystem::path& path,
                                            const std::function<void(DesktopSettings&)>& change);

class SettingsUpdates {
 public:
  // Runs load, `change`, save as one step that no other update enters. The
  // file work runs off the runtime threads.
  webframe::Task<webframe::Result<void>> update(std::filesystem::path path,
                                                std::function<void(DesktopSettings&)> change);

  // A number for a window size taken now; later sizes get larger numbers.
  uint64_t next_size_ticket() { return next_ticket_.fetch_add(1) + 1; }
  // Saves the size unless a size with a later ticket was saved already.
  webframe::Task<webframe::Result<void>> save_window_size(std::filesystem::path path, double width,
                                                          double height, uint64_t ticket);

 private:
  webframe::AsyncMutex mutex_;
  std::atomic<uint64_t> next_ticket_{0};
  uint64_t newest_saved_ticket_ = 0;  // guarded by mutex_
};

}  // namespace lanternhub
