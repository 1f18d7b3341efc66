/*
 * Merges an optional JSON file from the network folder into already filled options, checking the
 * network first, then the file's shape, then each value. The store path is set before the genesis
 * list is checked, so a failed call can leave it changed.
 */
#include "shared_network.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "encoding.h"
#include "files.h"

namespace devnode {

webframe::Result<void> apply_shared_network(const std::filesystem::path& dir, Options& opt) {
  namespace fs = std::filesystem;
  const fs::path file = dir / kSharedNetworkFile;
  std::error_code ec;
  // The link itself is tested, so a dangling symlink counts as present and goes on to the checks
  // below.
  if (!fs::exists(fs::symlink_status(file, ec))) return webframe::ok();
  const std::string where = file.string() + ": ";
  if (opt.network != Network::kRegtest) {
    return webframe::make_error(where + "a shared network is a test switch and needs --regtest");
  }
  auto text = read_file(file);
  if (!text) return webframe::make_error(where + text.error());
  // With exceptions off, malformed text yields a discarded value, which the object test also
  // rejects.
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) return webframe::make_error(where + "not a JSON object");
  for (const auto& [key, value] : json.items()) {
    if (key != "store" && key != "genesis") return webframe::make_error(where + "unknown key " + key);
  }
  if (json.contains("store")) {
    const auto& store = json["store"];
    if (!store.is_string() || store.get<std::string>().empty()) {
      return webframe::make_error(where + "\"store\" needs a file name");
    }
    // An absolute name replaces dir in this join.
    if (!opt.store) opt.store = dir / store.get<std::string>();
  }
  if (json.contains("genesis")) {
    const auto& list = json["genesis"];
    if (!list.is_array()) return webframe::make_error(where + "\"genesis\" needs a list of keys");
    std::vector<PublicKey> keys;
    for (const auto& item : list) {
      auto key = item.is_string() ? from_hex_exact(item.get<std::string>(), 32) : std::nullopt;
      if (!key) return webframe::make_error(where + "\"genesis\" needs 64-hex-digit public keys");
      PublicKey pk;
      std::copy(key->begin(), key->end(), pk.begin());
      keys.push_back(pk);
    }
    // Assigned only once the whole list has parsed; one bad key leaves it untouched.
    opt.network_genesis = std::move(keys);
  }
  return webframe::ok();
}

}  // namespace devnode
