// Installed apps for the launcher's and the broker's tests: folders with a
// manifest and a program that records how it was started.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "test_support.h"

namespace lanternhub::testing {

// One start of the test program, as it recorded it.
struct Launch {
  int pid = 0;
  std::vector<std::string> args;
  bool own_session = false;
  bool password_set = false;
  std::string route;  // "[path]" or "none"
  bool done = false;  // the program has ended
};

class AppsFixture : public ::testing::Test {
 protected:
  TempDir dir;
  webframe::Runtime runtime{2};
  std::shared_ptr<AppState> state;  // tasks that outlive a test keep their own copy

  void SetUp() override;
  void TearDown() override;

  std::filesystem::path resources() const { return dir / "resources"; }
  std::filesystem::path apps() const { return resources() / "apps"; }
  std::filesystem::path data_dir(const std::string& network = "regtest") const;

  // An app folder with a manifest whose exec is the test program. `stays`:
  // its processes run until release() is called.
  void install(const std::string& folder, bool stays, const std::string& extra_manifest = "",
               const std::string& id = "");
  // Ends the waiting processes of an app id.
  void release(const std::string& id, const std::string& network = "regtest");

  // The starts recorded in a network's folder for an app id, oldest first.
  std::vector<Launch> launches(const std::string& id, const std::string& network = "regtest");
  // Waits until `n` starts are recorded; false when they are not.
  bool wait_launches(const std::string& id, size_t n, const std::string& network = "regtest");

  // The pid the running-app map holds for an id, or 0.
  int held_pid(const std::string& id);

 private:
  std::vector<std::string> released_;
};

}  // namespace lanternhub::testing
