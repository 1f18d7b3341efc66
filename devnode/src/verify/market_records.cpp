/*
 * Builds the fixed-size byte strings that get signed in the sponsorship market. Each function
 * copies its fields to fixed offsets and writes integers through put_be. Since the widths never
 * vary, no separators are needed, but any change to an offset, width or order yields different
 * bytes and so breaks existing signatures.
 */
#include "verify/market_records.h"

#include <algorithm>
#include <string_view>

namespace devnode {
namespace {

// Writes the low `bytes` bytes of v, highest first. With bytes = 4 the shifts are 24, 16, 8 and 0,
// so 30 becomes 00 00 00 1e.
void put_be(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::array<uint8_t, 72> offer_record(const PublicKey& sponsor, uint8_t slots, uint8_t type,
                                     uint32_t days, uint8_t min_difficulty, bool application,
                                     uint64_t timestamp) {
  static constexpr std::string_view kLabel = "korvalent-sponsor-offer:";
  std::array<uint8_t, 72> r{};
  std::copy(kLabel.begin(), kLabel.end(), r.begin());
  // The label is exactly 24 characters, so the sponsor fills bytes 24 to 55 and the one-byte
  // fields start at 56.
  std::copy(sponsor.begin(), sponsor.end(), r.begin() + 24);
  r[56] = slots;
  r[57] = type;
  put_be(r.data() + 58, days, 4);
  r[62] = min_difficulty;
  r[63] = application ? 1 : 0;
  put_be(r.data() + 64, timestamp, 8);
  return r;
}

std::array<uint8_t, 88> claim_record(const OfferIdBytes& offer, const PublicKey& claimant,
                                     uint64_t timestamp, const std::array<uint8_t, 32>& hash) {
  std::array<uint8_t, 88> r{};
  std::copy(offer.begin(), offer.end(), r.begin());
  std::copy(claimant.begin(), claimant.end(), r.begin() + 16);
  // 16 bytes of offer id and 32 of claimant put the time at 48; the hash follows at 56 and ends at
  // 88.
  put_be(r.data() + 48, timestamp, 8);
  std::copy(hash.begin(), hash.end(), r.begin() + 56);
  return r;
}

std::array<uint8_t, 24> cancel_record(const OfferIdBytes& offer, uint64_t timestamp) {
  std::array<uint8_t, 24> r{};
  std::copy(offer.begin(), offer.end(), r.begin());
  put_be(r.data() + 16, timestamp, 8);
  return r;
}

std::array<uint8_t, 40> decision_record(const PublicKey& claimant, uint64_t timestamp) {
  std::array<uint8_t, 40> r{};
  std::copy(claimant.begin(), claimant.end(), r.begin());
  put_be(r.data() + 32, timestamp, 8);
  return r;
}

std::array<uint8_t, 62> list_offers_record(const PublicKey& sponsor, uint64_t timestamp) {
  static constexpr std::string_view kLabel = "korvalent-list-offers:";
  std::array<uint8_t, 62> r{};
  std::copy(kLabel.begin(), kLabel.end(), r.begin());
  // This label has 22 characters, which puts the time at 22 + 32 = 54.
  std::copy(sponsor.begin(), sponsor.end(), r.begin() + 22);
  put_be(r.data() + 54, timestamp, 8);
  return r;
}

}  // namespace devnode
