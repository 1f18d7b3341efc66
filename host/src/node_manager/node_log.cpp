/*
 * Carries a node's output from its pipes into the log file. The two pipe tasks hand
 * copy_node_output to a blocking thread, where it cuts the bytes into lines, shows them to the
 * run's notes and passes them to LineLogger, which stamps and writes them. Logging can stop for
 * good while reading goes on, so the notes still learn of a full disk. Closing of descriptors
 * rests on OwnedFd, which is moved along this path and has one owner at a time.
 */
#include "node_manager/node_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "webframe/files.h"
#include "webframe/text.h"

namespace lanternhub {

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string node_log_line(NodeStream stream, std::string_view time, std::string_view line) {
  std::string out;
  // The 20 covers the fixed text: at most 15 characters, for "[", " NODE ERROR] " and the line
  // feed.
  out.reserve(line.size() + time.size() + 20);
  out.append("[").append(time);
  out.append(stream == NodeStream::kStdout ? " NODE] " : " NODE ERROR] ");
  out.append(line).append("\n");
  return out;
}

namespace {

// One write per line, so that the lines of the two streams never interleave
// inside a line. A failed write loses that line only.
void append_line(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A short write leaves the rest of the line in `text`, and the loop sends it next.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

class LineLogger {
 public:
  LineLogger(OwnedFd log, NodeStream which) : log_(std::move(log)), which_(which) {}

  // False once logging has stopped for good.
  bool log(std::string_view line) {
    if (!logging_) return false;
    // Checked before the write, so the offending line itself never reaches the log.
    if (!webframe::is_valid_utf8(line)) {
      logging_ = false;
      // Assigning an empty owner closes the log now, although the stream may be drained for much
      // longer.
      log_ = OwnedFd();
      return false;
    }
    append_line(log_.get(),
                node_log_line(which_, webframe::format_local_now("%Y-%m-%d %H:%M:%S"), line));
    return true;
  }

 private:
  OwnedFd log_;
  NodeStream which_;
  bool logging_ = true;
};

}  // namespace

bool mentions_full_disk(std::string_view line) {
  std::string lower(line);
  // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
  // above 127 can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view words : {"no space left on device", "disk is full", "disk full"}) {
    if (lower.find(words) != std::string::npos) return true;
  }
  return false;
}

void copy_node_output(OwnedFd stream, const std::filesystem::path& log_path, NodeStream which,
                      NodeRunNotes* notes) {
  // The two streams open the file separately; O_APPEND puts each write at the current end, so
  // neither overwrites the other's lines.
  OwnedFd log(::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  bool logging = log.get() >= 0;
  if (!logging) {
    const std::string cause = webframe::system_error_text(errno);
    std::fprintf(stderr, "%s%s\n",
                 which == NodeStream::kStdout ? "Failed to open node log file: "
                                              : "Failed to open node log file for stderr: ",
                 cause.c_str());
    std::fflush(stderr);
  }
  LineLogger logger(std::move(log), which);

  // A full disk is worth telling whether or not the log could take the line.
  const auto take = [&](std::string_view line) {
    if (notes && mentions_full_disk(line)) notes->disk_full = true;
    if (logging) logging = logger.log(line);
  };
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(stream.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the stream, or a read error: nothing more comes
    if (!logging && !notes) continue;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    // The condition is tested again for each line because `take` can switch logging off midway.
    // For "abc\r\n\nx" the lines are "abc" and "", `start` ends at 6, and "x" stays pending for
    // the next read.
    for (size_t lf; (logging || notes) && (lf = pending.find('\n', start)) != std::string::npos;
         start = lf + 1) {
      std::string_view line(pending.data() + start, lf - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      take(line);
    }
    pending.erase(0, (logging || notes) ? start : pending.size());
    // A stream that never ends a line is not kept whole for the notes.
    if (!logging && pending.size() > sizeof buffer) pending.erase(0, pending.size() - 4096);
  }
  // The last piece had no line feed; it is still shown to the notes and logged as a line.
  if ((logging || notes) && !pending.empty()) take(pending);
  // Set after the last `take`, so whoever sees errors_ended also sees a disk_full that the last
  // line caused.
  if (notes && which == NodeStream::kStderr) notes->errors_ended = true;
}

namespace {

webframe::Task<void> pipe_node_output(OwnedFd stream, std::filesystem::path log_path,
                                      NodeStream which, std::shared_ptr<NodeRunNotes> notes) {
  // Capturing by reference works because this coroutine's frame holds the parameters until
  // run_blocking has finished.
  auto copy = [&stream, &log_path, which, &notes] {
    copy_node_output(std::move(stream), log_path, which, notes.get());
  };
  co_await webframe::run_blocking(std::move(copy));
}

}  // namespace

webframe::Task<void> pipe_node_stdout(OwnedFd stream, std::filesystem::path log_path,
                                      std::shared_ptr<NodeRunNotes> notes) {
  co_await pipe_node_output(std::move(stream), std::move(log_path), NodeStream::kStdout,
                            std::move(notes));
}

webframe::Task<void> pipe_node_stderr(OwnedFd stream, std::filesystem::path log_path,
                                      std::shared_ptr<NodeRunNotes> notes) {
  co_await pipe_node_output(std::move(stream), std::move(log_path), NodeStream::kStderr,
                            std::move(notes));
}

}  // namespace lanternhub
