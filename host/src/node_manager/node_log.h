// The node's output log: both output pipes of `qn` copied line by line into
// node.log, each line stamped with the local time and marked by its stream.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "webframe/runtime.h"

namespace lanternhub {

inline constexpr std::string_view kNodeLogFileName = "node.log";

enum class NodeStream { kStdout, kStderr };

// What a run of the node said about itself that the host words for the
// user: set by the output readers, read by the start and the readiness wait.
struct NodeRunNotes {
  // A line said the disk is full.
  std::atomic<bool> disk_full{false};
  // Standard error has been read to its end (the node has ended).
  std::atomic<bool> errors_ended{false};
};

// Whether an output line of the node reports a full disk: the system's
// ENOSPC text, or SQLite's.
bool mentions_full_disk(std::string_view line);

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
// Every line, logged or not, is shown to `notes` when given.
void copy_node_output(OwnedFd stream, const std::filesystem::path& log_path, NodeStream which,
                      NodeRunNotes* notes = nullptr);

// The two tasks that start_node leaves running; each ends with its stream.
webframe::Task<void> pipe_node_stdout(OwnedFd stream, std::filesystem::path log_path,
                                      std::shared_ptr<NodeRunNotes> notes = nullptr);
webframe::Task<void> pipe_node_stderr(OwnedFd stream, std::filesystem::path log_path,
                                      std::shared_ptr<NodeRunNotes> notes = nullptr);

}  // namespace lanternhub
