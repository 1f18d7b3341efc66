// File helpers for the node's state files: whole-file atomic writes, reads,
// and the exclusive `.lock` that keeps one node per network folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/files.h"
#include "webframe/result.h"

namespace devnode {

// Writes to a temporary file in the same folder, syncs it and renames it
// over `path`, so readers see the old or the new content, never a part.
webframe::Result<void> write_file_atomic(const std::filesystem::path& path,
                                         std::string_view content, unsigned mode);

// Like write_file_atomic but fails when `path` already exists (link, not
// rename, so an existing file is never replaced).
webframe::Result<void> create_file_exclusive(const std::filesystem::path& path,
                                             std::string_view content, unsigned mode);

webframe::Result<std::string> read_file(const std::filesystem::path& path);

// An flock held on a file for the life of the object.
class FolderLock {
 public:
  enum class Outcome { kAcquired, kHeldElsewhere, kFailed };
  static Outcome acquire(const std::filesystem::path& lock_path, FolderLock* out,
                         std::string* error);
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept = default;
  FolderLock& operator=(FolderLock&& other) noexcept;
  ~FolderLock();

 private:
  webframe::FileLock lock_;
};

}  // namespace devnode
