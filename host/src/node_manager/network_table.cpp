/*
 * Exact string comparisons map a network name to its flag, default RPC port and data folder. An
 * unknown name gets testnet's port but no flag and the unchanged base folder, so callers should
 * check it with is_known_network first.
 */
#include "node_manager/network_table.h"

#include <algorithm>
#include <string>

#include "webframe/text.h"

namespace lanternhub {

bool is_known_network(std::string_view name) {
  return std::find(kNetworkNames.begin(), kNetworkNames.end(), name) != kNetworkNames.end();
}

uint16_t rpc_port_for_network(std::string_view name) {
  if (name == "mainnet") return 9736;
  if (name == "regtest") return 29736;
  return 19736;
}

std::optional<std::string_view> network_flag(std::string_view name) {
  if (name == "testnet") return "--testnet";
  if (name == "regtest") return "--regtest";
  return std::nullopt;
}

std::filesystem::path data_dir_for_network(const std::filesystem::path& base,
                                           std::string_view name) {
  std::string_view suffix;
  if (name == "testnet") {
    suffix = "-testnet";
  } else if (name == "regtest") {
    suffix = "-regtest";
  } else {
    return base;
  }
  // "a/korvalent/" names the same folder as "a/korvalent".
  std::filesystem::path folder = base;
  // For "a/korvalent/" the filename is empty and parent_path() gives "a/korvalent". The second
  // test leaves "/" alone.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  if (!folder.has_filename()) return base;  // a bare root has no parent

  const std::string last = folder.filename().string();
  std::string stem = "korvalent";
  // Names that can't carry a suffix fall back to "korvalent": "/a/.." on testnet becomes
  // "/a/korvalent-testnet".
  if (last != "." && last != ".." && webframe::is_valid_utf8(last)) stem = last;
  return folder.parent_path() / (stem + std::string(suffix));
}

}  // namespace lanternhub
