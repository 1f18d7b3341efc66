// Process start of the installed framelet-forum, started as the host starts
// it (--app-id forum --data-dir <network folder>) beside a stand-in seeded
// with 20 spaces, to the space list drawn: median of 5 starts, each with a
// fresh website-data folder. Timed in the page's frames against the clock
// read before the spawn, so the automation's polling adds nothing. "Drawn"
// is the "Spaces" heading on "/spaces" together with links to the seeded
// spaces (the page's cards or the sidebar's entries); a build whose space
// list shows no spaces reports the heading alone. Needs an X display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_line.h"
#include "e2e_support.h"
#include "webframe/testing/automation.h"
#include "webframe/testing/files.h"

namespace {

using namespace std::chrono_literals;
using webframe::Json;
using webframe::testing::AutomatedProgram;
using webframe::testing::eventually;

constexpr int kRuns = 5;
constexpr int kSpaces = 20;

// Installed once in the client frame's document: every animation frame
// until the spaces are drawn, the wall-clock times (Date.now(), the clock
// the bench reads too) at which the heading and the space links first
// showed. null until the frame holds the client's document.
const std::string kProbe = R"(
  const f = document.getElementById('client');
  const w = f && f.contentWindow;
  if (!w || !w.location.pathname.startsWith('/client')) return null;
  const d = w.document;
  if (!w.__drawProbe) {
    const p = (w.__drawProbe = {documentStart: w.performance.timeOrigin, heading: null, firstSpace: null,
                                allSpaces: null, spaces: 0});
    const tick = () => {
      const h = d.querySelector('main h1');
      if (w.location.pathname === '/client/spaces' && h && h.textContent.trim() === 'Spaces') {
        if (p.heading === null) p.heading = Date.now();
        const ids = new Set([...d.querySelectorAll('a[href*="/spaces/sp1"]')]
          .map((a) => a.getAttribute('href').split('/spaces/')[1].split(/[/?#]/)[0]));
        p.spaces = ids.size;
        if (ids.size > 0 && p.firstSpace === null) p.firstSpace = Date.now();
        if (ids.size >= SPACES && p.allSpaces === null) p.allSpaces = Date.now();
      }
      if (p.allSpaces === null) w.requestAnimationFrame(tick);
    };
    tick();
  }
  return w.__drawProbe;)";

struct Run {
  double document_start = 0;  // ms after the spawn
  double heading = 0;
  std::optional<double> first_space, all_spaces;
  int spaces = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// `spaces_wait`: how long to wait for the spaces after the heading.
std::optional<Run> measure(const std::filesystem::path& network_dir, const std::string& probe,
                           std::chrono::milliseconds spaces_wait) {
  e2e::TempDir config;
  webframe::testing::ProgramOptions options;
  options.program = E2E_FORUM;
  options.args = {"--app-id", "forum", "--data-dir", network_dir.string()};
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_CONFIG_HOME", config.path().string()}};
  const double spawned = epoch_ms();
  auto shell = AutomatedProgram::start(std::move(options));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return std::nullopt;
  }
  auto& c = (*shell)->client();
  Json p;
  // The heading first; then the spaces.
  const bool heading = eventually(
      [&] {
        auto r = c.eval(probe);
        if (r && r->is_object()) p = *r;
        return p.is_object() && !p["heading"].is_null();
      },
      60s);
  if (!heading) {
    std::fprintf(stderr, "the space list never showed its heading: %s\n%s\n", p.dump().c_str(),
                 (*shell)->stderr_text().c_str());
    return std::nullopt;
  }
  (void)eventually(
      [&] {
        auto r = c.eval(probe);
        if (r && r->is_object()) p = *r;
        return !p["allSpaces"].is_null();
      },
      spaces_wait);
  Run run;
  run.document_start = p["documentStart"].get<double>() - spawned;
  run.heading = p["heading"].get<double>() - spawned;
  if (!p["firstSpace"].is_null()) run.first_space = p["firstSpace"].get<double>() - spawned;
  if (!p["allSpaces"].is_null()) run.all_spaces = p["allSpaces"].get<double>() - spawned;
  run.spaces = p["spaces"].get<int>();
  (void)(*shell)->quit();
  return run;
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_forum_start needs an X display (run it under Xvfb)\n");
    return 2;
  }
  e2e::TempDir fixture_dir;
  Json spaces = Json::array();
  for (int i = 1; i <= kSpaces; ++i) spaces.push_back({{"name", "Space " + std::to_string(i)}});
  const auto fixture = fixture_dir.path() / "fixture.json";
  webframe::testing::write_file(fixture,
                                Json{{"identity_name", "Node"}, {"spaces", spaces}}.dump());
  auto node = e2e::Node::start(e2e::qn_program(E2E_QN), {"--seed-fixture", fixture.string()});
  if (!node) {
    std::fprintf(stderr, "%s\n", node.error().c_str());
    return 1;
  }
  std::string probe = kProbe;
  probe.replace(probe.find("SPACES"), 6, std::to_string(kSpaces));

  std::vector<Run> runs;
  // A build whose space list shows no spaces is known after the first start.
  std::chrono::milliseconds spaces_wait = 10s;
  for (int i = 0; i < kRuns; ++i) {
    auto run = measure((*node)->network_dir(), probe, spaces_wait);
    if (!run) return 1;
    if (run->spaces == 0) spaces_wait = 0ms;
    runs.push_back(*run);
  }
  auto column = [&](auto field) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(field(r));
    return v;
  };
  std::vector<std::pair<std::string, double>> lines;
  auto print = [&](const char* what, const std::vector<double>& v) {
    std::printf("  %-34s median %7.0f ms   min %7.0f ms   max %7.0f ms\n", what, median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    lines.emplace_back(what, median(v));
  };
  std::printf("framelet-forum, process start to the space list drawn, %d starts, %d spaces:\n",
              kRuns, kSpaces);
  print("client document started", column([](const Run& r) { return r.document_start; }));
  print("\"Spaces\" heading shown", column([](const Run& r) { return r.heading; }));
  const bool all = std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.all_spaces; });
  const bool first =
      std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.first_space; });
  if (first) print("first seeded space drawn", column([](const Run& r) { return *r.first_space; }));
  if (all) {
    print("all seeded spaces drawn", column([](const Run& r) { return *r.all_spaces; }));
  } else {
    int most = 0;
    for (const auto& r : runs) most = std::max(most, r.spaces);
    std::printf("  (this build's space list showed %d of the %d spaces: drawn = the heading)\n",
                most, kSpaces);
  }
  for (const auto& [what, ms] : lines)
    e2e::bench_line("framelet-forum start: " + what + ", median", ms, "ms");
  return 0;
}
