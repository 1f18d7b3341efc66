/*
 * Seals and opens small messages between two accounts. seal_for and open_from convert the Ed25519
 * identities to X25519 keys, then hand over to seal_key_box and open_key_box, which derive the
 * same shared secret from opposite sides and use it directly as the secretbox key. Secrets held on
 * the way live in Wiped, so early returns clear them too.
 */
#include "verify/key_box.h"

#include <sodium.h>

namespace devnode {
namespace {

constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;

// Wipes the secret it holds when it goes out of scope.
struct Wiped {
  X25519Key bytes{};
  ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool shared_secret(const X25519Key& secret, const X25519Key& other_public, Wiped* out) {
  return crypto_scalarmult(out->bytes.data(), secret.data(), other_public.data()) == 0;
}

}  // namespace

// Hashes the seed and keeps the first 32 bytes, as Ed25519 does for its own scalar, so the result
// matches the converted public key.
X25519Key x25519_secret(const Seed& seed) {
  X25519Key out{};
  std::array<uint8_t, crypto_hash_sha512_BYTES> h{};
  crypto_hash_sha512(h.data(), seed.data(), seed.size());
  std::copy(h.begin(), h.begin() + 32, out.begin());
  sodium_memzero(h.data(), h.size());
  // Clamping: the low three bits are cleared to make a multiple of 8, the top bit is cleared and
  // bit 254 is set. A first byte of 0xff becomes 0xf8, a last byte of 0xff becomes 0x7f.
  out[0] &= 248;
  out[31] &= 127;
  out[31] |= 64;
  return out;
}

std::optional<X25519Key> x25519_public(const PublicKey& ed25519) {
  X25519Key out{};
  if (crypto_sign_ed25519_pk_to_curve25519(out.data(), ed25519.data()) != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> seal_key_box(std::span<const uint8_t> message,
                                                 const X25519Key& recipient_public,
                                                 const X25519Key& sender_secret) {
  Wiped key;
  if (!shared_secret(sender_secret, recipient_public, &key)) return std::nullopt;
  std::vector<uint8_t> out(kNonceBytes + crypto_secretbox_MACBYTES + message.size());
  // The shared key is the same for each box between two accounts, so a fresh random nonce is what
  // keeps their key streams apart.
  randombytes_buf(out.data(), kNonceBytes);
  // The "easy" form writes the tag before the ciphertext: the box's layout.
  crypto_secretbox_easy(out.data() + kNonceBytes, message.data(), message.size(), out.data(),
                        key.bytes.data());
  return out;
}

std::optional<std::vector<uint8_t>> open_key_box(std::span<const uint8_t> box,
                                                 const X25519Key& sender_public,
                                                 const X25519Key& recipient_secret) {
  // Without this guard the unsigned subtraction below would wrap for a box under 40 bytes. Exactly
  // 40 bytes is allowed and stands for an empty message.
  if (box.size() < kKeyBoxOverhead) return std::nullopt;
  Wiped key;
  if (!shared_secret(recipient_secret, sender_public, &key)) return std::nullopt;
  std::vector<uint8_t> out(box.size() - kKeyBoxOverhead);
  if (crypto_secretbox_open_easy(out.data(), box.data() + kNonceBytes, box.size() - kNonceBytes,
                                 box.data(), key.bytes.data()) != 0) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::vector<uint8_t>> seal_for(std::span<const uint8_t> message, const Seed& own_seed,
                                             const PublicKey& other) {
  const auto other_x = x25519_public(other);
  if (!other_x) return std::nullopt;
  Wiped secret;
  secret.bytes = x25519_secret(own_seed);
  return seal_key_box(message, *other_x, secret.bytes);
}

std::optional<std::vector<uint8_t>> open_from(std::span<const uint8_t> box, const Seed& own_seed,
                                              const PublicKey& other) {
  const auto other_x = x25519_public(other);
  if (!other_x) return std::nullopt;
  Wiped secret;
  secret.bytes = x25519_secret(own_seed);
  return open_key_box(box, *other_x, secret.bytes);
}

}  // namespace devnode
