// Several installed apps beside the forum's stand-in: each app's shell
// started as the host starts it, and routes handed over by the host's
// route file.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "forum_composer_page.h"
#include "webframe/files.h"

namespace e2e {

class AppShells : public ForumComposerXvfb {
 protected:
  // The installed framelet-<app> on the node's network folder, loaded.
  webframe::testing::AutomatedProgram& open_app(const std::string& app) {
    namespace fs = std::filesystem;
    const fs::path program = fs::path(E2E_DIST_DIR) / "apps" / app / ("framelet-" + app);
    auto started = launch_app(program, app, node_->network_dir(), root_ / ("config-" + app));
    if (!started) throw std::runtime_error(app + ": " + started.error());
    apps_[app] = std::move(*started);
    EXPECT_TRUE(apps_[app]->client().wait_loaded()) << apps_[app]->stderr_text();
    return *apps_[app];
  }

  // Asks `app`'s shell page for `route`, one route file at a time.
  void route_app(const std::string& app, const std::string& route) {
    using namespace std::chrono_literals;
    const auto file = node_->network_dir() / (".route_" + app);
    ASSERT_TRUE(webframe::testing::eventually([&] { return !std::filesystem::exists(file); }, 30s));
    auto written = webframe::write_file_whole(file, route, webframe::Durability::kCheap);
    ASSERT_TRUE(written) << written.error();
  }

  std::map<std::string, std::unique_ptr<webframe::testing::AutomatedProgram>> apps_;
};

}  // namespace e2e
