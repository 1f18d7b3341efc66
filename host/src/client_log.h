// Client log files: one file per client name in the network's data folder,
// one appended line per entry.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "webframe/result.h"
#include "webframe/runtime.h"

namespace lanternhub {

// data_dir / (file stem of the client name + ".log"); never outside data_dir.
std::filesystem::path client_log_path(const std::filesystem::path& data_dir,
                                      std::string_view client);

// "[" time " " LEVEL " " client "] " message "\n", the level upper-cased.
std::string client_log_line(std::string_view local_time, std::string_view level,
                            std::string_view client, std::string_view message);

// Creates the folder when missing and appends one whole line with a single
// write, so lines of concurrent calls never mix. The file is not kept open.
webframe::Result<void> append_client_log(const std::filesystem::path& data_dir,
                                         std::string_view client, std::string_view level,
                                         std::string_view message);

// Keeps a page's log lines in the order it sent them, although every call
// runs as a task of its own on the runtime's threads: each call waits until
// the call before it has finished.
class ClientLogOrder {
 public:
  // One call's place in the line. Holding it keeps the next call waiting;
  // dropping it (the call has ended, however) lets that call go.
  class Turn {
   public:
    // Resumes once every earlier call has dropped its turn.
    webframe::Task<void> wait();

   private:
    friend class ClientLogOrder;
    std::shared_ptr<webframe::AsyncMutex> previous_;
    std::shared_ptr<webframe::AsyncMutex> own_;
    webframe::AsyncMutex::Guard held_;  // released before own_ goes
  };

  // Called in the order the calls arrive.
  std::shared_ptr<Turn> next_turn();

 private:
  std::mutex m_;
  std::shared_ptr<webframe::AsyncMutex> last_;
};

}  // namespace lanternhub
