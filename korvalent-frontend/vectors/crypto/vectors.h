// Known-answer vectors for the runtime's proof-of-work challenges, signed
// records, identifiers and envelopes, computed from fixed inputs with
// OpenSSL and libargon2 only (never with the runtime's own code), so that
// vectors.json is an independent reference for the TypeScript tests.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvalent::vectors {

using Bytes = std::vector<uint8_t>;

/** Every vector, in the order and form of vectors.json. */
nlohmann::ordered_json compute_all();

/** Bech32m (BIP-350) of `hrp` over 5-bit groups: the "sp1" space id form. */
std::string bech32m_encode_5bit(std::string_view hrp, const std::vector<uint8_t>& groups);
/** Bech32m of `hrp` over bytes, regrouped into 5-bit groups with zero padding. */
std::string bech32m_encode(std::string_view hrp, const Bytes& data);

std::string to_hex(const Bytes& bytes);
Bytes sha256(const Bytes& data);
Bytes argon2id_testnet(const Bytes& password, const Bytes& salt);
unsigned leading_zero_bits(const Bytes& hash);

}  // namespace korvalent::vectors
