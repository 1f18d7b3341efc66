/*
 * Checks data_dir_for_network against a table of base folders, networks and expected paths.
 */
#include "network.h"

#include <gtest/gtest.h>

namespace devnode {
namespace {

TEST(DevnodeDataDir, FollowsTheHostRule) {
  struct Case {
    const char* base;
    Network network;
    const char* expected;
  };
  // A trailing slash must not end up inside the folder name, and the root, which can have no
  // sibling, comes back unchanged.
  const Case cases[] = {
      {"/home/u/.config/korvalent", Network::kMainnet, "/home/u/.config/korvalent"},
      {"/home/u/.config/korvalent", Network::kTestnet, "/home/u/.config/korvalent-testnet"},
      {"/home/u/.config/korvalent", Network::kRegtest, "/home/u/.config/korvalent-regtest"},
      {"/home/u/.config/korvalent/", Network::kTestnet, "/home/u/.config/korvalent-testnet"},
      {"/tmp/x/other", Network::kRegtest, "/tmp/x/other-regtest"},
      {"/", Network::kTestnet, "/"},
      {"korvalent", Network::kRegtest, "korvalent-regtest"},
  };
  for (const auto& c : cases) {
    // The base and network name are printed to show which row failed.
    EXPECT_EQ(data_dir_for_network(c.base, c.network).string(), c.expected)
        << c.base << " " << network_name(c.network);
  }
}

}  // namespace
}  // namespace devnode
