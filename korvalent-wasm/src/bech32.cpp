/*
 * Encodes and decodes Bech32 and Bech32m text, and regroups bits between bytes and 5-bit values.
 * The byte-level functions chain the two jobs: encoding regroups first and then writes text with a
 * checksum, decoding verifies the text first and then regroups. Both directions run the same
 * checksum over the lower-case prefix and the values, and the variants differ in the constant it
 * must end on. Failures come back as a status, and output buffers may be partly written by then.
 */
#include "korvalent/bech32.h"

namespace korvalent {
namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr uint32_t kBech32Const = 1;
constexpr uint32_t kBech32mConst = 0x2bc830a3;
constexpr size_t kChecksumLen = 6;

// Feeds one 5-bit value into the 30-bit checksum state. The five bits about to be shifted out each
// select a constant to fold back in, so they still affect the result.
uint32_t polymod_step(uint32_t chk, uint8_t value) {
  const uint32_t top = chk >> 25;
  chk = ((chk & 0x1ffffff) << 5) ^ value;
  if (top & 1) chk ^= 0x3b6a57b2;
  if (top & 2) chk ^= 0x26508e6d;
  if (top & 4) chk ^= 0x1ea119fa;
  if (top & 8) chk ^= 0x3d4233dd;
  if (top & 16) chk ^= 0x2a1462b3;
  return chk;
}

// Polymod over the expanded hrp (which must already be lower case) and the values.
uint32_t polymod(const char* hrp, size_t hrp_len, const uint8_t* values, size_t values_len) {
  uint32_t chk = 1;
  for (size_t i = 0; i < hrp_len; ++i) chk = polymod_step(chk, static_cast<uint8_t>(hrp[i]) >> 5);
  // The zero separates the high bits of the prefix characters from their low five bits. For 'v'
  // (0x76) the two passes feed 3 and 22.
  chk = polymod_step(chk, 0);
  for (size_t i = 0; i < hrp_len; ++i) chk = polymod_step(chk, static_cast<uint8_t>(hrp[i]) & 31);
  for (size_t i = 0; i < values_len; ++i) chk = polymod_step(chk, values[i]);
  return chk;
}

// Expects a lower-case character and gives -1 for one outside the alphabet, such as '1', 'b', 'i'
// or 'o'.
int charset_index(char c) {
  for (int i = 0; i < 32; ++i) {
    if (kCharset[i] == c) return i;
  }
  return -1;
}

char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const char* bech32_status_text(Bech32Status status) {
  switch (status) {
    case Bech32Status::kOk:
      return "ok";
    case Bech32Status::kTooLong:
      return "text longer than 90 characters";
    case Bech32Status::kBadCharacter:
      return "invalid character";
    case Bech32Status::kMixedCase:
      return "mixed case";
    case Bech32Status::kNoSeparator:
      return "missing separator '1'";
    case Bech32Status::kEmptyHrp:
      return "empty human-readable part";
    case Bech32Status::kShortChecksum:
      return "checksum too short";
    case Bech32Status::kBadDataCharacter:
      return "invalid data character";
    case Bech32Status::kBadChecksum:
      return "invalid checksum";
    case Bech32Status::kBufferTooSmall:
      return "output buffer too small";
    case Bech32Status::kBadPadding:
      return "invalid padding";
    case Bech32Status::kBadValue:
      return "value out of range";
  }
  return "unknown error";
}

Bech32Status bech32_encode5(const char* hrp, size_t hrp_len, const uint8_t* values,
                            size_t values_len, Bech32Variant variant, char* out, size_t out_cap,
                            size_t* out_len) {
  if (hrp_len == 0) return Bech32Status::kEmptyHrp;
  const size_t total = hrp_len + 1 + values_len + kChecksumLen;
  if (total > kBech32MaxLength) return Bech32Status::kTooLong;
  // The extra byte is for the closing NUL, which the reported length leaves out.
  if (out_cap < total + 1) return Bech32Status::kBufferTooSmall;
  for (size_t i = 0; i < hrp_len; ++i) {
    const char c = hrp[i];
    if (c < 33 || c > 126) return Bech32Status::kBadCharacter;
    // The data part is written in lower case, so an upper-case prefix would give a text that the
    // decoder refuses as mixed.
    if (c >= 'A' && c <= 'Z') return Bech32Status::kMixedCase;
    out[i] = c;
  }
  out[hrp_len] = '1';
  uint32_t chk = polymod(hrp, hrp_len, values, values_len);
  for (size_t i = 0; i < values_len; ++i) {
    if (values[i] > 31) return Bech32Status::kBadValue;
    out[hrp_len + 1 + i] = kCharset[values[i]];
  }
  // Six zero values stand in for the checksum still to be computed. The XOR after them picks the
  // characters that make the decoder's polymod over the complete text end on the variant's
  // constant.
  for (size_t i = 0; i < kChecksumLen; ++i) chk = polymod_step(chk, 0);
  chk ^= variant == Bech32Variant::kBech32m ? kBech32mConst : kBech32Const;
  for (size_t i = 0; i < kChecksumLen; ++i) {
    // The 30 bits go out five at a time from the top: i = 0 takes bits 25 to 29, i = 5 takes bits
    // 0 to 4.
    out[hrp_len + 1 + values_len + i] = kCharset[(chk >> (5 * (5 - i))) & 31];
  }
  out[total] = '\0';
  *out_len = total;
  return Bech32Status::kOk;
}

Bech32Status bech32_decode5(const char* text, size_t text_len, char* hrp_out, size_t hrp_cap,
                            uint8_t* values_out, size_t values_cap, Bech32Decoded5* info) {
  if (text_len > kBech32MaxLength) return Bech32Status::kTooLong;
  bool lower = false;
  bool upper = false;
  // The text length serves as "no separator found", since no index can reach it.
  size_t sep = text_len;
  for (size_t i = 0; i < text_len; ++i) {
    const char c = text[i];
    // Bytes from 0x80 up are refused whether char is signed or not: they are either negative or
    // above 126.
    if (c < 33 || c > 126) return Bech32Status::kBadCharacter;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
    // Later hits overwrite earlier ones, so the last '1' separates and the prefix may itself
    // contain '1'. In "11qq..." the prefix is "1".
    if (c == '1') sep = i;
  }
  if (lower && upper) return Bech32Status::kMixedCase;
  if (sep == text_len) return Bech32Status::kNoSeparator;
  if (sep == 0) return Bech32Status::kEmptyHrp;
  const size_t data_len = text_len - sep - 1;
  if (data_len < kChecksumLen) return Bech32Status::kShortChecksum;
  // The values buffer must also have room for the six checksum values, although the reported count
  // leaves them out. The prefix is stored without a closing NUL.
  if (hrp_cap < sep || values_cap < data_len) return Bech32Status::kBufferTooSmall;
  for (size_t i = 0; i < sep; ++i) hrp_out[i] = to_lower(text[i]);
  for (size_t i = 0; i < data_len; ++i) {
    const int v = charset_index(to_lower(text[sep + 1 + i]));
    if (v < 0) return Bech32Status::kBadDataCharacter;
    values_out[i] = static_cast<uint8_t>(v);
  }
  const uint32_t chk = polymod(hrp_out, sep, values_out, data_len);
  if (chk == kBech32Const) {
    info->variant = Bech32Variant::kBech32;
  } else if (chk == kBech32mConst) {
    info->variant = Bech32Variant::kBech32m;
  } else {
    return Bech32Status::kBadChecksum;
  }
  info->hrp_len = sep;
  info->values_len = data_len - kChecksumLen;
  return Bech32Status::kOk;
}

// Collects input bits in acc and emits a group whenever to_bits of them are waiting. With padding,
// the byte 0xff from 8 to 5 bits gives 31, then the remaining 111 filled up to 11100 = 28.
Bech32Status convert_bits(const uint8_t* in, size_t in_len, unsigned from_bits, unsigned to_bits,
                          bool pad, uint8_t* out, size_t out_cap, size_t* out_len) {
  uint32_t acc = 0;
  unsigned bits = 0;
  size_t n = 0;
  const uint32_t max_value = (1u << to_bits) - 1;
  for (size_t i = 0; i < in_len; ++i) {
    if ((in[i] >> from_bits) != 0) return Bech32Status::kBadValue;
    // The mask drops bits that were already emitted. Between bytes and 5-bit values at most 12
    // bits are pending, well inside the 24 kept.
    acc = ((acc << from_bits) | in[i]) & 0xffffff;
    bits += from_bits;
    while (bits >= to_bits) {
      bits -= to_bits;
      if (n >= out_cap) return Bech32Status::kBufferTooSmall;
      out[n++] = static_cast<uint8_t>((acc >> bits) & max_value);
    }
  }
  if (pad) {
    if (bits > 0) {
      if (n >= out_cap) return Bech32Status::kBufferTooSmall;
      out[n++] = static_cast<uint8_t>((acc << (to_bits - bits)) & max_value);
    }
  } else if (bits >= from_bits || ((acc << (to_bits - bits)) & max_value) != 0) {
    return Bech32Status::kBadPadding;
  }
  *out_len = n;
  return Bech32Status::kOk;
}

Bech32Status bech32_encode_bytes(const char* hrp, size_t hrp_len, const uint8_t* data,
                                 size_t data_len, Bech32Variant variant, char* out, size_t out_cap,
                                 size_t* out_len) {
  uint8_t values[kBech32MaxLength];
  size_t values_len = 0;
  const Bech32Status s =
      convert_bits(data, data_len, 8, 5, true, values, sizeof values, &values_len);
  // The full buffer here is the local one, not the caller's. More values than the longest text has
  // characters can never fit, so the status becomes kTooLong.
  if (s != Bech32Status::kOk)
    return s == Bech32Status::kBufferTooSmall ? Bech32Status::kTooLong : s;
  return bech32_encode5(hrp, hrp_len, values, values_len, variant, out, out_cap, out_len);
}

Bech32Status bech32_decode_bytes(const char* text, size_t text_len, char* hrp_out, size_t hrp_cap,
                                 uint8_t* data_out, size_t data_cap, Bech32DecodedBytes* info) {
  uint8_t values[kBech32MaxLength];
  Bech32Decoded5 d5;
  Bech32Status s = bech32_decode5(text, text_len, hrp_out, hrp_cap, values, sizeof values, &d5);
  if (s != Bech32Status::kOk) return s;
  size_t n = 0;
  s = convert_bits(values, d5.values_len, 5, 8, false, data_out, data_cap, &n);
  if (s != Bech32Status::kOk) return s;
  // The info is filled once both steps have succeeded; on failure it keeps its old content, though
  // the prefix buffer may have been written.
  info->variant = d5.variant;
  info->hrp_len = d5.hrp_len;
  info->data_len = n;
  return Bech32Status::kOk;
}

}  // namespace korvalent
