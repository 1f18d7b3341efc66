// The web view's website-data folder of this shell process. WebKitGTK loses
// data when two processes open one folder, so each process takes the first of
// <base>/<app id>, <app id>-2, <app id>-3, ... whose lock is free and holds
// that lock until it ends.
#pragma once

#include <filesystem>
#include <string>

#include "webframe/files.h"
#include "webframe/result.h"

namespace framelet {

class DataFolderLock {
 public:
  // Creates the folders as needed. Fails when no folder can be locked.
  static webframe::Result<DataFolderLock> acquire(const std::filesystem::path& base,
                                                  const std::string& app_id, int max_folders = 100);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  DataFolderLock(std::filesystem::path folder, webframe::FileLock lock)
      : folder_(std::move(folder)), lock_(std::move(lock)) {}
  std::filesystem::path folder_;
  webframe::FileLock lock_;
};

}  // namespace framelet
