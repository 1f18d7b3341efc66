/*
 * Checks the decay rule at its boundaries against a fixed current time, so the results do not
 * depend on the clock. Each table row runs one state through the calculation, the remaining time,
 * the percentage and the description, which must agree with each other. A second test covers the
 * reported ages and half-lives other than the default.
 */
#include "korvalent/decay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvalent::kDecayFloorSecs;
using korvalent::kHalfLifeSecs;

std::string describe(const korvalent::DecayState& s) {
  korvalent::TextBuffer text;
  korvalent::decay_description(s, &text);
  return text.data;
}

constexpr uint64_t kNow = 1'800'000'000;

// Engagement times are set back by the grace period plus whole half-lives, which makes the
// expected heats exact powers of two. Four half-lives give 0.0625, equal to the threshold and so
// still active with 0 seconds left; five give 0.03125 and are decayed.
TEST(KvCoreDecay, CasesOfTheRule) {
  const struct {
    const char* name;
    uint64_t created, engaged;
    bool is_protected, is_decayed;
    double heat, half_lives;
    uint64_t until;
    const char* description;
  } cases[] = {
      {"one day old", kNow - 86400, kNow - 86400, true, false, 1.0, 0.0, UINT64_MAX,
       "Protected (within floor period)"},
      {"exactly the floor", kNow - kDecayFloorSecs, kNow - kDecayFloorSecs, false, false, 1.0, 0.0,
       4 * kHalfLifeSecs, "Active (100.00% heat after 0.00 half-lives)"},
      {"one half-life", kNow - 30 * 86400, kNow - kDecayFloorSecs - kHalfLifeSecs, false, false,
       0.5, 1.0, 3 * kHalfLifeSecs, "Active (50.00% heat after 1.00 half-lives)"},
      {"four half-lives", kNow - 90 * 86400, kNow - kDecayFloorSecs - 4 * kHalfLifeSecs, false,
       false, 0.0625, 4.0, 0, "Active (6.25% heat after 4.00 half-lives)"},
      {"five half-lives", kNow - 90 * 86400, kNow - kDecayFloorSecs - 5 * kHalfLifeSecs, false,
       true, 0.03125, 5.0, 0, "Decayed (3.12% heat, below 6.25% threshold)"},
      {"created in the future", kNow + 100, kNow + 100, true, false, 1.0, 0.0, UINT64_MAX,
       "Protected (within floor period)"},
      {"engaged within the grace period", kNow - 40 * 86400, kNow - 3600, false, false, 1.0, 0.0,
       4 * kHalfLifeSecs, "Active (100.00% heat after 0.00 half-lives)"},
  };
  for (const auto& c : cases) {
    // Uses the default half-life, which is why the expected remaining times are multiples of
    // kHalfLifeSecs.
    const auto s = korvalent::calculate_decay(c.created, c.engaged, kNow);
    EXPECT_EQ(s.is_protected, c.is_protected) << c.name;
    EXPECT_EQ(s.is_decayed, c.is_decayed) << c.name;
    EXPECT_DOUBLE_EQ(s.current_heat, c.heat) << c.name;
    EXPECT_DOUBLE_EQ(s.half_lives_elapsed, c.half_lives) << c.name;
    EXPECT_EQ(korvalent::time_until_decay(s), c.until) << c.name;
    EXPECT_EQ(describe(s), c.description) << c.name;
    EXPECT_DOUBLE_EQ(korvalent::decay_percent(s), (1.0 - c.heat) * 100.0) << c.name;
  }
}

TEST(KvCoreDecay, AgesAndOwnHalfLife) {
  // An engagement seven seconds ahead of the current time counts as zero seconds ago, while the
  // age is still the true 500 seconds.
  auto s = korvalent::calculate_decay(kNow - 500, kNow + 7, kNow);
  EXPECT_EQ(s.age_seconds, 500u);
  EXPECT_EQ(s.time_since_engagement, 0u);

  // A one-day half-life, one day past the grace period: half the heat, and
  // the remaining three half-lives count in days.
  s = korvalent::calculate_decay(kNow - 10 * 86400, kNow - kDecayFloorSecs - 86400, kNow, 86400);
  EXPECT_DOUBLE_EQ(s.current_heat, 0.5);
  EXPECT_EQ(korvalent::time_until_decay(s), 3u * 86400);

  // A zero half-life decays at once after the grace period, and not before.
  s = korvalent::calculate_decay(kNow - 10 * 86400, kNow - kDecayFloorSecs - 1, kNow, 0);
  EXPECT_TRUE(s.is_decayed);
  EXPECT_EQ(s.current_heat, 0.0);
  // The engagement is now exactly at the end of the grace period. No time has passed beyond it, so
  // the division is skipped and the heat stays full.
  s = korvalent::calculate_decay(kNow - 10 * 86400, kNow - kDecayFloorSecs, kNow, 0);
  EXPECT_FALSE(s.is_decayed);
  EXPECT_EQ(s.half_lives_elapsed, 0.0);
}

}  // namespace
