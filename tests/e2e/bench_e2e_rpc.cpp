// get_info round trip from the test client inside the real shell against the
// stand-in node: the median and spread of 500 calls made one after another,
// timed in the page (the runtime's transport, the web engine's fetch, the
// node's answer). Needs an X display.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "e2e_support.h"
#include "webframe/testing/automation.h"

namespace {

using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;

constexpr int kCalls = 500;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[at];
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_e2e_rpc needs an X display (run it under Xvfb)\n");
    return 2;
  }
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN));
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  e2e::TempDir config;
  webframe::testing::ProgramOptions options;
  options.program = E2E_SHELL;
  options.args = {"--data-dir", (*node)->network_dir().string()};
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", config.path().string()}};
  auto shell = AutomatedProgram::start(std::move(options));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto& c = (*shell)->client();
  if (!c.wait_loaded()) return 1;
  const std::string client = "document.getElementById('client').contentWindow.__testClient";
  // Ready once the client's first call has been answered.
  const bool ready = eventually(
      [&] {
        auto r = c.eval("const c = " + client + "; return !!c && c.info !== null;");
        return r && *r == true;
      },
      30s);
  if (!ready) {
    std::fprintf(stderr, "the test client never reached the node\n%s\n",
                 (*shell)->stderr_text().c_str());
    return 1;
  }
  // A few calls first, so that the connection and the code are warm.
  auto timed = c.eval("const c = " + client +
                          "; for (let i = 0; i < 20; i++) await c.getInfo(); const t = []; "
                          "const start = performance.now(); "
                          "for (let i = 0; i < " +
                          std::to_string(kCalls) +
                          "; i++) t.push(await c.getInfo()); "
                          "return {each: t, total: performance.now() - start};",
                      "main", 300s);
  if (!timed || !timed->is_object()) {
    std::fprintf(stderr, "the calls failed: %s\n",
                 timed ? timed->dump().c_str() : timed.error().c_str());
    return 1;
  }
  std::vector<double> ms;
  for (const auto& v : (*timed)["each"]) ms.push_back(v.get<double>());
  const double total = (*timed)["total"].get<double>();
  std::printf("get_info round trip, test client in framelet -> qn, %d calls:\n", kCalls);
  std::printf("  median %.3f ms   p10 %.3f ms   p90 %.3f ms   max %.3f ms\n", percentile(ms, 0.5),
              percentile(ms, 0.1), percentile(ms, 0.9), percentile(ms, 1.0));
  // The engine rounds its clock to whole milliseconds; the mean over the
  // whole run is the finer figure.
  std::printf("  mean %.3f ms (%.0f ms for all %d)\n", total / kCalls, total, kCalls);
  // For the table of scripts/bench: the baseline other round trips compare with.
  std::printf("BENCH\tstand-in get_info round trip from a shell's client, median\t%.3f\tms\t-\t-\n",
              percentile(ms, 0.5));
  (void)(*shell)->quit();
  return 0;
}
