/*
 * Turns a 32-byte public key into its text address and back. Both directions share one payload
 * layout, a version byte followed by the 32 key bytes, carried as Bech32 text under a fixed
 * prefix. Decoding checks from the text form inward to the payload, and each rejection replaces
 * the error text with its own reason.
 */
#include "korvalent/address.h"

#include "korvalent/bech32.h"
#include "korvalent/messages.h"

namespace korvalent {

void encode_address(const uint8_t public_key[32], char out[kAddressLength + 1]) {
  uint8_t payload[33];
  payload[0] = kAddressVersion;
  for (unsigned i = 0; i < 32; ++i) payload[1 + i] = public_key[i];
  // The 33 bytes are 264 bits, which regroup into 53 five-bit characters, so the text has 2 + 1 +
  // 53 + 6 = 62 characters with prefix, separator and checksum.
  size_t len = 0;
  // A 33-byte payload under a two-letter prefix always fits and never fails.
  bech32_encode_bytes(kAddressPrefix, 2, payload, sizeof payload, Bech32Variant::kBech32m, out,
                      kAddressLength + 1, &len);
}

bool decode_address(const char* text, size_t text_len, uint8_t public_key[32], TextBuffer* error) {
  char hrp[kBech32MaxLength];
  uint8_t values[kBech32MaxLength];
  Bech32Decoded5 decoded{};
  Bech32Status status =
      bech32_decode5(text, text_len, hrp, sizeof hrp, values, sizeof values, &decoded);
  if (status != Bech32Status::kOk) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Bech32 error: ");
    error->append(bech32_status_text(status));
    return false;
  }
  // The decoder has already lower-cased the prefix, so an upper-case address matches here too. The
  // length is needed because hrp carries no closing NUL.
  if (decoded.hrp_len != 2 || hrp[0] != kAddressPrefix[0] || hrp[1] != kAddressPrefix[1]) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Invalid prefix: expected '");
    error->append(kAddressPrefix);
    error->append("', got '");
    error->append(hrp, decoded.hrp_len);
    error->append("'");
    return false;
  }
  uint8_t payload[kBech32MaxLength];
  size_t payload_len = 0;
  status =
      convert_bits(values, decoded.values_len, 5, 8, false, payload, sizeof payload, &payload_len);
  if (status != Bech32Status::kOk) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Bech32 error: ");
    error->append(bech32_status_text(status));
    return false;
  }
  if (payload_len == 0) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Empty address data");
    return false;
  }
  if (payload[0] != kAddressVersion) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Unsupported version: ");
    error->append_u64(payload[0]);
    return false;
  }
  if (payload_len != 33) {
    error->clear();
    error->append(kInvalidAddress);
    error->append("Invalid length: expected 33 bytes, got ");
    error->append_u64(payload_len);
    return false;
  }
  // The key is copied after the last check, so a failed decode leaves the caller's array as it
  // was.
  for (unsigned i = 0; i < 32; ++i) public_key[i] = payload[1 + i];
  return true;
}

}  // namespace korvalent
