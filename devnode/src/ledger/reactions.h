// Reactions (the emoji an engagement may carry) and the spam reports and
// counter-attestations raised against content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db.h"
#include "ledger/content.h"

namespace devnode::ledger {

// A user's reaction of one kind stays live for five days; a repeat inside
// that time is an engagement without a new reaction.
inline constexpr int64_t kReactionLifetimeMs = 5LL * 24 * 3600 * 1000;

bool has_live_reaction(Db& db, const ContentHash& content, const PublicKey& author, int emoji,
                       int64_t now_ms);
void add_reaction(Db& db, const ContentHash& content, const PublicKey& author, int emoji,
                  int64_t at_ms);

struct ReactionCount {
  int emoji = 0;
  int64_t count = 0;
};
// Every reaction stored, by code.
std::vector<ReactionCount> reaction_counts(Db& db, const ContentHash& content);
// The codes of the user's live reactions.
std::vector<int> live_reaction_types(Db& db, const ContentHash& content, const PublicKey& author,
                                     int64_t now_ms);

enum class AttestationKind : int64_t { kSpam = 1, kCounter = 2 };
// False when this attester raised this kind for this content before.
bool add_attestation(Db& db, const ContentHash& content, const PublicKey& attester,
                     AttestationKind kind, int reason, int64_t at_seconds);

struct SpamCounts {
  int64_t reports = 0;
  int64_t counters = 0;
  std::vector<int> reasons;  // distinct, in the order first reported
};
SpamCounts spam_counts(Db& db, const ContentHash& content);

}  // namespace devnode::ledger
