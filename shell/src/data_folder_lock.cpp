/*
 * Tries the numbered folder names in order, creating each one before trying its lock, and hands
 * the folder and its held lock over together.
 */
#include "data_folder_lock.h"

#include <system_error>
#include <utility>

namespace framelet {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

Result<DataFolderLock> DataFolderLock::acquire(const fs::path& base, const std::string& app_id,
                                               int max_folders) {
  for (int n = 1; n <= max_folders; ++n) {
    // The first name has no number: "forum", then "forum-2"; with max_folders 3 the last is
    // "forum-3".
    fs::path folder = base / (n == 1 ? app_id : app_id + "-" + std::to_string(n));
    std::error_code ec;
    webframe::create_private_dirs(folder, ec);
    if (ec) return make_error("cannot create " + folder.string() + ": " + ec.message());
    // Close-on-exec: the web engine's helper processes must not hold it.
    auto lock = webframe::FileLock::try_acquire(folder / ".lock");
    // A failed lock attempt ends the search; a lock held elsewhere moves on to the next name.
    if (!lock) return std::move(lock).take_error();
    if (lock->held()) return DataFolderLock(std::move(folder), std::move(*lock));
  }
  return make_error("every website-data folder of " + app_id + " is in use");
}

}  // namespace framelet
