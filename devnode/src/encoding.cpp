/*
 * Converts bytes to and from hex and base64. Hex work and base64 encoding are handed to webframe,
 * while base64 decoding is done here, packing four characters into a 24-bit word and taking up to
 * three bytes from it.
 */
#include "encoding.h"

#include "webframe/text.h"

namespace devnode {
namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string to_hex(std::span<const uint8_t> bytes) {
  return webframe::hex_encode(bytes);
}

std::optional<Bytes> from_hex(std::string_view text) {
  return webframe::hex_decode(text);
}

std::optional<Bytes> from_hex_exact(std::string_view text, size_t size) {
  if (text.size() != size * 2) return std::nullopt;
  return from_hex(text);
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  return webframe::base64_encode(bytes);
}

// Kept apart from the shared decoder, which also refuses padding bits that
// are not zero: what the node accepts on the wire stays as it was.
std::optional<Bytes> base64_decode(std::string_view text) {
  // Empty text passes and gives an empty Bytes, not nothing.
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only as the third or fourth character of the last group; anywhere else
      // b64_value refuses the "=".
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = b64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // "TQ==" gives 19 and 16, so w >> 16 is 77 ("M") and the two pads hold back the other bytes.
    // "TR==" gives 77 too, as the leftover low bits are dropped.
    const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | v[3];
    out.push_back(static_cast<uint8_t>(w >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(w >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(w));
  }
  return out;
}

}  // namespace devnode
