/*
 * Seals and opens whole messages held in memory. Both functions drive an OpenSSL context through a
 * chain of calls in a fixed order, and the first call that fails ends the chain with no result.
 * Opening needs the same key and associated data as sealing, or the tag does not match.
 */
#include "aes_gcm.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>

namespace devnode {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

SecretKey::~SecretKey() {
  sodium_memzero(bytes.data(), bytes.size());
}

// iv | ciphertext | tag, or nothing when the platform refuses.
std::optional<std::vector<uint8_t>> gcm_seal(const SecretKey& key, std::span<const uint8_t> plain,
                                             std::span<const uint8_t> aad) {
  // A 5-byte text gives 33 bytes: IV at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32.
  std::vector<uint8_t> out(kGcmIvBytes + plain.size() + kGcmTagBytes);
  randombytes_buf(out.data(), kGcmIvBytes);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // Associated data goes in before the text and with no output buffer, and the tag can be read
  // only after the final call. No IV length is set, as OpenSSL's default for GCM is 12 bytes.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out.data()) !=
          1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kGcmIvBytes, &len, plain.data(),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kGcmIvBytes + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes),
                          out.data() + kGcmIvBytes + plain.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

// The plaintext of iv | ciphertext | tag, or nothing when the tag fails.
std::optional<std::vector<uint8_t>> gcm_open(const SecretKey& key, std::span<const uint8_t> sealed,
                                             std::span<const uint8_t> aad) {
  // Keeps the subtraction below from wrapping; exactly 28 bytes passes, with an empty body.
  if (sealed.size() < kGcmIvBytes + kGcmTagBytes) return std::nullopt;
  const size_t body = sealed.size() - kGcmIvBytes - kGcmTagBytes;
  std::vector<uint8_t> out(body);
  std::vector<uint8_t> tag(sealed.end() - kGcmTagBytes, sealed.end());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), sealed.data()) !=
          1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data() + kGcmIvBytes,
                        static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) != 1) {
    // The update call writes plaintext before the final call has checked the tag, so unverified
    // text is wiped here.
    sodium_memzero(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace devnode
