/*
 * Writes "sha256:" and the data's SHA-256 digest as 64 lower-case hex digits, high half of each
 * byte first, then a closing NUL.
 */
#include "korvalent/content_id.h"

#include "korvalent/sha256.h"

namespace korvalent {

void content_id(const uint8_t* data, size_t len, char out[kContentIdLength + 1]) {
  constexpr char kPrefix[] = "sha256:";
  constexpr char kHex[] = "0123456789abcdef";
  uint8_t digest[kSha256Size];
  sha256(data, len, digest);
  for (unsigned i = 0; i < 7; ++i) out[i] = kPrefix[i];
  for (unsigned i = 0; i < kSha256Size; ++i) {
    out[7 + 2 * i] = kHex[digest[i] >> 4];
    out[7 + 2 * i + 1] = kHex[digest[i] & 15];
  }
  out[kContentIdLength] = '\0';
}

}  // namespace korvalent
