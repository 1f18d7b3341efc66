// The signed records of the sponsorship market. Times are Unix seconds,
// big-endian.
#pragma once

#include <array>
#include <cstdint>

#include "verify/address.h"

namespace devnode {

using OfferIdBytes = std::array<uint8_t, 16>;

// "korvalent-sponsor-offer:" || sponsor || slots || type || expiry days u32 ||
// minimum claim difficulty || application required || timestamp.
std::array<uint8_t, 72> offer_record(const PublicKey& sponsor, uint8_t slots, uint8_t type,
                                     uint32_t days, uint8_t min_difficulty, bool application,
                                     uint64_t timestamp);
// offer id || claimant || timestamp || claim puzzle hash.
std::array<uint8_t, 88> claim_record(const OfferIdBytes& offer, const PublicKey& claimant,
                                     uint64_t timestamp, const std::array<uint8_t, 32>& hash);
// offer id || timestamp.
std::array<uint8_t, 24> cancel_record(const OfferIdBytes& offer, uint64_t timestamp);
// claimant || timestamp (approval and rejection alike).
std::array<uint8_t, 40> decision_record(const PublicKey& claimant, uint64_t timestamp);
// "korvalent-list-offers:" || sponsor || timestamp.
std::array<uint8_t, 62> list_offers_record(const PublicKey& sponsor, uint64_t timestamp);

}  // namespace devnode
