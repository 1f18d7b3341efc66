// Asset decode throughput for a 200 KB script at the packer's Brotli setting,
// and lookup time in a table shaped like the host's. Not a test.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack.h"
#include "webframe/assets.h"

namespace {

constexpr size_t kScriptBytes = 200 * 1024;

// A real bundle chunk when node_modules is there; code-like text otherwise.
std::string script_text() {
  // If the file cannot be opened the text is simply empty, and the loop below writes all of it.
  std::ifstream in(BENCH_SCRIPT, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Also tops up a file that is too short. The running number and the two remainders vary the
  // text, so the compressor does not see one block repeated.
  for (int i = 0; text.size() < kScriptBytes; ++i) {
    text += "export function handler" + std::to_string(i) +
            "(event, state) {\n  const next = { ...state, count: state.count + " +
            std::to_string(i % 17) + " };\n  if (event.type === \"item-" + std::to_string(i % 53) +
            "\") return next;\n  return state;\n}\n";
  }
  // Cuts to exactly 204800 bytes, possibly in the middle of a statement. That does no harm,
  // because the text is only compressed and decoded.
  text.resize(kScriptBytes);
  return text;
}

struct Fixture {
  asset_pack::Table table;
  // Built from table, so it is declared after it and destroyed before it.
  std::unique_ptr<asset_pack::TableView> view;
  std::vector<std::string> keys;

  // Packs 1 large script, 5 clients with 10 files each and 2 more files, 53 keys in all.
  Fixture() {
    std::vector<asset_pack::NamedContent> contents;
    contents.push_back({"/assets/index-anImOHS7.js", script_text()});
    for (const char* client : {"chat", "feed", "forum", "search", "wiki"}) {
      for (const char* file :
           {"index.html", "assets/index-BtBWKFS7.js", "assets/index-BtBWKFS7.js.map",
            "assets/core-DhEqZVGG.js", "assets/core-DhEqZVGG.js.map", "assets/index-CVCiPmKQ.css",
            "assets/korvalent_wasm_bg-Ed0Env8A.wasm", "assets/cache.js", "assets/cache.js.map",
            "assets/worker.js"}) {
        std::string key = std::string("/clients/") + client + "-client/" + file;
        // The key serves as the content too. That keeps the contents small and distinct, and a
        // lookup does not read them anyway.
        contents.push_back({key, key});
      }
    }
    contents.push_back({"/index.html", "<!doctype html>"});
    contents.push_back({"/assets/index-DEQg8Ivf.css", "body{}"});
    // The keys are copied first, because contents is moved into build_table on the next line.
    for (const auto& c : contents) keys.push_back(c.key);
    table = std::move(asset_pack::build_table(std::move(contents)).value());
    view = std::make_unique<asset_pack::TableView>(table);
  }
};

// Built on the first call and then shared, so packing happens once. Each benchmark calls it before
// its timed loop.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_DecodeScript(benchmark::State& state) {
  const webframe::AssetTable table(fixture().view->data());
  const webframe::AssetEntry* e = table.find("/assets/index-anImOHS7.js");
  state.counters["compressed_bytes"] = static_cast<double>(e->compressed.size());
  for (auto _ : state) {
    auto bytes = table.read("/assets/index-anImOHS7.js");
    benchmark::DoNotOptimize(bytes.value().data());
  }
  // Counts decoded bytes, not compressed ones, so the reported rate is that of the output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e->size));
}
BENCHMARK(BM_DecodeScript)->Unit(benchmark::kMicrosecond);

void BM_FindPresent(benchmark::State& state) {
  const webframe::AssetTable table(fixture().view->data());
  const auto& keys = fixture().keys;
  size_t i = 0;
  // Walks through all keys in turn, so the result is not the time of one slot that stays in the
  // cache.
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(keys[i]));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_FindPresent);

void BM_FindAbsent(benchmark::State& state) {
  const webframe::AssetTable table(fixture().view->data());
  // Has the shape and folder of real keys but is not in the table, so find does both hashes before
  // the key comparison fails.
  const std::string key = "/clients/forum-client/assets/missing-XXXXXXXX.js";
  for (auto _ : state) benchmark::DoNotOptimize(table.find(key));
}
BENCHMARK(BM_FindAbsent);

}  // namespace

BENCHMARK_MAIN();
