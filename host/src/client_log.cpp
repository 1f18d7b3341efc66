/*
 * Appends one formatted line per call to a client's log file, and gives callers a way to keep
 * their lines in order. Each turn holds a mutex of its own and remembers the one of the turn
 * before it, so the turns form a chain. A caller takes its turn on arrival and waits on it before
 * writing.
 */
#include "client_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "unicode_text.h"
#include "webframe/files.h"
#include "webframe/text.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;

fs::path client_log_path(const fs::path& data_dir, std::string_view client) {
  return data_dir / (file_stem_for(client) + ".log");
}

std::string client_log_line(std::string_view local_time, std::string_view level,
                            std::string_view client, std::string_view message) {
  std::string line;
  // The fixed characters take 6 bytes; the rest is spare for a level that grows when upper-cased.
  line.reserve(local_time.size() + level.size() + client.size() + message.size() + 8);
  line += '[';
  line += local_time;
  line += ' ';
  line += to_upper_full(level);
  line += ' ';
  line += client;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

webframe::Result<void> append_client_log(const fs::path& data_dir, std::string_view client,
                                         std::string_view level, std::string_view message) {
  std::error_code ec;
  webframe::create_private_dirs(data_dir, ec);
  if (ec) return make_error("Failed to create data dir: " + ec.message());

  const fs::path path = client_log_path(data_dir, client);
  // O_APPEND puts each write at the file's current end, and a new file is readable by its owner
  // only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return make_error("Failed to open log file: " + webframe::system_error_text(errno));

  const std::string line =
      client_log_line(webframe::format_local_now("%Y-%m-%d %H:%M:%S"), level, client, message);
  std::string_view rest = line;
  int write_error = 0;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      write_error = errno;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // Closes on both paths, but an earlier write error is the one reported.
  if (::close(fd) != 0 && write_error == 0) write_error = errno;
  if (write_error != 0)
    return make_error("Failed to write log: " + webframe::system_error_text(write_error));
  return webframe::ok();
}

webframe::Task<void> ClientLogOrder::Turn::wait() {
  if (previous_) {
    // The earlier call holds its own mutex for its whole life; taking it
    // means that call is done.
    { auto done = co_await previous_->lock(); }
    // Lets go of the earlier mutex; a second wait returns at once.
    previous_.reset();
  }
}

std::shared_ptr<ClientLogOrder::Turn> ClientLogOrder::next_turn() {
  auto turn = std::make_shared<Turn>();
  turn->own_ = std::make_shared<webframe::AsyncMutex>();
  // Locked before it is published in last_, or the next turn could take it first.
  auto held = turn->own_->try_lock();
  if (held) turn->held_ = std::move(*held);  // a fresh mutex is always free
  std::lock_guard lock(m_);
  // For calls A, B and C, B gets A's mutex and C gets B's; A gets null and does not wait.
  turn->previous_ = std::exchange(last_, turn->own_);
  return turn;
}

}  // namespace lanternhub
