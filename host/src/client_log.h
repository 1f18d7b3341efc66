// Client log files: one file per client name in the network's data folder,
// one appended line per entry.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "webframe/result.h"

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

}  // namespace lanternhub
