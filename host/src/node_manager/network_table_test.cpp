/*
 * Pins the name lookups and the folder derivation with literal values; no file or folder is
 * touched, since paths are only compared as text.
 */
#include "node_manager/network_table.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

TEST(NetworkTableTest, NamesArePortsAndFlags) {
  EXPECT_TRUE(is_known_network("mainnet"));
  EXPECT_TRUE(is_known_network("regtest"));
  EXPECT_FALSE(is_known_network("Mainnet"));
  // Names are not trimmed, so a trailing space makes one unknown.
  EXPECT_FALSE(is_known_network("testnet "));
  EXPECT_FALSE(is_known_network(""));

  EXPECT_EQ(rpc_port_for_network("mainnet"), 9736);
  EXPECT_EQ(rpc_port_for_network("testnet"), 19736);
  EXPECT_EQ(rpc_port_for_network("regtest"), 29736);
  // Wrong case falls through to the testnet port.
  EXPECT_EQ(rpc_port_for_network("Mainnet"), 19736);

  EXPECT_EQ(network_flag("mainnet"), std::nullopt);
  EXPECT_EQ(network_flag("testnet"), "--testnet");
  EXPECT_EQ(network_flag("regtest"), "--regtest");
  EXPECT_EQ(network_flag("Regtest"), std::nullopt);
}

TEST(NetworkTableTest, DataFolders) {
  struct Case {
    const char* base;
    const char* network;
    const char* folder;
  };
  // Beyond the plain names, the rows cover a wrong-case name, a trailing slash, a bare root, a
  // relative base without a parent and a last component of "..".
  const Case cases[] = {
      {"/home/u/.config/korvalent", "mainnet", "/home/u/.config/korvalent"},
      {"/home/u/.config/korvalent", "testnet", "/home/u/.config/korvalent-testnet"},
      {"/home/u/.config/korvalent", "regtest", "/home/u/.config/korvalent-regtest"},
      {"/home/u/.config/korvalent", "Regtest", "/home/u/.config/korvalent"},
      {"/home/u/.config/korvalent/", "regtest", "/home/u/.config/korvalent-regtest"},
      {"/", "testnet", "/"},
      {"korvalent", "testnet", "korvalent-testnet"},
      {"/a/..", "testnet", "/a/korvalent-testnet"},
  };
  for (const auto& c : cases) {
    // Path equality compares element by element, so a stray trailing slash in the result would
    // fail here.
    EXPECT_EQ(data_dir_for_network(c.base, c.network), std::filesystem::path(c.folder))
        << c.base << " " << c.network;
  }
}

}  // namespace
}  // namespace lanternhub
