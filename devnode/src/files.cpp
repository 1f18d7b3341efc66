/*
 * Wraps webframe's file calls, adding the path to the messages of failed writes and creations, and
 * maps its lock attempt to three outcomes.
 */
#include "files.h"

#include "webframe/files.h"

namespace devnode {

webframe::Result<void> write_file_atomic(const std::filesystem::path& path,
                                         std::string_view content, unsigned mode) {
  auto written = webframe::write_file_whole(path, content, {.mode = mode});
  if (!written)
    return webframe::make_error("cannot write " + path.string() + ": " + written.error());
  return webframe::ok();
}

webframe::Result<void> create_file_exclusive(const std::filesystem::path& path,
                                             std::string_view content, unsigned mode) {
  auto created = webframe::write_file_new(path, content, {.mode = mode});
  if (!created)
    return webframe::make_error("cannot create " + path.string() + ": " + created.error());
  // The call can succeed and still create nothing: false means the file was already there, which
  // is reported as an error of its own.
  if (!*created) return webframe::make_error(path.string() + " already exists");
  return webframe::ok();
}

webframe::Result<std::string> read_file(const std::filesystem::path& path) {
  return webframe::read_file_bytes(path);
}

FolderLock::Outcome FolderLock::acquire(const std::filesystem::path& lock_path, FolderLock* out,
                                        std::string* error) {
  auto lock = webframe::FileLock::try_acquire(lock_path);
  if (!lock) {
    *error = lock.error();
    return Outcome::kFailed;
  }
  // A lock held by someone else is an outcome, not a failure, so *error is left as it was. *out
  // changes only once the lock is really held.
  if (!lock->held()) return Outcome::kHeldElsewhere;
  out->lock_ = std::move(*lock);
  return Outcome::kAcquired;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept = default;

FolderLock::~FolderLock() = default;

}  // namespace devnode
