#include <algorithm>
#include <numeric>

#include "pack.h"

namespace asset_pack {

using webframe::asset_key_hash;
using webframe::make_error;

namespace {

// Seeds tried per bucket before the bucket count is raised. The last
// single-key buckets need about n tries each, far below this.
constexpr uint32_t kSeedLimit = 1U << 24;

bool try_place(std::span<const std::string> keys, size_t bucket_count, PerfectHash& out) {
  const size_t n = keys.size();
  std::vector<std::vector<size_t>> buckets(bucket_count);
  for (size_t i = 0; i < n; ++i) buckets[asset_key_hash(keys[i], 0) % bucket_count].push_back(i);

  // Largest buckets first, while the table is still empty; ties by index so
  // that the result depends on the keys alone.
  std::vector<size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

  out.displacements.assign(bucket_count, 0);
  out.slot_of.assign(n, 0);
  std::vector<bool> taken(n, false);
  std::vector<size_t> slots;
  for (size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    bool placed = false;
    for (uint32_t seed = 1; seed < kSeedLimit && !placed; ++seed) {
      slots.clear();
      bool fits = true;
      for (size_t k : members) {
        const size_t slot = asset_key_hash(keys[k], seed) % n;
        if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
          fits = false;
          break;
        }
        slots.push_back(slot);
      }
      if (!fits) continue;
      for (size_t j = 0; j < members.size(); ++j) {
        taken[slots[j]] = true;
        out.slot_of[members[j]] = slots[j];
      }
      out.displacements[b] = seed;
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
  PerfectHash out;
  if (keys.empty()) return out;
  // About four keys per bucket keeps the displacement array small; fewer
  // keys per bucket make the search easier if a bucket cannot be placed.
  for (size_t buckets = (keys.size() + 3) / 4; buckets <= 4 * keys.size(); buckets *= 2) {
    if (try_place(keys, buckets, out)) return out;
  }
  return make_error("no perfect hash found for " + std::to_string(keys.size()) +
                    " keys (are two keys equal?)");
}

}  // namespace asset_pack
