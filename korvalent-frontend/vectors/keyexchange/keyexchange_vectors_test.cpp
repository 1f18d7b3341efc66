// Known answers for the runtime's key exchange, from libsodium: the
// Ed25519-to-X25519 maps of public and secret keys, X25519 itself, and the
// key box (nonce || crypto_secretbox_easy keyed with the raw X25519 output,
// which puts the tag before the ciphertext). The JSON file is what the
// runtime's own test reads; this test proves every value in it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "vector_test.h"

namespace {

using korvalent::vectors::Bytes;
using korvalent::vectors::hex;
using korvalent::vectors::Json;
using korvalent::vectors::unhex;

// Fixed inputs: a counting seed, RFC 8032's first test seed, and two more
// patterns, so that every byte position sees varied values.
const std::array<std::string, 4> kSeeds = {
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
    std::string("ff") + std::string(62, '7'),
    "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00",
};

struct BoxCase {
  size_t sender, recipient;
  std::string nonce, message;
};

const std::array<BoxCase, 4> kBoxes = {{
    // A 32-byte space key: the 72-byte box of the wire.
    {0, 1, std::string(48, '0'),
     "a5a4a3a2a1a0afaeadacabaaa9a8a7a6a5a4a3a2a1a0afaeadacabaaa9a8a7a6"},
    {1, 0, "0123456789abcdef0123456789abcdef0123456789abcdef",
     "4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b"},
    {2, 3, "ffeeddccbbaa99887766554433221100ffeeddccbbaa9988", ""},
    {3, 2, "101112131415161718191a1b1c1d1e1f2021222324252627", "68656c6c6f"},
}};

// Low-order X25519 points: the shared secret would be all zeros, which
// crypto_scalarmult refuses.
const std::array<std::string, 2> kLowOrder = {
    std::string(64, '0'),
    "01" + std::string(62, '0'),
};

struct KeySet {
  Bytes seed, ed_public, ed_secret, x_public, x_secret;
};

KeySet keys_of(const std::string& seed_hex) {
  KeySet k;
  k.seed = unhex(seed_hex);
  k.ed_public.resize(crypto_sign_PUBLICKEYBYTES);
  k.ed_secret.resize(crypto_sign_SECRETKEYBYTES);
  k.x_public.resize(crypto_scalarmult_BYTES);
  k.x_secret.resize(crypto_scalarmult_SCALARBYTES);
  EXPECT_EQ(crypto_sign_seed_keypair(k.ed_public.data(), k.ed_secret.data(), k.seed.data()), 0);
  EXPECT_EQ(crypto_sign_ed25519_pk_to_curve25519(k.x_public.data(), k.ed_public.data()), 0);
  EXPECT_EQ(crypto_sign_ed25519_sk_to_curve25519(k.x_secret.data(), k.ed_secret.data()), 0);
  return k;
}

Json compute() {
  Json out;
  out["about"] =
      "Key exchange known answers from libsodium: Ed25519-to-X25519 (public and secret), "
      "X25519, and the key box nonce || crypto_secretbox_easy(message, nonce, X25519 secret).";
  std::vector<KeySet> sets;
  Json keys = Json::array();
  for (const auto& seed : kSeeds) {
    KeySet k = keys_of(seed);
    Bytes base(crypto_scalarmult_BYTES);
    EXPECT_EQ(crypto_scalarmult_base(base.data(), k.x_secret.data()), 0);
    // The converted public key is the public key of the converted secret.
    EXPECT_EQ(hex(base), hex(k.x_public));
    Json j;
    j["seed"] = hex(k.seed);
    j["ed25519_public"] = hex(k.ed_public);
    j["ed25519_secret"] = hex(k.ed_secret);
    j["x25519_secret"] = hex(k.x_secret);
    j["x25519_public"] = hex(k.x_public);
    keys.push_back(std::move(j));
    sets.push_back(std::move(k));
  }
  out["keys"] = std::move(keys);

  Json boxes = Json::array();
  for (const auto& c : kBoxes) {
    const KeySet& s = sets[c.sender];
    const KeySet& r = sets[c.recipient];
    Bytes shared(crypto_scalarmult_BYTES), back(crypto_scalarmult_BYTES);
    EXPECT_EQ(crypto_scalarmult(shared.data(), s.x_secret.data(), r.x_public.data()), 0);
    EXPECT_EQ(crypto_scalarmult(back.data(), r.x_secret.data(), s.x_public.data()), 0);
    EXPECT_EQ(hex(shared), hex(back));
    const Bytes nonce = unhex(c.nonce);
    const Bytes message = unhex(c.message);
    EXPECT_EQ(nonce.size(), crypto_secretbox_NONCEBYTES);
    Bytes sealed(crypto_secretbox_MACBYTES + message.size());
    EXPECT_EQ(crypto_secretbox_easy(sealed.data(), message.data(), message.size(), nonce.data(),
                                    shared.data()),
              0);
    Bytes box(nonce);
    box.insert(box.end(), sealed.begin(), sealed.end());
    Json j;
    j["sender"] = c.sender;
    j["recipient"] = c.recipient;
    j["shared_secret"] = hex(shared);
    j["nonce"] = c.nonce;
    j["message"] = c.message;
    j["box"] = hex(box);
    boxes.push_back(std::move(j));
  }
  out["boxes"] = std::move(boxes);

  Json low = Json::array();
  for (const auto& point : kLowOrder) {
    const Bytes u = unhex(point);
    Bytes shared(crypto_scalarmult_BYTES);
    EXPECT_NE(crypto_scalarmult(shared.data(), sets[0].x_secret.data(), u.data()), 0)
        << "libsodium accepted the low-order point " << point;
    low.push_back(point);
  }
  out["low_order_x25519_public"] = std::move(low);
  return out;
}

TEST(KeyExchangeVectors, CheckedInFileIsWhatLibsodiumComputes) {
  korvalent::vectors::check_vector_file(KEYEXCHANGE_VECTORS_JSON, compute(),
                                        "keyexchange_vectors_test");
}

// A tampered box and a box opened with the wrong key fail in libsodium too,
// so the runtime's null results there match the reference.
TEST(KeyExchangeVectors, AlteredBoxesDoNotOpen) {
  const KeySet s = keys_of(kSeeds[0]), r = keys_of(kSeeds[1]), other = keys_of(kSeeds[2]);
  Bytes shared(32), wrong(32);
  ASSERT_EQ(crypto_scalarmult(shared.data(), s.x_secret.data(), r.x_public.data()), 0);
  ASSERT_EQ(crypto_scalarmult(wrong.data(), other.x_secret.data(), s.x_public.data()), 0);
  const Bytes nonce(24, 7), message(32, 9);
  Bytes sealed(16 + message.size()), opened(message.size());
  ASSERT_EQ(crypto_secretbox_easy(sealed.data(), message.data(), message.size(), nonce.data(),
                                  shared.data()),
            0);
  EXPECT_NE(crypto_secretbox_open_easy(opened.data(), sealed.data(), sealed.size(), nonce.data(),
                                       wrong.data()),
            0);
  sealed[20] ^= 1;
  EXPECT_NE(crypto_secretbox_open_easy(opened.data(), sealed.data(), sealed.size(), nonce.data(),
                                       shared.data()),
            0);
}

}  // namespace

int main(int argc, char** argv) {
  return korvalent::vectors::run_vector_tests(argc, argv);
}
