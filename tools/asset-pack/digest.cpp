/*
 * Hashes bytes with SHA-256 and returns the quoted base64 form used as a Content-Security-Policy
 * source.
 */
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "pack.h"

namespace asset_pack {

std::string script_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // 32 digest bytes become 4 * 11 = 44 characters, plus the terminating NUL.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int len = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<size_t>(len)) +
         "'";
}

}  // namespace asset_pack
