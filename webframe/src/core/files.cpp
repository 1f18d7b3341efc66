/*
 * Reads, writes, moves and locks files through POSIX calls and turns errno values into error
 * texts. Both writers put the content into a temporary file beside the target and then rename it,
 * so other processes do not see a half-written target. Moves that must not overwrite go through
 * rename_no_replace, which the new-file writer, the search for a free name and take_utf8_file
 * share. Locks are flock locks tied to an open descriptor, which FileLock owns and passes on when
 * moved.
 */
#include "webframe/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "webframe/paths.h"
#include "webframe/text.h"

namespace webframe {

namespace fs = std::filesystem;

std::string system_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  return std::string(strerror_r(error_number, buffer, sizeof buffer));
}

namespace {

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  // A copy would close the same number twice, and by then it could belong to another file.
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own error (data may be lost there).
  int close() { return ::close(std::exchange(fd_, -1)); }
  // Hands the descriptor to the caller; the destructor then finds -1 and leaves it open.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A signal before any byte was written is no failure, so the same data is tried again. A
      // short write just shortens data, and the loop writes the rest.
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string random_suffix() {
  uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    // Without random bytes, the process id and a stack address still make a name that is unlikely
    // to be taken.
    r = static_cast<uint64_t>(::getpid()) << 32 ^ reinterpret_cast<uintptr_t>(&r);
  }
  // 16 hexadecimal digits and the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(r));
  return text;
}

// A new file under a random name in `folder`, created with O_EXCL and the
// ordinary mode (0666 less the umask). Returns the open descriptor.
Result<std::pair<int, fs::path>> open_new_temp(const fs::path& folder, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (std::string(prefix) + random_suffix());
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair<int, fs::path>(fd, std::move(candidate));
    // Only a name already in use is worth another try. Errors such as a missing folder would come
    // back each time.
    if (errno != EEXIST) return make_error(system_error_text(errno));
  }
  return make_error(system_error_text(EEXIST));
}

fs::path folder_of(const fs::path& target) {
  // A bare name such as "notes.txt" has an empty parent path, which open() would refuse, so the
  // current folder is named instead.
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// The content in a new temporary file beside `target`, closed; on failure
// nothing remains.
Result<fs::path> write_temp_beside(const fs::path& target, std::string_view content,
                                   const WriteOptions& options) {
  // The file lies in the target's own folder because rename cannot cross file systems. For
  // "notes.txt" the name is ".notes.txt.tmp-" and 16 digits.
  auto temp = open_new_temp(folder_of(target), "." + target.filename().string() + ".tmp-");
  if (!temp) return std::move(temp).take_error();
  ScopedFd file(temp->first);
  fs::path temp_path = std::move(temp->second);
  // Takes the errno value as an argument, so it is saved before unlink can change it.
  auto fail = [&](int error_number) -> Result<fs::path> {
    ::unlink(temp_path.c_str());
    return make_error(system_error_text(error_number));
  };
  // Unlike the mode given to open(), the one set by fchmod is not reduced by the umask.
  if (options.mode && ::fchmod(file.get(), *options.mode) != 0) return fail(errno);
  if (!write_all(file.get(), content)) return fail(errno);
  // Has to come before the rename. Otherwise a crash could leave the target's name on a file whose
  // content did not reach the disk.
  if (options.durability == Durability::kSynced && ::fsync(file.get()) != 0) return fail(errno);
  if (file.close() != 0) return fail(errno);
  return temp_path;
}

// Makes the rename itself durable; a folder that cannot be opened or synced
// leaves the file written all the same.
void sync_folder(const fs::path& target, const WriteOptions& options) {
  if (options.durability != Durability::kSynced) return;
  ScopedFd folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return make_error(system_error_text(errno));
  std::string bytes;
  char buffer[8192];
  // Reads until read() returns 0 instead of asking for the size first, so a file that grows
  // meanwhile or reports no size is still read to its end.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return make_error(system_error_text(errno));
    }
  }
  return bytes;
}

Result<std::string> read_utf8_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && !is_valid_utf8(*bytes)) return make_error(kInvalidUtf8Text);
  return bytes;
}

// Replaces an existing target in one step: whoever opens it gets either the old content or the
// new. On failure the old file stays and the temporary one is removed.
Result<void> write_file_whole(const fs::path& target, std::string_view content,
                              const WriteOptions& options) {
  auto temp = write_temp_beside(target, content, options);
  if (!temp) return std::move(temp).take_error();
  if (::rename(temp->c_str(), target.c_str()) != 0) {
    // Saved at once, because the unlink below may overwrite errno.
    const int error_number = errno;
    ::unlink(temp->c_str());
    return make_error(system_error_text(error_number));
  }
  sync_folder(target, options);
  return ok();
}

Result<bool> write_file_new(const fs::path& target, std::string_view content,
                            const WriteOptions& options) {
  auto temp = write_temp_beside(target, content, options);
  if (!temp) return std::move(temp).take_error();
  const int r = rename_no_replace(*temp, target);
  if (r != 0) {
    ::unlink(temp->c_str());
    // An existing target is an ordinary answer here, not an error; its content is left as it was.
    if (r == EEXIST) return false;
    return make_error(system_error_text(r));
  }
  sync_folder(target, options);
  return true;
}

// The file is left empty and closed, and it stays in the folder until the caller moves or removes
// it.
Result<fs::path> create_temp_file(const fs::path& folder, std::string_view prefix) {
  auto temp = open_new_temp(folder, prefix);
  if (!temp) return std::move(temp).take_error();
  ::close(temp->first);
  return std::move(temp->second);
}

