/*
 * Wraps libsodium's Ed25519 signing and builds two of the records that get signed. Key pairs come
 * only from from_seed or generate, which initialise the library first, so sign needs no such call.
 * A pair can be moved but not copied, and each move wipes the source, leaving one KeyPair with the
 * secret.
 */
#include "verify/signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

#include "korvalent/sha256.h"

namespace devnode {
namespace {

void ensure_sodium() {
  // sodium_init is idempotent and thread-safe; a failure leaves no safe
  // random source, so there is nothing sensible to continue with.
  if (sodium_init() < 0) std::abort();
}

}  // namespace

KeyPair KeyPair::from_seed(const Seed& seed) {
  ensure_sodium();
  KeyPair kp;
  // The 64-byte secret is libsodium's form, the seed followed by the public key, which is why
  // seed() can recover the seed later.
  crypto_sign_seed_keypair(kp.public_key_.data(), kp.secret_.data(), seed.data());
  return kp;
}

KeyPair KeyPair::generate() {
  ensure_sodium();
  Seed seed;
  randombytes_buf(seed.data(), seed.size());
  KeyPair kp = from_seed(seed);
  sodium_memzero(seed.data(), seed.size());
  return kp;
}

// The moved-from pair keeps its public key but has an all-zero secret, so it must not sign any
// more.
KeyPair::KeyPair(KeyPair&& other) noexcept
    : public_key_(other.public_key_), secret_(other.secret_) {
  sodium_memzero(other.secret_.data(), other.secret_.size());
}

KeyPair& KeyPair::operator=(KeyPair&& other) noexcept {
  // Without this test a self-move would wipe the pair's own secret.
  if (this != &other) {
    public_key_ = other.public_key_;
    secret_ = other.secret_;
    sodium_memzero(other.secret_.data(), other.secret_.size());
  }
  return *this;
}

KeyPair::~KeyPair() {
  sodium_memzero(secret_.data(), secret_.size());
}

// Returns a plain copy that nothing here wipes; clearing it is up to the caller.
Seed KeyPair::seed() const {
  Seed seed;
  crypto_sign_ed25519_sk_to_seed(seed.data(), secret_.data());
  return seed;
}

Signature KeyPair::sign(std::span<const uint8_t> message) const {
  Signature sig;
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret_.data());
  return sig;
}

bool verify_signature(const PublicKey& key, std::span<const uint8_t> message,
                      const Signature& signature) {
  // Verification may run before any key pair exists, so it initialises the library itself.
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

std::array<uint8_t, 41> content_record(std::string_view content, uint64_t timestamp,
                                       bool is_private) {
  std::array<uint8_t, 41> record{};
  korvalent::sha256(reinterpret_cast<const uint8_t*>(content.data()), content.size(),
                    record.data());
  for (int i = 0; i < 8; ++i) record[32 + i] = static_cast<uint8_t>(timestamp >> (8 * i));
  record[40] = is_private ? 1 : 0;
  return record;
}

std::array<uint8_t, 57> spam_attestation_record(const std::array<uint8_t, 32>& content_hash,
                                                uint8_t reason, uint64_t timestamp) {
  static constexpr char kLabel[] = "SPAM_ATTESTATION";
  std::array<uint8_t, 57> record{};
  // Copies 16 characters, leaving out the literal's terminator. The hash then fills bytes 16 to
  // 47, the reason is at 48 and the time at 49 to 56.
  std::copy(kLabel, kLabel + 16, record.begin());
  std::copy(content_hash.begin(), content_hash.end(), record.begin() + 16);
  record[48] = reason;
  for (int i = 0; i < 8; ++i) record[49 + i] = static_cast<uint8_t>(timestamp >> (8 * i));
  return record;
}

}  // namespace devnode
