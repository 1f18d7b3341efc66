/*
 * Seals a key pair's seed under a password into a 125-byte record and opens it again. Both
 * directions derive the box key from the password, the salt and the cost; salt, nonce and cost
 * byte lie in clear so that unlocking can repeat the derivation. Unlocking tests the structure
 * first, then the seal, then the header's public key.
 */
#include "identity_file.h"

#include <sodium.h>

#include <cstring>

namespace devnode {
namespace {

constexpr char kMagic[4] = {'V', 'X', 'I', 'D'};
// The offsets come to 5 (public key), 37 (salt), 53 (nonce) and 77 (box). The box is the 32-byte
// seed plus a 16-byte MAC, which ends the file at 125. Moving one makes files already written
// unreadable.
constexpr size_t kKeyOffset = 5;
constexpr size_t kSaltOffset = kKeyOffset + 32;
constexpr size_t kNonceOffset = kSaltOffset + crypto_pwhash_SALTBYTES;
constexpr size_t kBoxOffset = kNonceOffset + crypto_secretbox_NONCEBYTES;
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(crypto_secretbox_NONCEBYTES == 24);
static_assert(kBoxOffset + 32 + crypto_secretbox_MACBYTES == kIdentityFileSize);

struct KdfParams {
  unsigned long long ops;
  size_t mem_bytes;
};

KdfParams params_for(KdfCost cost) {
  // The standard cost is the usual interactive-login floor (19 MiB, 2 passes)
  // and unlocks in well under 100 ms here; regtest trades strength for speed.
  if (cost == KdfCost::kFast) return {1, 256 * 1024};
  return {2, 19 * 1024 * 1024};
}

// Returns false when libsodium cannot run the hash, usually for want of memory. A wrong password
// still yields a key; the seal then fails to open.
bool derive_key(std::string_view password, const uint8_t* salt, KdfCost cost,
                uint8_t key[crypto_secretbox_KEYBYTES]) {
  const KdfParams p = params_for(cost);
  return crypto_pwhash(key, crypto_secretbox_KEYBYTES, password.data(), password.size(), salt,
                       p.ops, p.mem_bytes, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

const uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

std::string seal_identity(const KeyPair& key, std::string_view password, KdfCost cost) {
  std::string out(kIdentityFileSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, kMagic, 4);
  p[4] = static_cast<uint8_t>(cost);
  std::memcpy(p + kKeyOffset, key.public_key().data(), 32);
  randombytes_buf(p + kSaltOffset, crypto_pwhash_SALTBYTES);
  randombytes_buf(p + kNonceOffset, crypto_secretbox_NONCEBYTES);
  uint8_t box_key[crypto_secretbox_KEYBYTES];
  // An empty string is the caller's only sign that derivation failed.
  if (!derive_key(password, p + kSaltOffset, cost, box_key)) return {};
  Seed seed = key.seed();
  crypto_secretbox_easy(p + kBoxOffset, seed.data(), seed.size(), p + kNonceOffset, box_key);
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(box_key, sizeof box_key);
  return out;
}

std::optional<UnlockError> check_identity_structure(std::string_view content) {
  using K = UnlockError::Kind;
  // 37 bytes reach the end of the public key, so the reads below stay in bounds. The exact size is
  // tested last, so a cut file with a good header is reported as damaged.
  if (content.size() < 37) return UnlockError{K::kUnreadable, "identity file is too short"};
  if (std::memcmp(content.data(), kMagic, 4) != 0) {
    return UnlockError{K::kUnreadable, "identity file has a bad magic"};
  }
  const uint8_t format = bytes(content)[4];
  if (format != static_cast<uint8_t>(KdfCost::kStandard) &&
      format != static_cast<uint8_t>(KdfCost::kFast)) {
    return UnlockError{K::kUnreadable,
                       "identity file has an unknown format " + std::to_string(format)};
  }
  if (content.size() != kIdentityFileSize) {
    return UnlockError{K::kUnreadable, "identity file is damaged (wrong size)"};
  }
  return std::nullopt;
}

UnlockResult unlock_identity(std::string_view content, std::string_view password) {
  if (auto err = check_identity_structure(content)) return {std::nullopt, std::move(err)};
  const uint8_t* p = bytes(content);
  uint8_t box_key[crypto_secretbox_KEYBYTES];
  // The structure check has already proved the cost byte to be 1 or 2 and the size exact, so the
  // cast and the fixed offsets hold.
  if (!derive_key(password, p + kSaltOffset, static_cast<KdfCost>(p[4]), box_key)) {
    return {std::nullopt,
            UnlockError{UnlockError::Kind::kUnreadable, "key derivation failed (out of memory)"}};
  }
  Seed seed;
  const int rc = crypto_secretbox_open_easy(
      seed.data(), p + kBoxOffset, 32 + crypto_secretbox_MACBYTES, p + kNonceOffset, box_key);
  sodium_memzero(box_key, sizeof box_key);
  if (rc != 0) {
    return {std::nullopt, UnlockError{UnlockError::Kind::kWrongPassword, "wrong password"}};
  }
  KeyPair key = KeyPair::from_seed(seed);
  sodium_memzero(seed.data(), seed.size());
  // The seal covers the seed but not the header, so a changed public key shows up only here,
  // against the key made again from the seed.
  if (std::memcmp(key.public_key().data(), p + kKeyOffset, 32) != 0) {
    return {std::nullopt, UnlockError{UnlockError::Kind::kUnreadable,
                                      "identity file is damaged (key does not match)"}};
  }
  return {std::move(key), std::nullopt};
}

}  // namespace devnode
