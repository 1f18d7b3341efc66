// The node's output log: both output pipes of `qn` copied line by line into
// node.log, each line stamped with the local time and marked by its stream.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "webframe/runtime.h"

namespace lanternhub {

inline constexpr std::string_view kNodeLogFileName = "node.log";

enum class NodeStream { kStdout, kStderr };

// A file descriptor that is closed when its owner goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// "[" + time + " NODE] " + line + "\n" (" NODE ERROR] " for standard error).
std::string node_log_line(NodeStream stream, std::string_view time, std::string_view line);

// Copies the stream into the log until the stream ends; blocks. The stream
// is always read to its end, so the node never dies of a closed pipe: when
// the log cannot be opened (reported on our standard error) or a line is not
// UTF-8, the rest is read and dropped.
void copy_node_output(OwnedFd stream, const std::filesystem::path& log_path, NodeStream which);

// The two tasks that start_node leaves running; each ends with its stream.
webframe::Task<void> pipe_node_stdout(OwnedFd stream, std::filesystem::path log_path);
webframe::Task<void> pipe_node_stderr(OwnedFd stream, std::filesystem::path log_path);

}  // namespace lanternhub
