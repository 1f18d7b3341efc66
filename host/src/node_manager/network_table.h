// The three networks the host can serve: their node flag, default RPC port
// and the folder that holds their node files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lanternhub {

inline constexpr std::array<std::string_view, 3> kNetworkNames = {"mainnet", "testnet", "regtest"};
inline constexpr std::string_view kDefaultNetwork = "testnet";

// Exact, case-sensitive match with one of the three names.
bool is_known_network(std::string_view name);

// 9736 for "mainnet", 29736 for "regtest", 19736 for anything else.
uint16_t rpc_port_for_network(std::string_view name);

// "mainnet" (and any unknown name) keeps `base`; "testnet" and "regtest" use
// the sibling folder named after base's last component plus "-testnet" or
// "-regtest".
std::filesystem::path data_dir_for_network(const std::filesystem::path& base,
                                           std::string_view name);

// The flag `qn` is started with: "--testnet", "--regtest", or none.
std::optional<std::string_view> network_flag(std::string_view name);

}  // namespace lanternhub
