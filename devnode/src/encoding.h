// Hex and base64 codecs for keys, signatures and the cookie credential.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devnode {

using Bytes = std::vector<uint8_t>;

std::string to_hex(std::span<const uint8_t> bytes);
// Accepts upper and lower case; refuses odd lengths and other characters.
std::optional<Bytes> from_hex(std::string_view text);
// Exactly `size` bytes of hex, or nothing.
std::optional<Bytes> from_hex_exact(std::string_view text, size_t size);

std::string base64_encode(std::span<const uint8_t> bytes);
// Standard padded base64 only.
std::optional<Bytes> base64_decode(std::string_view text);

inline std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace devnode
