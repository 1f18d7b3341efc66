// The shared features' benchmark in the real shell's engine: the test client
// inside framelet runs the runtime's suite (linkify of a 100 KB text, the
// compression of a 12-megapixel photo to the upload limit) and hands back
// the medians. Needs an X display.
#include <cstdio>
#include <cstdlib>

#include "e2e_support.h"
#include "webframe/testing/automation.h"

namespace {

using namespace std::chrono_literals;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_e2e_shared needs an X display (run it under Xvfb)\n");
    return 2;
  }
  e2e::TempDir root;
  webframe::testing::ProgramOptions options;
  options.program = E2E_SHELL;
  options.args = {"--data-dir", root.path().string()};
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", ""},
                 {"XDG_CONFIG_HOME", (root.path() / "config").string()}};
  auto shell = AutomatedProgram::start(std::move(options));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  const std::string client = "document.getElementById('client').contentWindow.__testClient";
  if (!eventually([&] {
        auto r = c.eval("return !!" + client + ";");
        return r && *r == true;
      })) {
    std::fprintf(stderr, "the test client never started\n%s\n", (*shell)->stderr_text().c_str());
    return 1;
  }
  auto r = c.eval("return await " + client + ".benchShared(5);", "main", 600s);
  if (!r || !r->is_object()) {
    std::fprintf(stderr, "the suite failed: %s\n", r ? r->dump().c_str() : r.error().c_str());
    return 1;
  }
  std::printf("linkify, 100 KB text, WebKitGTK: median %.2f ms (%d links)\n",
              (*r)["linkifyMs"].get<double>(), (*r)["linkifyLinks"].get<int>());
  std::printf(
      "compressImage, 4000x3000 JPEG of %.2f MiB -> %lld bytes, WebKitGTK: median %.0f ms of %d\n",
      (*r)["photoBytes"].get<double>() / 1048576.0, (*r)["compressedBytes"].get<long long>(),
      (*r)["compressMs"].get<double>(), (*r)["runs"].get<int>());
  (void)(*shell)->quit();
  return 0;
}
