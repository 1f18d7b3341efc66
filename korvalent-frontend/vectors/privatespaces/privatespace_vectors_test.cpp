// Known answers for private spaces, computed without the runtime's code:
// space ids in their "sp1" form by the native Bech32m codec, each signed
// text of a private-space action with libsodium's (deterministic) Ed25519
// signature, and the creator's key box sealed to its own X25519 key. The
// JSON file is what the runtime's own test reads; this test proves it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "korvalent/bech32.h"
#include "vector_test.h"

namespace {

using korvalent::vectors::Bytes;
using korvalent::vectors::hex;
using korvalent::vectors::Json;
using korvalent::vectors::unhex;

// Each id is 16 bytes in hex; the last is "03" plus 30 fives, which makes 32 digits. The first one
// is also the space named in the signed texts, so changing it changes their signatures.
const std::array<std::string, 3> kSpaceIds = {
    "04000102030405060708090a0b0c0d0e",
    "04ffeeddccbbaa998877665544332211",
    "03" + std::string(30, '5'),
};
// The order matters: compute() uses the first seed for signer a and the second for signer b, and
// both for the creator boxes.
const std::array<std::string, 2> kSeeds = {
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
};
constexpr uint64_t kTimestamp = 1700000000;
// Goes into the signed texts as these 64 characters and is never decoded to bytes.
const std::string kInviteHash(64, 'e');

// `sk` is libsodium's 64-byte secret key, the seed followed by the public key. The `x_` pair is
// the same identity converted to X25519, used for the key boxes and not for signing.
struct Keys {
  Bytes seed, pk, sk, x_pk, x_sk;
};

// The buffers get their full size up front because libsodium writes through raw pointers. The
// Ed25519 pair must exist before the two conversions, which read it.
Keys keys_of(const std::string& seed_hex) {
  Keys k{unhex(seed_hex), Bytes(32), Bytes(64), Bytes(32), Bytes(32)};
  EXPECT_EQ(crypto_sign_seed_keypair(k.pk.data(), k.sk.data(), k.seed.data()), 0);
  EXPECT_EQ(crypto_sign_ed25519_pk_to_curve25519(k.x_pk.data(), k.pk.data()), 0);
  EXPECT_EQ(crypto_sign_ed25519_sk_to_curve25519(k.x_sk.data(), k.sk.data()), 0);
  return k;
}

// The encoder adds the "1" separator itself, so only "sp" is passed. A 16-byte id becomes 26
// five-bit groups, and with prefix, separator and six checksum characters the text is 2 + 1 + 26 +
// 6 = 35 long. The extra byte in the buffer holds the NUL, which `len` leaves out.
std::string sp1(const std::string& id_hex) {
  const Bytes id = unhex(id_hex);
  char out[korvalent::kBech32MaxLength + 1];
  size_t len = 0;
  EXPECT_EQ(
      korvalent::bech32_encode_bytes("sp", 2, id.data(), id.size(),
                                     korvalent::Bech32Variant::kBech32m, out, sizeof out, &len),
      korvalent::Bech32Status::kOk);
  return std::string(out, len);
}

// Signs the characters of `text` exactly as they stand, without a terminating NUL. The entry
// stores the signer's seed, from which a reader can derive the whole key pair again.
Json signed_text(const char* action, const std::string& text, const Keys& signer) {
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                       text.size(), signer.sk.data());
  return Json{{"action", action},
              {"text", text},
              {"signer_seed", hex(signer.seed)},
              {"signature", hex(signature)}};
}

