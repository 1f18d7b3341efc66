// The three networks and the host's rule for the folder of each network's
// node files, which qn must follow exactly or the host never finds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace devnode {

enum class Network { kMainnet, kTestnet, kRegtest };

std::string_view network_name(Network network);

// `base` for mainnet; the sibling "<stem>-testnet" / "<stem>-regtest"
// otherwise; `base` itself when it has no parent.
std::filesystem::path data_dir_for_network(const std::filesystem::path& base, Network network);

}  // namespace devnode
