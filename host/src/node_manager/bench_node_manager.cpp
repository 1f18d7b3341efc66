// The node's life cycle against the real stand-in node: start_node wall
// time, get_node_status latency with a node running, and set_network with a
// node running. Figures go to stdout.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "node_manager/node_commands.h"
#include "node_manager/node_status.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lanternhub::AppState;
using lanternhub::testing::run_task;

// Used both to create the identity and to start the node, so the two must stay the same.
constexpr const char* kPassword = "bench password";

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts its own copy and needs at least one sample. With 15 runs the median is v[7] and the p90
// v[13]; with 10 runs the p90 is v[9], the same as the maximum.
void report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.2f ms (min %.2f, p90 %.2f, max %.2f, %zu runs)\n", what,
              v[v.size() / 2], v.front(), v[v.size() * 9 / 10], v.back(), v.size());
}

// Runs the node program once and waits for it to exit. The password goes through the environment,
// not the arguments, and the output is piped so that it doesn't mix with the figures. A failed
// spawn, a failed wait and a non-zero exit code all give false.
bool create_identity(const fs::path& base) {
  webframe::SpawnOptions o;
  o.program = LANTERNHUB_QN;
  o.args = {"--regtest", "identity", "create", "--data-dir", base.string()};
  o.extra_env = {{"KORVALENT_PASSWORD", kPassword}};
  o.pipe_output = true;
  auto child = webframe::ChildProcess::spawn(o);
  if (!child) return false;
  ::close(child->take_stdout());
  ::close(child->take_stderr());
  auto code = child->wait();
  return code.ok() && *code == 0;
}

}  // namespace

int main() {
  lanternhub::testing::TempDir dir;
  const fs::path base = dir / "korvalent";
  if (!create_identity(base)) {
    std::fprintf(stderr, "could not create a regtest identity with %s\n", LANTERNHUB_QN);
    return 1;
  }
  webframe::Runtime runtime(2);
  // The settings file lies in the temporary folder too, so the network switches below write
  // nothing outside it.
  AppState state =
      AppState::create(LANTERNHUB_QN, base, dir / "lanternhub/settings.json", "regtest", nullptr);

  auto start = [&] { return run_task(runtime, lanternhub::start_node(state, kPassword, runtime)); };

  std::vector<double> starts;
  for (int i = 0; i < 15; ++i) {
    const auto t0 = Clock::now();
    auto r = start();
    starts.push_back(ms_since(t0));
    if (!r) {
      std::fprintf(stderr, "start_node failed: %s\n", r.error().c_str());
      return 1;
    }
    // Stopped outside the timed part, so that each round starts from a stopped node and the figure
    // covers the start alone.
    run_task(runtime, lanternhub::stop_node(state));
  }
  report("start_node (probe, process, 500 ms check)", starts);

  // The loop above left the node stopped; this one stays up for the status calls and the first
  // network switch.
  if (auto r = start(); !r) return 1;
  // The status figure is for calls answered over HTTP, so the bench goes on only once the node's
  // cookie can be read.
  if (auto auth = run_task(runtime, lanternhub::get_rpc_auth(state)); !auth) {
    std::fprintf(stderr, "the node wrote no cookie: %s\n", auth.error().c_str());
    return 1;
  }
  std::vector<double> statuses;
  for (int i = 0; i < 300; ++i) {
    const auto t0 = Clock::now();
    auto s = run_task(runtime, lanternhub::get_node_status(state));
    statuses.push_back(ms_since(t0));
    // A status without a running node would be timed on a different path, so one such answer ends
    // the bench.
    if (!s.running) return 1;
  }
  report("get_node_status with the node running (get_peers over HTTP)", statuses);

  std::vector<double> switches;
  for (int i = 0; i < 10; ++i) {
    // The first round uses the node still running from the status calls. Each later round needs a
    // new one, because the timed switch stopped it.
    if (i > 0 && !start()) return 1;
    const auto t0 = Clock::now();
    auto r = run_task(runtime, lanternhub::set_network(state, "testnet"));
    switches.push_back(ms_since(t0));
    if (!r) {
      std::fprintf(stderr, "set_network failed: %s\n", r.error().c_str());
      return 1;
    }
    // Goes back untimed with no node running. The identity was created for regtest, so the next
    // start has to find that network current.
    if (!run_task(runtime, lanternhub::set_network(state, "regtest"))) return 1;
  }
  report("set_network with the node running (stop and settings write)", switches);
  run_task(runtime, lanternhub::stop_node(state));
  return 0;
}