// Returns 0 or the errno value itself, so callers need not read errno afterwards.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the call is not supported and lead to the fallback. Any other error,
  // EEXIST among them, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

Result<fs::path> move_to_free_name(const fs::path& from,
                                   const std::function<fs::path(int)>& name_for, int max_attempts) {
  // Attempts count from 1, and name_for must give a different name for each. Trying the move
  // itself, rather than looking for a free name first, leaves no gap in which another process
  // could take the name.
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    fs::path candidate = name_for(attempt);
    const int r = rename_no_replace(from, candidate);
    if (r == 0) return candidate;
    if (r != EEXIST) return make_error(system_error_text(r));
  }
  return make_error(system_error_text(EEXIST));
}

namespace {

// 0, or the errno value of the step that failed.
int make_private_dirs(const fs::path& folder) {
  if (folder.empty()) return 0;
  struct stat st {};
  // stat follows links, so a link to a folder is accepted. If stat fails for any reason, the steps
  // below go on and report their own error.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // The parent of "/" is "/" itself, so the comparison ends the recursion there.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int e = make_private_dirs(folder.parent_path()); e != 0) return e;
  }
  // EEXIST is accepted because another process may have made the folder since the stat. Mode 0700
  // applies only to folders made here; those that exist keep theirs.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

Result<void> create_private_dirs(const fs::path& folder) {
  if (const int e = make_private_dirs(folder); e != 0) return make_error(system_error_text(e));
  return ok();
}

void create_private_dirs(const fs::path& folder, std::error_code& ec) {
  const int e = make_private_dirs(folder);
  ec = e == 0 ? std::error_code() : std::error_code(e, std::system_category());
}

Result<void> check_private_folder(const fs::path& folder) {
  struct stat st {};
  // lstat looks at the link itself, so a link to a folder is refused as not being a folder.
  if (::lstat(folder.c_str(), &st) != 0) return make_error(system_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(folder.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return make_error(folder.string() + " belongs to another user");
  // 077 covers the rights of group and others: 0750 leaves 050 and is refused, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    return make_error(folder.string() + " is open to other users (it must be mode 0700)");
  }
  return ok();
}

// Appends to the whole path, so the claimed name is in the same folder and a rename to it stays
// within one file system.
fs::path claim_name(const fs::path& path) {
  fs::path claimed = path;
  claimed += ".claimed-" + std::to_string(::getpid()) + "-" + random_suffix();
  return claimed;
}

Result<std::string> take_utf8_file(const fs::path& path, const fs::path& claimed) {
  // The rename decides who gets the file: if two processes try, the second finds the name gone and
  // fails here.
  if (::rename(path.c_str(), claimed.c_str()) != 0) return make_error(system_error_text(errno));
  auto text = read_utf8_file(claimed);
  // Text that cannot be read or is not UTF-8 goes back under its old name, unless a new file has
  // appeared there. In that case, as after a successful read, the claimed file is deleted below.
  if (!text && rename_no_replace(claimed, path) == 0) return text;
  ::unlink(claimed.c_str());
  return text;
}

// Gives a lock that is held, busy or absent; other outcomes are errors. Busy arises only without
// wait, and absent only with Open::kExisting.
Result<FileLock> FileLock::take(const fs::path& file, Open open, bool wait) {
  // flock needs no write access, so a read-only lock file serves too. Lock
  // files lie in folders others may write to: a FIFO there would block the
  // open until someone writes to it, and a link would lock (or create) a
  // file elsewhere, so neither is followed and only a plain file is locked.
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (open == Open::kCreate ? O_CREAT : 0);
  ScopedFd fd(::open(file.c_str(), flags, 0600));
  FileLock lock;
  if (fd.get() < 0) {
    if (errno == ENOENT && open == Open::kExisting) return lock;  // kAbsent
    return make_error("cannot open " + path_text(file) + ": " + system_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return make_error("cannot open " + path_text(file) + ": " + system_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return make_error("cannot lock " + path_text(file) + ": not a regular file");
  }
  int r;
  do {
    // Waiting is governed by LOCK_NB alone; the O_NONBLOCK above does not affect flock. A signal
    // during the wait starts the call again.
    r = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno == EWOULDBLOCK && !wait) {
      lock.state_ = State::kBusy;
      return lock;
    }
    return make_error("cannot lock " + path_text(file) + ": " + system_error_text(errno));
  }
  // Taken out of fd, whose destructor would otherwise close the descriptor and drop the lock on
  // return.
  lock.fd_ = fd.release();
  lock.state_ = State::kHeld;
  return lock;
}

Result<FileLock> FileLock::acquire(const fs::path& file, Open open) {
  return take(file, open, true);
}

Result<FileLock> FileLock::try_acquire(const fs::path& file, Open open) {
  return take(file, open, false);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::kAbsent)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Gives up the lock held so far before taking over the other. The check above keeps a
    // self-move from dropping its own lock.
    release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::kAbsent);
  }
  return *this;
}

FileLock::~FileLock() {
  release();
}

void FileLock::release() {
  // There is no explicit unlock: closing the descriptor gives up the lock, and the lock file stays
  // on disk. With fd_ at -1, a second call does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  // A busy result stays busy, so the caller can still ask why there was no lock.
  if (state_ == State::kHeld) state_ = State::kAbsent;
}

}  // namespace webframe
