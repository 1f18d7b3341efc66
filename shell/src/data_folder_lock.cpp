#include "data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "webframe/files.h"

namespace framelet {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

Result<DataFolderLock> DataFolderLock::acquire(const fs::path& base, const std::string& app_id,
                                               int max_folders) {
  for (int n = 1; n <= max_folders; ++n) {
    fs::path folder = base / (n == 1 ? app_id : app_id + "-" + std::to_string(n));
    std::error_code ec;
    webframe::create_private_dirs(folder, ec);
    if (ec) return make_error("cannot create " + folder.string() + ": " + ec.message());
    // Close-on-exec: the web engine's helper processes must not hold it.
    const int fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
      return make_error("cannot open the lock of " + folder.string() + ": " +
                        webframe::system_error_text(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DataFolderLock(std::move(folder), fd);
    const int error_number = errno;
    ::close(fd);
    if (error_number != EWOULDBLOCK) {
      return make_error("cannot lock " + folder.string() + ": " +
                        webframe::system_error_text(error_number));
    }
  }
  return make_error("every website-data folder of " + app_id + " is in use");
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    folder_ = std::move(other.folder_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace framelet
