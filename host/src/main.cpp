// lanternhub: the desktop host.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host_app.h"
#include "host_context.h"
#include "host_paths.h"
#include "webframe/app.h"
#include "webframe/link_handover.h"
#include "webframe/paths.h"
#include "webframe/plugins.h"

int main(int argc, char** argv) {
  // The node's password travels in the environment of `qn` only; no app the
  // host launches may inherit one from whoever started the host.
  ::unsetenv("KORVALENT_PASSWORD");

  // The web view's data folder lies in the roaming folder, so the paths are
  // needed before the application is built; their errors are the setup's.
  auto paths = lanternhub::resolve_host_paths(webframe::resource_dir(), webframe::roaming_dir());
  if (!paths) {
    std::fprintf(stderr, "Failed to start Korvalent: %s\n", paths.error().c_str());
    return 1;
  }

  // A start while the host runs, with a link or without, goes to the running
  // host: it takes the link (it redeems it for the identity it has
  // unlocked) and brings its window forward, and this one has nothing more
  // to do.
  if (webframe::hand_over_links(lanternhub::deep_link_channel(*paths),
                                lanternhub::scheme_links(argc, argv))) {
    return 0;
  }

  auto context = webframe::build_context_on_large_stack(lanternhub::build_host_context);
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 1;
  }

  auto handle = std::make_shared<lanternhub::HostHandle>();
  webframe::Builder builder(argc, argv);
  builder.plugin(std::make_unique<webframe::ShellPlugin>())
      .plugin(std::make_unique<webframe::DeepLinkPlugin>())
      .invoke_handler(lanternhub::handle_invoke)
      .file_protocol(std::string(lanternhub::kIconScheme), lanternhub::serve_tile_icon)
      .setup([handle](webframe::AppHandle app) {
        return lanternhub::setup_app(std::move(app), *handle);
      })
      .on_window_event([handle](webframe::Window& window, const webframe::WindowEvent& event) {
        lanternhub::handle_window_event(*handle, window, event);
      })
      .on_exit([handle](webframe::AppHandle) { lanternhub::finish_before_exit(*handle); })
      .website_data_dir(paths->webview_dir);

  auto code = builder.run(std::move(*context));
  if (!code) {
    std::fprintf(stderr, "Failed to start Korvalent: %s\n", code.error().c_str());
    return 1;
  }
  return *code;
}
