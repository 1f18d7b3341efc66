// Bech32 (BIP 173) and Bech32m (BIP 350) codec over caller-owned buffers.
// Account addresses ("vx1...") and space ids ("sp1...") use Bech32m.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

enum class Bech32Variant : uint8_t { kBech32 = 1, kBech32m = 2 };

enum class Bech32Status : uint8_t {
  kOk = 0,
  kTooLong,       // more than 90 characters
  kBadCharacter,  // outside 33..126
  kMixedCase,
  kNoSeparator,
  kEmptyHrp,
  kShortChecksum,  // fewer than six characters after the separator
  kBadDataCharacter,
  kBadChecksum,
  kBufferTooSmall,
  kBadPadding,  // leftover bits are not zero or too many
  kBadValue,    // a 5-bit value above 31 handed to the encoder
};

// English description of a status, for error texts.
const char* bech32_status_text(Bech32Status status);

inline constexpr size_t kBech32MaxLength = 90;

// Encodes 5-bit values. Writes a NUL-terminated lower-case text into `out`.
// `out_len` receives the length without the NUL.
Bech32Status bech32_encode5(const char* hrp, size_t hrp_len, const uint8_t* values,
                            size_t values_len, Bech32Variant variant, char* out, size_t out_cap,
                            size_t* out_len);

// Decodes into the lower-case hrp and the 5-bit values (checksum removed).
struct Bech32Decoded5 {
  Bech32Variant variant;
  size_t hrp_len;
  size_t values_len;
};
Bech32Status bech32_decode5(const char* text, size_t text_len, char* hrp_out, size_t hrp_cap,
                            uint8_t* values_out, size_t values_cap, Bech32Decoded5* info);

// Regroups bits: 8-to-5 with padding (pad = true) or 5-to-8 refusing
// non-zero or excess padding (pad = false).
Bech32Status convert_bits(const uint8_t* in, size_t in_len, unsigned from_bits, unsigned to_bits,
                          bool pad, uint8_t* out, size_t out_cap, size_t* out_len);

// Byte payload helpers: regroup and encode / decode and regroup.
Bech32Status bech32_encode_bytes(const char* hrp, size_t hrp_len, const uint8_t* data,
                                 size_t data_len, Bech32Variant variant, char* out, size_t out_cap,
                                 size_t* out_len);

struct Bech32DecodedBytes {
  Bech32Variant variant;
  size_t hrp_len;
  size_t data_len;
};
Bech32Status bech32_decode_bytes(const char* text, size_t text_len, char* hrp_out, size_t hrp_cap,
                                 uint8_t* data_out, size_t data_cap, Bech32DecodedBytes* info);

}  // namespace korvalent
