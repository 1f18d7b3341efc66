// The reference most page timings are set beside: the stand-in's get_info
// round trip, timed in the same run from the same frame.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_line.h"
#include "e2e_support.h"
#include "forum_harness.h"
#include "webframe/testing/automation.h"
#include "webframe/text.h"

namespace e2e {

// The median of `calls` plain get_info calls from the client's frame straight
// to the node (warmed first), or no value when the frame cannot reach it.
inline BenchReference get_info_reference(webframe::testing::AutomationClient& c, const Node& node,
                                         int calls = 100) {
  const std::string auth = "Basic " + webframe::base64_encode("__cookie__:" + node.cookie());
  auto r = c.eval(
      in_frame("const call = async () => { const r = await w.fetch(" +
               webframe::Json(node.endpoint()).dump() +
               ", {method: 'POST', headers: {'Content-Type': 'application/json', "
               "Authorization: " +
               webframe::Json(auth).dump() +
               "}, body: JSON.stringify({jsonrpc: '2.0', id: 1, method: 'get_info', params: {}})});"
               " await r.json(); };"
               " for (let i = 0; i < 10; i++) await call(); const t = [];"
               " for (let i = 0; i < " +
               std::to_string(calls) +
               "; i++) { const t0 = w.performance.now(); await call(); "
               "t.push(w.performance.now() - t0); } return t;"),
      "main", std::chrono::seconds(120));
  BenchReference ref{"stand-in get_info, same run", std::nullopt};
  if (!r || !r->is_array() || r->empty()) {
    std::fprintf(stderr, "the get_info reference failed: %s\n",
                 r ? r->dump().c_str() : r.error().c_str());
    return ref;
  }
  std::vector<double> ms;
  for (const auto& v : *r) ms.push_back(v.get<double>());
  std::sort(ms.begin(), ms.end());
  ref.value = ms[ms.size() / 2];
  std::printf("  stand-in get_info from the same frame (plain fetch): median %.2f ms\n", *ref.value);
  return ref;
}

}  // namespace e2e
