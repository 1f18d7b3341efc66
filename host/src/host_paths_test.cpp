/*
 * Checks the paths built from two folders, which error wins when a folder is missing, and the
 * fallback of the start-up network, all on plain values, so the folders need not exist.
 */
#include "host_paths.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

using webframe::make_error;

TEST(HostPathsTest, PathsAndStartUpErrors) {
  auto paths =
      resolve_host_paths(std::filesystem::path("/opt/k"), std::filesystem::path("/h/.config"));
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->exe_path, "/opt/k/binaries/qn");
  EXPECT_EQ(paths->base_dir, "/h/.config/korvalent");
  EXPECT_EQ(paths->settings_path, "/h/.config/lanternhub/settings.json");

  // With a good resource folder the roaming error is reported, and its cause, "unset", is left out
  // of the text.
  auto no_roaming = resolve_host_paths(std::filesystem::path("/opt/k"), make_error("unset"));
  ASSERT_FALSE(no_roaming.ok());
  EXPECT_EQ(no_roaming.error(),
            "Failed to get config directory. Please ensure your system has a valid config "
            "directory.");
  // The resource folder is looked at first.
  auto neither = resolve_host_paths(make_error("no /proc/self/exe"), make_error("unset"));
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error(),
            "Failed to get resource directory: no /proc/self/exe. Please reinstall the "
            "application.");
}

TEST(HostPathsTest, StartUpNetwork) {
  EXPECT_EQ(startup_network({}), "testnet");
  EXPECT_EQ(startup_network({"regtest", 800.0, {}}), "regtest");
  EXPECT_EQ(startup_network({"mainnet", {}, {}}), "mainnet");
  // The name must match exactly: a capital letter, or the trailing space on the next line, falls
  // back to testnet.
  EXPECT_EQ(startup_network({"Mainnet", {}, {}}), "testnet");
  EXPECT_EQ(startup_network({"testnet ", {}, {}}), "testnet");
}

}  // namespace
}  // namespace lanternhub
