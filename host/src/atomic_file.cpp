#include "atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

std::string system_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  return std::string(strerror_r(error_number, buffer, sizeof buffer));
}

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own error (data may be lost there).
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// 0: moved; EEXIST: the target exists; anything else: an error.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

namespace {

// A new file under a random name in `folder`, created with O_EXCL and the
// ordinary mode (0666 less the umask). Returns the open descriptor.
Result<std::pair<int, fs::path>> open_new_temp(const fs::path& folder, std::string_view prefix) {
  static thread_local std::mt19937_64 random(std::random_device{}() ^
                                             static_cast<uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    fs::path candidate = folder / (std::string(prefix) + suffix);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair<int, fs::path>(fd, std::move(candidate));
    if (errno != EEXIST) return make_error(system_error_text(errno));
  }
  return make_error(system_error_text(EEXIST));
}

}  // namespace

Result<fs::path> create_temp_file(const fs::path& folder, std::string_view prefix) {
  auto temp = open_new_temp(folder, prefix);
  if (!temp) return std::move(temp).take_error();
  ::close(temp->first);
  return std::move(temp->second);
}

Result<void> write_file_atomically(const fs::path& target, std::string_view content) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  auto temp = open_new_temp(folder, "." + target.filename().string() + ".tmp-");
  if (!temp) return std::move(temp).take_error();
  Fd fd(temp->first);
  const fs::path temp_path = temp->second;
  auto fail = [&](int error_number) -> Result<void> {
    ::unlink(temp_path.c_str());
    return make_error(system_error_text(error_number));
  };
  if (!write_all(fd.get(), content)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return fail(errno);
  return webframe::ok();
}

Result<fs::path> move_to_free_name(const fs::path& from,
                                   const std::function<fs::path(int)>& name_for, int max_attempts) {
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    fs::path candidate = name_for(attempt);
    const int r = rename_no_replace(from, candidate);
    if (r == 0) return candidate;
    if (r != EEXIST) return make_error(system_error_text(r));
  }
  return make_error(system_error_text(EEXIST));
}

}  // namespace lanternhub
