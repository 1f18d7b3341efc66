/*
 * Reads a file in chunks through the system calls, so that failures keep their errno, and checks
 * the encoding once at the end.
 */
#include "text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "atomic_file.h"
#include "unicode_text.h"

namespace lanternhub {

using webframe::make_error;
using webframe::Result;

Result<std::string> read_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(system_error_text(errno));
  std::string bytes;
  char buffer[8192];
  for (;;) {
    // A folder opens without error and fails only here, with EISDIR.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, because `close` may overwrite errno.
      const int error_number = errno;
      ::close(fd);
      return make_error(system_error_text(error_number));
    }
  }
  ::close(fd);
  // Checked on the whole text, since a character can straddle two reads.
  if (!is_valid_utf8(bytes)) return make_error(kInvalidUtf8Text);
  return bytes;
}

}  // namespace lanternhub
