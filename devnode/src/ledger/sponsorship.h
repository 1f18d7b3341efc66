// Who may act, and the sponsorship market behind it. Genesis keys (from the
// settings, and on regtest the node's own identity) are roots; every other
// key is sponsored through an approved claim on an offer, or, on regtest
// with --auto-sponsor, counts as sponsored without one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "node_settings.h"
#include "verify/signature.h"

namespace devnode::ledger {

using OfferId = std::array<uint8_t, 16>;

// A probationary sponsorship is on trial for its first 180 days.
inline constexpr int64_t kProbationSeconds = 180LL * 24 * 3600;

struct SponsorshipState {
  bool sponsored = false;
  bool genesis = false;
  std::optional<PublicKey> sponsor;
  int64_t depth = 0;
  bool probationary = false;
  std::optional<int64_t> created_at;  // seconds
};

SponsorshipState sponsorship_state(Db& db, const NodeSettings& settings, const PublicKey& key,
                                   int64_t now_seconds);

enum class OfferType : int64_t { kOpen = 0, kProbationary = 1 };

struct Offer {
  OfferId id{};
  PublicKey sponsor{};
  OfferType type = OfferType::kOpen;
  int64_t slots_total = 0;
  int64_t min_pow_difficulty = 0;
  bool application_required = false;
  bool auto_approve = false;
  int64_t created_at = 0, expires_at = 0;
  std::optional<int64_t> cancelled_at;
  int64_t approved = 0, pending = 0;  // claims
  // A pending claim holds its slot until the sponsor decides.
  int64_t slots_remaining() const { return slots_total - approved - pending; }
};

// False when an offer with this id exists.
bool insert_offer(Db& db, const Offer& offer);
std::optional<Offer> find_offer(Db& db, const OfferId& id);
// Offers neither cancelled nor expired, newest first.
std::vector<Offer> open_offers(Db& db, int64_t now_seconds, std::optional<OfferType> type,
                               int64_t limit, int64_t offset, int64_t* total);
// A sponsor's offers that are not cancelled, newest first.
std::vector<Offer> offers_of(Db& db, const PublicKey& sponsor);
// Cancels the offer and drops its pending claims.
void cancel_offer(Db& db, const OfferId& id, int64_t now_seconds);

enum class ClaimStatus { kPending, kApproved, kRejected };

struct Claim {
  OfferId offer_id{};
  PublicKey claimant{};
  int64_t claimed_at = 0;
  std::optional<std::string> application_text;
  ClaimStatus status = ClaimStatus::kPending;
};

std::optional<Claim> find_claim(Db& db, const OfferId& offer, const PublicKey& claimant);
// Marks a claim puzzle's output as spent; false when it already was.
bool spend_claim_puzzle(Db& db, const std::array<uint8_t, 32>& output, int64_t now_seconds);
// A new claim; replaces a rejected one of the same claimant.
void put_claim(Db& db, const Claim& claim);
std::vector<Claim> pending_claims(Db& db, const OfferId& offer);
// The claimant's most recent pending claim.
std::optional<Claim> pending_claim_of(Db& db, const PublicKey& claimant);
void decide_claim(Db& db, const OfferId& offer, const PublicKey& claimant, ClaimStatus status,
                  int64_t now_seconds);

// Records that `sponsor` sponsors `key` through `offer`.
void record_sponsorship(Db& db, const NodeSettings& settings, const PublicKey& key,
                        const Offer& offer, int64_t now_seconds);

}  // namespace devnode::ledger
