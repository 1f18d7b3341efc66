#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "encoding.h"

namespace devnode {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string errno_text() {
  return std::strerror(errno);
}

std::filesystem::path temp_name(const std::filesystem::path& path) {
  uint8_t rnd[6];
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  urandom.read(reinterpret_cast<char*>(rnd), sizeof rnd);
  return path.parent_path() / ("." + path.filename().string() + ".tmp-" + to_hex(rnd));
}

void sync_folder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Creates the temporary file with the content, synced; returns its name.
webframe::Result<std::filesystem::path> write_temp(const std::filesystem::path& path,
                                                   std::string_view content, unsigned mode) {
  const auto tmp = temp_name(path);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0)
    return webframe::make_error("cannot create " + tmp.string() + ": " + errno_text());
  // The umask may have narrowed the mode; state files need exactly `mode`.
  ::fchmod(fd.get(), mode);
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = errno_text();
      ::unlink(tmp.c_str());
      return webframe::make_error("cannot write " + tmp.string() + ": " + err);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmp.c_str());
    return webframe::make_error("cannot sync " + tmp.string() + ": " + err);
  }
  return tmp;
}

}  // namespace

webframe::Result<void> write_file_atomic(const std::filesystem::path& path,
                                         std::string_view content, unsigned mode) {
  auto tmp = write_temp(path, content, mode);
  if (!tmp) return std::move(tmp).take_error();
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmp->c_str());
    return webframe::make_error("cannot rename into " + path.string() + ": " + err);
  }
  sync_folder(path.parent_path());
  return webframe::ok();
}

webframe::Result<void> create_file_exclusive(const std::filesystem::path& path,
                                             std::string_view content, unsigned mode) {
  auto tmp = write_temp(path, content, mode);
  if (!tmp) return std::move(tmp).take_error();
  const int rc = ::link(tmp->c_str(), path.c_str());
  const std::string err = errno_text();
  const bool exists = rc != 0 && errno == EEXIST;
  ::unlink(tmp->c_str());
  if (rc != 0) {
    return webframe::make_error(exists ? path.string() + " already exists"
                                       : "cannot create " + path.string() + ": " + err);
  }
  sync_folder(path.parent_path());
  return webframe::ok();
}

webframe::Result<std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return webframe::make_error(errno_text());
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return webframe::make_error(errno_text());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

FolderLock::Outcome FolderLock::acquire(const std::filesystem::path& lock_path, FolderLock* out,
                                        std::string* error) {
  Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    *error = "cannot open " + lock_path.string() + ": " + errno_text();
    return Outcome::kFailed;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Outcome::kHeldElsewhere;
    *error = "cannot lock " + lock_path.string() + ": " + errno_text();
    return Outcome::kFailed;
  }
  *out = FolderLock();
  out->fd_ = fd.release();
  return Outcome::kAcquired;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace devnode
