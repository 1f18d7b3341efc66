/*
 * Converts keys and space ids to Bech32m text and back. Both encoders go through one helper, with
 * the prefix "vx" for keys and "sp" for space ids. The decoders unpack into local buffers, check
 * status, prefix and payload length, and only then copy into the fixed-size result. Failures come
 * back as error results with a text.
 */
#include "verify/address.h"

#include <algorithm>

#include "encoding.h"
#include "korvalent/bech32.h"

namespace devnode {
namespace {

using korvalent::Bech32Status;
using korvalent::Bech32Variant;

std::string encode_bech32m(std::string_view hrp, const uint8_t* data, size_t len) {
  char out[korvalent::kBech32MaxLength + 1];
  size_t out_len = 0;
  const auto st = korvalent::bech32_encode_bytes(
      hrp.data(), hrp.size(), data, len, Bech32Variant::kBech32m, out, sizeof out, &out_len);
  // Fixed payload sizes make the encoder's refusal impossible here.
  return st == Bech32Status::kOk ? std::string(out, out_len) : std::string();
}

}  // namespace

std::string encode_address(const PublicKey& key) {
  // Zero-filling sets the leading version byte to 0; the key follows in bytes 1 to 32, which makes
  // the 33 bytes that decode_address insists on.
  uint8_t payload[33] = {0};
  std::copy(key.begin(), key.end(), payload + 1);
  return encode_bech32m("vx", payload, sizeof payload);
}

webframe::Result<PublicKey> decode_address(std::string_view address) {
  char hrp[korvalent::kBech32MaxLength];
  uint8_t data[korvalent::kBech32MaxLength];
  korvalent::Bech32DecodedBytes info{};
  const auto st = korvalent::bech32_decode_bytes(address.data(), address.size(), hrp, sizeof hrp,
                                                 data, sizeof data, &info);
  if (st != Bech32Status::kOk) {
    return webframe::make_error(std::string("Invalid address: Bech32 error: ") +
                                korvalent::bech32_status_text(st));
  }
  const std::string_view prefix(hrp, info.hrp_len);
  if (prefix != "vx") {
    return webframe::make_error("Invalid address: Invalid prefix: expected 'vx', got '" +
                                std::string(prefix) + "'");
  }
  // Has to come before the read of data[0], which holds nothing decoded when the payload is empty.
  if (info.data_len == 0) return webframe::make_error("Invalid address: Empty address data");
  // Tested ahead of the length, so a payload of another version is reported as such whatever its
  // size.
  if (data[0] != 0) {
    return webframe::make_error("Invalid address: Unsupported version: " + std::to_string(data[0]));
  }
  if (info.data_len != 33) {
    return webframe::make_error("Invalid address: Invalid length: expected 33 bytes, got " +
                                std::to_string(info.data_len));
  }
  PublicKey key;
  std::copy(data + 1, data + 33, key.begin());
  return key;
}

std::string encode_space_id(const SpaceId& id) {
  return encode_bech32m("sp", id.data(), id.size());
}

webframe::Result<SpaceId> parse_space_id(std::string_view text) {
  SpaceId id;
  // The two forms cannot be confused by length: 16 bytes encode to 26 characters, so an sp1 id has
  // 3 + 26 + 6 = 35. A 32-character text that is not hex falls through to the Bech32 path and its
  // error.
  if (text.size() == 32) {
    if (auto bytes = from_hex(text)) {
      std::copy(bytes->begin(), bytes->end(), id.begin());
      return id;
    }
  }
  char hrp[korvalent::kBech32MaxLength];
  uint8_t data[korvalent::kBech32MaxLength];
  korvalent::Bech32DecodedBytes info{};
  const auto st = korvalent::bech32_decode_bytes(text.data(), text.size(), hrp, sizeof hrp, data,
                                                 sizeof data, &info);
  if (st != Bech32Status::kOk || std::string_view(hrp, info.hrp_len) != "sp" ||
      info.variant != Bech32Variant::kBech32m || info.data_len != 16) {
    return webframe::make_error("invalid space id: expected 32 hex digits or an sp1 id");
  }
  std::copy(data, data + 16, id.begin());
  return id;
}

webframe::Result<PublicKey> parse_user_key(std::string_view text) {
  // Hex is tried first; the rest is treated as an address, whose detailed error is replaced by one
  // that names both accepted forms.
  if (auto bytes = from_hex_exact(text, 32)) {
    PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
  }
  auto decoded = decode_address(text);
  if (!decoded)
    return webframe::make_error("invalid user: expected 64 hex digits or a vx1 address");
  return decoded;
}

}  // namespace devnode
