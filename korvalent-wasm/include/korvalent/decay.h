// The network's content-decay rule: full heat during the floor period after
// creation, then half the heat for every half-life without engagement once
// the grace period after the last engagement is over; decayed below 1/16.
#pragma once

#include <stdint.h>

#include "korvalent/text_buffer.h"

namespace korvalent {

inline constexpr uint64_t kDecayFloorSecs = 172800;  // 48 hours
inline constexpr uint64_t kHalfLifeSecs = 604800;    // 7 days
inline constexpr double kDecayThreshold = 0.0625;

struct DecayState {
  double current_heat;
  bool is_decayed;
  bool is_protected;
  double half_lives_elapsed;
  uint64_t age_seconds;
  uint64_t time_since_engagement;
  uint64_t half_life_secs;  // what the state was computed with
};

// Times are Unix seconds; times in the future count as now.
DecayState calculate_decay(uint64_t created_at, uint64_t last_engagement, uint64_t now,
                           uint64_t half_life_secs = kHalfLifeSecs);

// (1 - heat) * 100
double decay_percent(const DecayState& state);

// Seconds until the heat falls below the threshold: 0 when decayed, the
// largest value when protected.
uint64_t time_until_decay(const DecayState& state);

// "Protected (within floor period)", "Decayed (..% heat, below 6.25%
// threshold)" or "Active (..% heat after .. half-lives)".
void decay_description(const DecayState& state, TextBuffer* out);

}  // namespace korvalent