Json compute() {
  Json out;
  out["about"] =
      "Private-space known answers: sp1 ids by the native Bech32m codec, signed texts with "
      "libsodium "
      "Ed25519 signatures, and the creator's key box nonce || crypto_secretbox_easy(space key, "
      "nonce, "
      "X25519(own secret, own public)).";
  Json ids = Json::array();
  for (const auto& id : kSpaceIds) ids.push_back({{"hex", id}, {"sp1", sp1(id)}});
  out["space_ids"] = std::move(ids);

  const Keys a = keys_of(kSeeds[0]), b = keys_of(kSeeds[1]);
  const std::string space = kSpaceIds[0], ts = std::to_string(kTimestamp);
  const std::string ak = hex(a.pk), bk = hex(b.pk);
  out["inputs"] = {{"space_id", space},       {"space_id_sp1", sp1(space)},
                   {"timestamp", kTimestamp}, {"invite_hash", kInviteHash},
                   {"key_version", 3},        {"a_public", ak},
                   {"b_public", bk}};
  Json texts = Json::array();
  texts.push_back(signed_text("create", "create_private_space:" + ak + ":" + ts, a));
  texts.push_back(signed_text("invite", "invite:" + space + ":" + ak + ":" + bk + ":" + ts, a));
  // The same invite with the id in its sp1 form. The signature covers the text and not the decoded
  // id, so this one differs from the hex form's.
  texts.push_back(
      signed_text("invite_sp1", "invite:" + sp1(space) + ":" + ak + ":" + bk + ":" + ts, a));
  // The acceptor's key is part of this text but not of the next one; b signs both, so the two
  // forms can be checked against one key.
  texts.push_back(
      signed_text("accept_with_acceptor", "accept_invite:" + kInviteHash + ":" + bk + ":" + ts, b));
  texts.push_back(signed_text("accept", "accept_invite:" + kInviteHash + ":" + ts, b));
  texts.push_back(signed_text("decline", "decline_invite:" + kInviteHash + ":" + ts, b));
  // The literal 3 is the key version and must stay equal to `key_version` in the inputs above.
  texts.push_back(signed_text("kick", "kick:" + space + ":" + ak + ":" + bk + ":3:" + ts, a));
  texts.push_back(signed_text("leave", "leave_space:" + space + ":" + bk + ":" + ts, b));
  out["signed_texts"] = std::move(texts);

  Json boxes = Json::array();
  for (size_t i = 0; i < kSeeds.size(); ++i) {
    const Keys k = keys_of(kSeeds[i]);
    Bytes nonce(24), key(32), shared(32);
    // Nonce bytes count up from 0x30 + i: 0x30 to 0x47 for the first seed, 0x31 to 0x48 for the
    // second.
    for (size_t j = 0; j < nonce.size(); ++j) nonce[j] = static_cast<uint8_t>(0x30 + j + i);
    // For the first seed the key starts a0, a5, aa. The term j * 5 + i reaches at most 31 * 5 + 1
    // = 156, so it fits in a byte.
    for (size_t j = 0; j < key.size(); ++j) key[j] = static_cast<uint8_t>(0xa0 ^ (j * 5 + i));
    // Secret and public key belong to the same person, so the creator alone can compute this
    // shared secret again from the secret key.
    EXPECT_EQ(crypto_scalarmult(shared.data(), k.x_sk.data(), k.x_pk.data()), 0);
    Bytes sealed(crypto_secretbox_MACBYTES + key.size());
    crypto_secretbox_easy(sealed.data(), key.data(), key.size(), nonce.data(), shared.data());
    // The box is 24 bytes of nonce, 16 of tag and 32 of encrypted key, 72 in all. The nonce goes
    // in front because opening the box needs it.
    Bytes box = nonce;
    box.insert(box.end(), sealed.begin(), sealed.end());
    boxes.push_back(
        {{"seed", kSeeds[i]}, {"nonce", hex(nonce)}, {"space_key", hex(key)}, {"box", hex(box)}});
  }
  out["creator_boxes"] = std::move(boxes);
  return out;
}

TEST(PrivateSpaceVectors, CheckedInFileIsWhatTheReferencesCompute) {
  korvalent::vectors::check_vector_file(PRIVATESPACE_VECTORS_JSON, compute(),
                                        "privatespace_vectors_test");
}

}  // namespace

// The test brings its own main because --regenerate must be read and sodium_init must succeed
// before any test runs.
int main(int argc, char** argv) {
  return korvalent::vectors::run_vector_tests(argc, argv);
}
