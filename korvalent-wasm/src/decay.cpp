/*
 * Computes how much heat a piece of content has left and derives percentages, remaining time and a
 * description from that result. The calculation settles the floor period first and applies the
 * half-life rule after it; the other functions read the finished state and need no clock.
 */
#include "korvalent/decay.h"

#include <math.h>
#include <stdio.h>

namespace korvalent {
namespace {

constexpr double kDecayHalfLives = 4.0;  // 2^-4 is the threshold

uint64_t saturating_u64(double v) {
  // Written as a negated comparison because NaN fails every ordered comparison and so ends up
  // here.
  if (!(v > 0.0)) return 0;  // also NaN
  // The bound is 2^64; converting a double that large to uint64_t would be undefined.
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

}  // namespace

DecayState calculate_decay(uint64_t created_at, uint64_t last_engagement, uint64_t now,
                           uint64_t half_life_secs) {
  DecayState s{};
  s.half_life_secs = half_life_secs;
  // The comparison keeps the unsigned subtraction from wrapping to a huge span when the time lies
  // in the future.
  s.time_since_engagement = now > last_engagement ? now - last_engagement : 0;
  s.age_seconds = now > created_at ? now - created_at : 0;
  if (s.age_seconds < kDecayFloorSecs) {
    s.current_heat = 1.0;
    s.is_protected = true;
    s.is_decayed = false;
    s.half_lives_elapsed = 0.0;
    return s;
  }
  const uint64_t past_grace =
      s.time_since_engagement > kDecayFloorSecs ? s.time_since_engagement - kDecayFloorSecs : 0;
  // No time past the grace period means no half-life has passed, whatever
  // the half-life (a zero half-life would otherwise give 0 / 0).
  s.half_lives_elapsed =
      past_grace == 0 ? 0.0 : static_cast<double>(past_grace) / static_cast<double>(half_life_secs);
  // One half-life past the grace period gives 2^-1 = 0.5. A zero half-life with time past it
  // divides to infinity, and the heat becomes 0.
  s.current_heat = exp2(-s.half_lives_elapsed);
  s.is_protected = false;
  s.is_decayed = s.current_heat < kDecayThreshold;
  return s;
}

double decay_percent(const DecayState& state) {
  return (1.0 - state.current_heat) * 100.0;
}

uint64_t time_until_decay(const DecayState& state) {
  if (state.is_decayed) return 0;
  if (state.is_protected) return UINT64_MAX;
  // At exactly four half-lives the heat equals the threshold, which is not yet decayed, but no
  // time is left.
  if (state.half_lives_elapsed >= kDecayHalfLives) return 0;
  return saturating_u64((kDecayHalfLives - state.half_lives_elapsed) *
                        static_cast<double>(state.half_life_secs));
}

void decay_description(const DecayState& state, TextBuffer* out) {
  char text[TextBuffer::kCapacity + 1];
  if (state.is_protected) {
    snprintf(text, sizeof text, "Protected (within floor period)");
  } else if (state.is_decayed) {
    snprintf(text, sizeof text, "Decayed (%.2f%% heat, below 6.25%% threshold)",
             state.current_heat * 100.0);
  } else {
    snprintf(text, sizeof text, "Active (%.2f%% heat after %.2f half-lives)",
             state.current_heat * 100.0, state.half_lives_elapsed);
  }
  out->clear();
  out->append(text);
}

}  // namespace korvalent
