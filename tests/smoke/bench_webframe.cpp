// Benchmarks of the webframe layer on the smoke program: cold start to the
// page's load-finished, the command-bridge round trip, and serving a 200 KB
// script through the asset scheme. Needs an X display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kSmokeAssets.h"
#include "webframe/assets.h"
#include "webframe/testing/automation.h"

using namespace webframe;
using namespace webframe::testing;
using Clock = std::chrono::steady_clock;

namespace {

// Works on its own copy of the samples, so sorting leaves the caller's order alone. An odd count
// gives the middle sample (5 starts: v[2]), an even count the mean of the middle two (200 decodes:
// v[99] and v[100]). Needs at least one sample; both callers fill theirs in a loop of fixed length
// first.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Returns the exit code itself, so that main can report and leave in one statement.
int fail(const std::string& what) {
  std::fprintf(stderr, "bench_webframe: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) return fail("no DISPLAY: run under Xvfb");

  // Cold start: process start to the first load-finished of the window.
  std::vector<double> starts;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    auto program = AutomatedProgram::start({WEBFRAME_SMOKE_PROGRAM, {}, {}});
    if (!program) return fail(program.error());
    if (auto r = (*program)->client().wait_loaded(); !r) return fail(r.error());
    // Taken before quit(), so the time the program needs to shut down stays out of the figure.
    starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    (void)(*program)->quit();
  }
  std::printf("cold start to load-finished: median %.1f ms over 5 runs (aim < 1000 ms)\n",
              median(starts));

  // A further process, whose start is not timed, serves both page benchmarks below.
  auto program = AutomatedProgram::start({WEBFRAME_SMOKE_PROGRAM, {}, {}});
  if (!program) return fail(program.error());
  auto& client = (*program)->client();
  if (auto r = client.wait_loaded(); !r) return fail(r.error());

  (void)client.eval("return await window.smoke.benchRoundTrip(10, 10);");  // warm-up
  auto trip = client.eval("return await window.smoke.benchRoundTrip(100, 10);", "main",
                          std::chrono::seconds(120));
  if (!trip) return fail(trip.error());
  std::printf(
      "bridge round trip: median %.3f ms (100 batches of 10), mean %.3f ms, 1000 awaited calls "
      "(aim < 1 ms)\n",
      (*trip)["median"].get<double>(), (*trip)["mean"].get<double>());

  (void)client.eval("return await window.smoke.benchAsset(2, 5);");
  auto asset = client.eval("return await window.smoke.benchAsset(20, 5);", "main",
                           std::chrono::seconds(120));
  if (!asset) return fail(asset.error());
  // The page reports milliseconds. The rate counts a megabyte as 1e6 bytes: 204800 bytes in 2 ms
  // give 0.2048 / 0.002, about 102 MB/s. A median of 0 prints 0 instead of dividing by it.
  const double ms = (*asset)["median"].get<double>();
  const double bytes = (*asset)["bytes"].get<double>();
  std::printf(
      "asset fetch of a %.0f KB script from the page: median %.3f ms (20 batches of 5), %.0f "
      "MB/s\n",
      bytes / 1024, ms, ms > 0 ? bytes / 1e6 / (ms / 1000) : 0.0);
  (void)(*program)->quit();

  // Decoding alone, as the scheme handler does it for each request.
  AssetTable table(&kSmokeAssets);
  const AssetEntry* entry = table.find("/bench/payload.js");
  if (!entry) return fail("the benchmark payload is not in the table");
  std::vector<double> decodes;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    auto body = brotli_decode(entry->compressed, entry->size);
    // Seconds here, not milliseconds as for the starts, hence the factor 1000 in the printout
    // below. The clock is read before the result is checked, which keeps the check out of the
    // sample.
    decodes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!body) return fail(body.error());
  }
  const double decode_s = median(decodes);
  std::printf("asset decode: %zu -> %llu bytes, median %.3f ms, %.0f MB/s (aim > 100 MB/s)\n",
              entry->compressed.size(), static_cast<unsigned long long>(entry->size),
              decode_s * 1000, entry->size / 1e6 / decode_s);
  return 0;
}
