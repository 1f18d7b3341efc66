#include "network.h"

#include <string>

namespace devnode {

std::string_view network_name(Network network) {
  switch (network) {
    case Network::kMainnet:
      return "mainnet";
    case Network::kTestnet:
      return "testnet";
    case Network::kRegtest:
      return "regtest";
  }
  return "mainnet";
}

std::filesystem::path data_dir_for_network(const std::filesystem::path& base, Network network) {
  if (network == Network::kMainnet) return base;
  const std::string suffix = network == Network::kTestnet ? "-testnet" : "-regtest";
  // A trailing separator names the same folder; drop it so that the last
  // component is the folder's own name.
  std::string text = base.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path trimmed(text);
  if (trimmed.empty() || trimmed == trimmed.root_path()) return base;
  std::string stem = trimmed.filename().string();
  if (stem.empty() || stem == "." || stem == "..") stem = "korvalent";
  return trimmed.parent_path() / (stem + suffix);
}

}  // namespace devnode
