// Argon2id at the clients' testnet settings in the real shell's web engine:
// a webframe window (WebKitGTK) on the embedded benchmark page, which runs
// the same suite as the Chromium page (the runtime's Argon2id on the page
// and in the forum's action-pow worker, hash-wasm's argon2id() and
// @noble/hashes on the page) under the shell's content-security policy and
// hands its figures back through the "bench_result" command. Needs a display
// (scripts/bench starts Xvfb).
// `--json` prints the page's JSON object; otherwise a table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kArgon2idBenchAssets.h"
#include "webframe/app.h"

namespace {

using namespace webframe;

constexpr auto kTimeLimit = std::chrono::minutes(5);

// The policy the shell serves every page with.
constexpr const char* kShellCsp =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* "
    "ws://127.0.0.1:* ws://localhost:*; frame-src 'self'; worker-src 'self' blob:";

struct Outcome {
  std::mutex mutex;
  std::optional<Json> result;
};

// A website-data folder of its own, removed when the run ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvalent-argon2-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Task<void> time_limit(AppHandle app) {
  co_await sleep_for(kTimeLimit);
  std::fprintf(stderr, "bench_argon2id_webkit: no figures within the time limit\n");
  app.exit(3);
}

void print_table(const Json& r) {
  std::printf("Argon2id in WebKitGTK, 8 MiB, 1 pass, 2 lanes (hashes/s)\n");
  std::printf("  runtime page              %7.1f\n", r["page"]["perSecond"].get<double>());
  std::printf("  runtime worker            %7.1f\n", r["worker"].get<double>());
  std::printf("  runtime pool (%2d workers) %7.1f\n", r["pool"]["workers"].get<int>(),
              r["pool"]["perSecond"].get<double>());
  std::printf("  hash-wasm argon2id() page %7.1f\n", r["perCall"]["perSecond"].get<double>());
  std::printf("  noble page                %7.1f\n", r["noble"]["perSecond"].get<double>());
  std::printf("  hash of nonce 0     %s\n", r["page"]["nonce0"].get<std::string>().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) json = true;
  }
  auto context = build_context_on_large_stack([] {
    AppContext c;
    c.product = {"Argon2id benchmark", "0.1.0", "org.korvalent.bench-argon2id"};
    WindowConfig w;
    w.title = "Argon2id benchmark";
    w.width = 480;
    w.height = 200;
    c.windows.push_back(w);
    c.csp = kShellCsp;
    c.assets = AssetTable(&kArgon2idBenchAssets);
    return c;
  });
  if (!context) {
    std::fprintf(stderr, "bench_argon2id_webkit: %s\n", context.error().c_str());
    return 1;
  }
  TempDir data;
  if (data.path().empty()) {
    std::fprintf(stderr, "bench_argon2id_webkit: cannot make a temporary folder\n");
    return 1;
  }
  auto outcome = std::make_shared<Outcome>();
  Builder builder(argc, argv);
  builder.website_data_dir(data.path())
      .invoke_handler([outcome](Invocation& call) {
        if (call.name != "bench_result") return false;
        const auto it = call.args.find("result");
        {
          std::lock_guard lock(outcome->mutex);
          outcome->result = it == call.args.end() ? Json(nullptr) : *it;
        }
        call.reply.resolve(nullptr);
        call.app.exit(0);
        return true;
      })
      .setup([](AppHandle app) -> Result<void> {
        app.runtime().spawn(time_limit(app));
        return ok();
      });
  auto code = builder.run(std::move(context.value()));
  if (!code) {
    std::fprintf(stderr, "bench_argon2id_webkit: %s\n", code.error().c_str());
    return 1;
  }
  std::lock_guard lock(outcome->mutex);
  if (*code != 0 || !outcome->result) return *code != 0 ? *code : 1;
  const Json& r = *outcome->result;
  if (!r.is_object() || r.contains("error") || !r.contains("page") || !r.contains("worker") ||
      !r.contains("pool") || !r.contains("perCall") || !r.contains("noble")) {
    std::fprintf(stderr, "bench_argon2id_webkit: the page failed: %s\n", r.dump().c_str());
    return 1;
  }
  if (json) {
    std::printf("%s\n", r.dump().c_str());
  } else {
    print_table(r);
  }
  return 0;
}
