// Start-up of the real lanternhub to its loaded page, and the latency of two
// commands called from the page. Run under an X display (scripts/bench).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "webframe/testing/automation.h"

namespace {

using Clock = std::chrono::steady_clock;
using webframe::Json;
using webframe::testing::AutomatedProgram;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == '\0') {
    std::fprintf(stderr, "bench_lanternhub needs an X display\n");
    return 1;
  }

  constexpr int kStarts = 5;
  std::vector<double> starts;
  std::unique_ptr<AutomatedProgram> program;
  for (int i = 0; i < kStarts; ++i) {
    program.reset();
    const auto t0 = Clock::now();
    auto started = AutomatedProgram::start({LANTERNHUB_PROGRAM, {}, {{"GDK_BACKEND", "x11"}}});
    if (!started) {
      std::fprintf(stderr, "start failed: %s\n", started.error().c_str());
      return 1;
    }
    if (auto loaded = (*started)->client().wait_loaded(); !loaded) {
      std::fprintf(stderr, "page did not load: %s\n", loaded.error().c_str());
      return 1;
    }
    starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    program = std::move(*started);
  }
  std::printf("process start to main page loaded: median %.0f ms (min %.0f, max %.0f, %d runs)\n",
              median(starts), *std::min_element(starts.begin(), starts.end()),
              *std::max_element(starts.begin(), starts.end()), kStarts);

  // Timed inside the page, so only the bridge and the command count. The
  // page's clock is coarse (about 1 ms), so each sample is the mean of a
  // batch of 10 calls awaited one after another; 200 samples.
  const char* script = R"(
    const samples = [];
    for (let i = 0; i < 200; i++) {
      const t = performance.now();
      for (let j = 0; j < 10; j++) await window.__WEBFRAME__.invoke(NAME, ARGS);
      samples.push((performance.now() - t) / 10);
    }
    samples.sort((a, b) => a - b);
    return {median: samples[100], p90: samples[180]};
  )";
  const std::pair<const char*, Json> commands[] = {
      {"check_identity", Json::object()},
      {"write_client_log", {{"client", "bench"}, {"level", "info"}, {"message", "latency probe"}}},
  };
  for (const auto& [name, args] : commands) {
    std::string body = script;
    body.replace(body.find("NAME"), 4, Json(name).dump());
    body.replace(body.find("ARGS"), 4, args.dump());
    auto r = program->client().eval(body, "main", std::chrono::seconds(120));
    if (!r) {
      std::fprintf(stderr, "%s failed: %s\n", name, r.error().c_str());
      return 1;
    }
    std::printf("%s from the page: median %.3f ms, p90 %.3f ms (200 batches of 10 calls)\n", name,
                (*r)["median"].get<double>(), (*r)["p90"].get<double>());
  }
  (void)program->quit();
  return 0;
}
