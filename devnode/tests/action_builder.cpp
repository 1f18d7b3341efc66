/*
 * Turns keys, ids and text into JSON params that carry an Ed25519 signature and, where the action
 * has one, a proof of work. The byte helpers feed the record and puzzle builders, whose output is
 * hashed by the mining loops or signed by TestKey; the *_params functions then put the results
 * into one object. One timestamp has to run through proof, signed bytes and JSON, or the first two
 * cannot be rebuilt from the third. Integer byte order differs between records, so the put_*
 * helpers are not interchangeable. Malformed hex and failed public key conversions throw, while
 * failed decryption gives nullopt.
 */
#include "action_builder.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace devnode::testing {

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes both letter cases but no prefix: "1F" gives 1 * 16 + 15 = 31, while a leading "sha256:"
// throws. Empty text gives empty bytes.
Bytes unhex(std::string_view text) {
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error("not hex");
  };
  if (text.size() % 2) throw std::runtime_error("odd hex");
  Bytes out;
  for (size_t i = 0; i < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(v(text[i]) * 16 + v(text[i + 1])));
  }
  return out;
}

Bytes utf8(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes sha256(std::span<const uint8_t> bytes) {
  Bytes out(32);
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

Bytes sha256(std::string_view text) {
  return sha256(utf8(text));
}

std::string base64(const Bytes& bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 5 input bytes need 4 * 2
  // + 1 = 9, and the resize to the returned 8 drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void put_be64(Bytes& out, uint64_t v) {
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_le64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_be32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes concat(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Counts from the top bit of the first byte up to the first set bit: 00 1f gives 8 + 3 = 11. An
// all-zero 32-byte hash counts as 256, empty input as 0.
unsigned leading_zero_bits(std::span<const uint8_t> bytes) {
  unsigned n = 0;
  for (const uint8_t b : bytes) {
    if (b == 0) {
      n += 8;
      continue;
    }
    for (int bit = 7; bit >= 0 && !(b & (1 << bit)); --bit) ++n;
    break;
  }
  return n;
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TestKey TestKey::from_byte(uint8_t b) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and further keys can be made.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  TestKey k;
  k.pk_.resize(crypto_sign_PUBLICKEYBYTES);
  k.sk_.resize(crypto_sign_SECRETKEYBYTES);
  const Bytes seed(32, b);
  crypto_sign_seed_keypair(k.pk_.data(), k.sk_.data(), seed.data());
  return k;
}

Bytes TestKey::x25519_secret() const {
  Bytes out(crypto_scalarmult_BYTES);
  crypto_sign_ed25519_sk_to_curve25519(out.data(), sk_.data());
  return out;
}

Bytes TestKey::x25519_public() const {
  Bytes out(crypto_scalarmult_BYTES);
  if (crypto_sign_ed25519_pk_to_curve25519(out.data(), pk_.data()) != 0)
    throw std::runtime_error("x");
  return out;
}

namespace {

// X25519 gives both sides the same secret, which is why sealing and opening can share this
// function. The result is used unhashed, so crypto_box, which derives its key through HSalsa20,
// would not open these boxes.
Bytes shared_secret(const TestKey& own, const Bytes& other_ed25519) {
  Bytes other(crypto_scalarmult_BYTES), out(crypto_scalarmult_BYTES);
  if (crypto_sign_ed25519_pk_to_curve25519(other.data(), other_ed25519.data()) != 0 ||
      crypto_scalarmult(out.data(), own.x25519_secret().data(), other.data()) != 0) {
    throw std::runtime_error("x25519");
  }
  return out;
}

}  // namespace

// The fresh random nonce leads the box and is read back from there on opening, so sealing one
// message twice gives different bytes. A 32-byte message makes a box of 24 + 16 + 32 = 72 bytes.
Bytes seal_key_box(const Bytes& message, const TestKey& from, const Bytes& to_ed25519) {
  const Bytes key = shared_secret(from, to_ed25519);
  Bytes out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size());
  randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, message.data(), message.size(),
                        out.data(), key.data());
  return out;
}

std::optional<Bytes> open_key_box(const Bytes& box, const TestKey& to, const Bytes& from_ed25519) {
  // A 24-byte nonce and a 16-byte tag are the least a box can hold; exactly 40 bytes is an empty
  // message. Anything shorter would make the size subtractions below wrap around.
  if (box.size() < 40) return std::nullopt;
  const Bytes key = shared_secret(to, from_ed25519);
  Bytes out(box.size() - 40);
  if (crypto_secretbox_open_easy(out.data(), box.data() + 24, box.size() - 24, box.data(),
                                 key.data()) != 0) {
    return std::nullopt;
  }
  return out;
}

// Signs for the current second, where signed_request takes the time from its caller. The params
// must be the exact text that is sent: one changed space changes the SHA-256 in the signed text.
std::vector<std::pair<std::string, std::string>> request_signature(const TestKey& key,
                                                                   const std::string& method,
                                                                   const std::string& params) {
  const std::string ts = std::to_string(unix_now());
  const std::string text = "korvalent-rpc:" + method + ":" + hex(sha256(params)) + ":" + ts;
  return {{"X-VX-Identity", key.pk_hex()},
          {"X-VX-Timestamp", ts},
          {"X-VX-Signature", key.sign_text(text)}};
}

// Ed25519 signing is deterministic, so the same key and message give the same 64 bytes. Two
// actions get different signatures only if their signed bytes differ, for example in the time.
Bytes TestKey::sign(std::span<const uint8_t> message) const {
  Bytes sig(crypto_sign_BYTES);
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk_.data());
  return sig;
}

// Comes to 32 + 8 + 1 = 41 bytes whatever the content's length. The time is little-endian here but
// big-endian in challenge, although one post uses both.
Bytes content_record(std::string_view content, uint64_t ts, bool is_private) {
  Bytes out = sha256(content);
  put_le64(out, ts);
  out.push_back(is_private ? 1 : 0);
  return out;
}

Bytes challenge(uint8_t action, std::span<const uint8_t> content_hash,
                std::span<const uint8_t> author, uint64_t ts, uint8_t difficulty,
                std::span<const uint8_t> nonce_space) {
  Bytes out{action};
  out.insert(out.end(), content_hash.begin(), content_hash.end());
  out.insert(out.end(), author.begin(), author.end());
  put_be64(out, ts);
  out.push_back(difficulty);
  out.insert(out.end(), nonce_space.begin(), nonce_space.end());
  return out;
}

// An 82-byte challenge and the nonce make 90 input bytes. The nonce space counts twice, inside the
// challenge and as the salt; Argon2 refuses a salt under 8 bytes, which ends in the throw.
Bytes action_hash(std::span<const uint8_t> challenge_bytes, std::span<const uint8_t> nonce_space,
                  uint64_t nonce) {
  Bytes input(challenge_bytes.begin(), challenge_bytes.end());
  put_be64(input, nonce);
  Bytes out(32);
  if (argon2id_hash_raw(1, 8192, 2, input.data(), input.size(), nonce_space.data(),
                        nonce_space.size(), out.data(), out.size()) != ARGON2_OK) {
    throw std::runtime_error("argon2id failed");
  }
  return out;
}

// Takes about 2^difficulty Argon2id runs on average: difficulty 0 accepts nonce 0 after one run,
// difficulty 4 needs about 16. The random nonce space makes the hash differ between calls with
// equal arguments.
Proof mine_action(uint8_t action, std::span<const uint8_t> content_hash,
                  std::span<const uint8_t> author, uint64_t ts, uint8_t difficulty) {
  Proof p;
  p.difficulty = difficulty;
  p.timestamp = ts;
  p.nonce_space.resize(8);
  randombytes_buf(p.nonce_space.data(), p.nonce_space.size());
  // Nothing in the challenge changes from try to try, so it is built once; action_hash appends the
  // nonce to its own copy.
  const Bytes ch = challenge(action, content_hash, author, ts, difficulty, p.nonce_space);
  for (uint64_t nonce = 0;; ++nonce) {
    Bytes h = action_hash(ch, p.nonce_space, nonce);
    if (leading_zero_bits(h) >= difficulty) {
      p.nonce = nonce;
      p.hash = std::move(h);
      return p;
    }
  }
}

// Also writes the timestamp, so callers don't set it themselves, but they must sign with the same
// ts they mined with.
void put_proof(Json& params, const Proof& proof) {
  params["pow_nonce"] = proof.nonce;
  params["pow_difficulty"] = proof.difficulty;
  params["pow_nonce_space"] = hex(proof.nonce_space);
  params["pow_hash"] = hex(proof.hash);
  params["timestamp"] = proof.timestamp;
}

std::string engagement_text(const std::string& content_id, uint64_t nonce, uint64_t ts,
                            std::optional<int> emoji) {
  std::string t = "engage:" + content_id + ":" + std::to_string(nonce) + ":" + std::to_string(ts);
  // No emoji and emoji 0 sign the same text. With nonce 5 and ts 1000, emoji 2 gives
  // "engage:<id>:5:1000:2" and emoji 0 stops after 1000.
  if (emoji && *emoji != 0) t += ":" + std::to_string(*emoji);
  return t;
}

Bytes spam_puzzle(std::span<const uint8_t> content_hash, std::span<const uint8_t> attester,
                  uint8_t reason, uint64_t ts, uint64_t nonce) {
  Bytes out = concat({content_hash, attester});
  out.push_back(reason);
  put_le64(out, ts);
  put_le64(out, nonce);
  return out;
}

Bytes spam_record(std::span<const uint8_t> content_hash, uint8_t reason, uint64_t ts) {
  // The temporary from utf8 lives until the end of this statement, and concat copies the bytes
  // before that, so the span never dangles.
  Bytes out = concat({utf8("SPAM_ATTESTATION"), content_hash});
  out.push_back(reason);
  put_le64(out, ts);
  return out;
}

Bytes claim_puzzle(std::span<const uint8_t> nonce_space, uint64_t nonce) {
  Bytes out(nonce_space.begin(), nonce_space.end());
  put_le64(out, nonce);
  return out;
}

// Same search as mine_action but with one plain SHA-256 per try, so higher bit counts stay
// affordable. The proof's timestamp stays 0, because this puzzle contains no time.
Proof mine_claim(unsigned bits) {
  Proof p;
  p.difficulty = static_cast<uint8_t>(bits);
  p.nonce_space.resize(32);
  randombytes_buf(p.nonce_space.data(), p.nonce_space.size());
  for (uint64_t nonce = 0;; ++nonce) {
    Bytes h = sha256(claim_puzzle(p.nonce_space, nonce));
    if (leading_zero_bits(h) >= bits) {
      p.nonce = nonce;
      p.hash = std::move(h);
      return p;
    }
  }
}

Bytes claim_record(std::span<const uint8_t> offer_id, std::span<const uint8_t> claimant,
                   uint64_t ts, std::span<const uint8_t> puzzle_hash) {
  Bytes out = concat({offer_id, claimant});
  put_be64(out, ts);
  out.insert(out.end(), puzzle_hash.begin(), puzzle_hash.end());
  return out;
}

// With a 32-byte sponsor key this is 24 + 32 + 1 + 1 + 4 + 1 + 1 + 8 = 72 bytes. The fields have
// no separators and the key's length is not checked, so another length would shift everything
// after it.
Bytes offer_record(std::span<const uint8_t> sponsor, uint8_t slots, uint8_t type, uint32_t days,
                   uint8_t min_difficulty, bool application, uint64_t ts) {
  Bytes out = concat({utf8("korvalent-sponsor-offer:"), sponsor});
  out.push_back(slots);
  out.push_back(type);
  put_be32(out, days);
  out.push_back(min_difficulty);
  out.push_back(application ? 1 : 0);
  put_be64(out, ts);
  return out;
}

Bytes cancel_record(std::span<const uint8_t> offer_id, uint64_t ts) {
  Bytes out(offer_id.begin(), offer_id.end());
  put_be64(out, ts);
  return out;
}

Bytes decision_record(std::span<const uint8_t> claimant, uint64_t ts) {
  Bytes out(claimant.begin(), claimant.end());
  put_be64(out, ts);
  return out;
}

Bytes list_record(std::span<const uint8_t> sponsor, uint64_t ts) {
  Bytes out = concat({utf8("korvalent-list-offers:"), sponsor});
  put_be64(out, ts);
  return out;
}

namespace {
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// One type byte and 15 hash bytes make a 16-byte id, 32 hex digits. The key is hashed as lowercase
// text, not as raw bytes, so its letter case does not change the id.
std::string profile_space_hex(const std::string& pk_hex) {
  const Bytes h = sha256("profile:v1:" + lower(pk_hex));
  return "02" + hex(std::span<const uint8_t>(h.data(), 15));
}

std::string dm_space_hex(const std::string& a_hex, const std::string& b_hex) {
  // Lowercasing comes before the comparison because uppercase letters sort ahead of lowercase
  // ones. With min and max, both participants get the same id whichever key is passed first.
  const std::string a = lower(a_hex), b = lower(b_hex);
  const Bytes h = sha256("dm:v1:" + std::min(a, b) + ":" + std::max(a, b));
  return "03" + hex(std::span<const uint8_t>(h.data(), 15));
}

std::vector<std::pair<std::string, std::string>> signed_request(const TestKey& key,
                                                                const std::string& method,
                                                                const std::string& params_text,
                                                                int64_t ts) {
  const std::string text =
      "korvalent-rpc:" + method + ":" + hex(sha256(params_text)) + ":" + std::to_string(ts);
  return {{"X-VX-Identity", key.pk_hex()},
          {"X-VX-Timestamp", std::to_string(ts)},
          {"X-VX-Signature", key.sign_text(text)}};
}

Json post_params(const TestKey& key, const std::string& space_id, const std::string& title,
                 const std::string& body, uint64_t ts, uint8_t difficulty) {
  // The proof and the signature both hash this joined string, so the separator is part of the
  // content even when the title is empty.
  const std::string content = title + "\n\n" + body;
  const Proof proof = mine_action(kPostAction, sha256(content), key.pk(), ts, difficulty);
  Json p;
  p["space_id"] = space_id;
  p["title"] = title;
  p["body"] = body;
  p["author_id"] = key.pk_hex();
  put_proof(p, proof);
  // rfind at position 0 is a prefix test. The flag follows the body alone: a marker in the title,
  // or further into the body, leaves it 0.
  p["signature"] = key.sign_hex(content_record(content, ts, body.rfind("[PRIVATE:v1:", 0) == 0));
  p["media_refs"] = Json::array();
  return p;
}

Json reply_params(const TestKey& key, const std::string& parent_id, const std::string& body,
                  uint64_t ts, uint8_t difficulty) {
  const Proof proof = mine_action(kReplyAction, sha256(body), key.pk(), ts, difficulty);
  Json p;
  p["parent_id"] = parent_id;
  p["body"] = body;
  p["author_id"] = key.pk_hex();
  put_proof(p, proof);
  p["signature"] = key.sign_hex(content_record(body, ts, body.rfind("[PRIVATE:v1:", 0) == 0));
  return p;
}

Json engagement_params(const TestKey& key, const std::string& content_id, std::optional<int> emoji,
                       uint64_t ts) {
  // The proof hashes the id's raw bytes, so the prefix has to go before unhex. The JSON and the
  // signed text keep the id as it was passed.
  const std::string digits =
      content_id.rfind("sha256:", 0) == 0 ? content_id.substr(7) : content_id;
  const Proof proof = mine_action(kEngage, unhex(digits), key.pk(), ts, 0);
  Json p;
  p["content_id"] = content_id;
  p["author_id"] = key.pk_hex();
  if (emoji) p["emoji"] = *emoji;
  put_proof(p, proof);
  // Mining has to come first here, because the signed text contains the nonce.
  p["signature"] = key.sign_text(engagement_text(content_id, proof.nonce, ts, emoji));
  return p;
}

// The proof covers only the hash of the name in both forms; `forum` changes nothing but the signed
// text.
Json create_space_params(const TestKey& key, const std::string& name, uint64_t ts, bool forum) {
  const Proof proof = mine_action(kSpaceCreation, sha256(name), key.pk(), ts, 0);
  Json p;
  p["name"] = name;
  p["creator_id"] = key.pk_hex();
  put_proof(p, proof);
  const std::string t = std::to_string(ts);
  p["signature"] = key.sign_text(forum ? "create_space:" + name + ":" + key.pk_hex() + ":" + t
                                       : "space:" + name + ":" + t);
  return p;
}

std::optional<std::string> open_envelope(const Bytes& key, const std::string& text) {
  const std::string prefix = "[PRIVATE:v1:";
  // The prefix test runs first, so back() is not reached on empty text. The prefix itself ends in
  // ':', so text that passes has at least one character more and the length below cannot wrap.
  if (text.rfind(prefix, 0) != 0 || text.back() != ']') return std::nullopt;
  const std::string b = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  Bytes raw(b.size() / 4 * 3);
  const int n = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(b.data()),
                                static_cast<int>(b.size()));
  // Needs a 12-byte nonce and a 16-byte tag, and also catches the -1 for bad base64. The decoded
  // length is a multiple of 3, so the least that passes is 30, and removing two padding bytes
  // still leaves 28.
  if (n < 28) return std::nullopt;
  // EVP_DecodeBlock counts '=' padding as zero bytes. Left in, they would shift the tag, which is
  // read from the end.
  raw.resize(static_cast<size_t>(n) - static_cast<size_t>(std::count(b.end() - 2, b.end(), '=')));
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(raw.size() - 28);
  int len = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), raw.data());
  EVP_DecryptUpdate(ctx, out.data(), &len, raw.data() + 12, static_cast<int>(out.size()));
  // The tag must be set before the final call, which checks it; until that succeeds, the bytes in
  // out are unauthenticated.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, raw.data() + raw.size() - 16);
  const bool ok = EVP_DecryptFinal_ex(ctx, out.data() + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return std::string(out.begin(), out.end());
}

// Expects bare hex digits, since unhex throws on a prefix. `code` goes into the puzzle and the
// signature while only `reason` is sent, so the caller has to pass a matching pair.
Json spam_params(const TestKey& key, const std::string& digits, const std::string& reason,
                 uint8_t code, uint64_t ts) {
  const Bytes hash = unhex(digits);
  uint64_t nonce = 0;
  Bytes out;
  for (;; ++nonce) {
    out = sha256(spam_puzzle(hash, key.pk(), code, ts, nonce));
    // Twelve zero bits mean the hex hash starts with "000", which takes about 4096 tries on
    // average.
    if (leading_zero_bits(out) >= 12) break;
  }
  return {{"content_id", digits}, {"attester_id", key.pk_hex()},
          {"reason", reason},     {"pow_nonce", nonce},
          {"pow_difficulty", 12}, {"pow_nonce_space", "0000000000000000"},
          {"pow_hash", hex(out)}, {"signature", key.sign_hex(spam_record(hash, code, ts))},
          {"timestamp", ts}};
}

// Nothing is mined: the pow_* values are constants, and the signature covers only the id, exactly
// as passed, and the time.
Json wiki_counter_params(const TestKey& key, const std::string& content_id, uint64_t ts) {
  return {
      {"content_id", content_id},
      {"attester_id", key.pk_hex()},
      {"pow_nonce", 123456},
      {"pow_difficulty", 10},
      {"pow_nonce_space", "0123456789abcdef"},
      {"pow_hash", std::string(64, '0')},
      {"signature", key.sign_text("counter_attestation:" + content_id + ":" + std::to_string(ts))},
      {"timestamp", ts}};
}

Json invite_params(const TestKey& inviter, const std::string& space, const TestKey& invitee,
                   const Bytes& key, InviteForm form, uint64_t ts) {
  // Shared by the feed's proof and the signature, which adds ":" and the time. Changing this text
  // therefore changes both.
  const std::string untimed = "invite:" + space + ":" + inviter.pk_hex() + ":" + invitee.pk_hex();
  Proof proof;
  switch (form) {
    case InviteForm::kForum:
      // Passing the key as Bytes picks the overload that hashes its 32 raw bytes; pk_hex() would
      // hash 64 characters instead and give another proof.
      proof = mine_action(7, sha256(invitee.pk()), inviter.pk(), ts, 0);
      break;
    case InviteForm::kFeed:
      proof = mine_action(7, sha256(untimed), inviter.pk(), ts, 0);
      break;
    case InviteForm::kChat:
      proof = mine_action(kEngage, sha256(invitee.pk()), inviter.pk(), ts, 0);
      break;
  }
  Json p = {{"space_id", space},
            {"inviter", inviter.pk_hex()},
            {"invitee", invitee.pk_hex()},
            {"encrypted_space_key", hex(seal_key_box(key, inviter, invitee.pk()))},
            {"signature", inviter.sign_text(untimed + ":" + std::to_string(ts))}};
  put_proof(p, proof);
  return p;
}

// The signed text names the admin before the member and includes the key version, so a kick for
// another version needs a new signature. The boxes go into the JSON unchanged.
Json kick_params(const TestKey& admin, const std::string& space, const TestKey& member,
                 const Json& boxes, uint64_t version, uint64_t ts, uint8_t action) {
  const std::string text = "kick:" + space + ":" + admin.pk_hex() + ":" + member.pk_hex() + ":" +
                           std::to_string(version) + ":" + std::to_string(ts);
  Json p = {{"space_id", space},         {"admin", admin.pk_hex()},
            {"member", member.pk_hex()}, {"new_encrypted_keys", boxes},
            {"key_version", version},    {"signature", admin.sign_text(text)}};
  put_proof(p, mine_action(action, sha256(member.pk()), admin.pk(), ts, 0));
  return p;
}

// There is no proof here and so no put_proof call to supply the timestamp; it is set directly and
// must equal the one in the signed text.
Json leave_params(const TestKey& member, const std::string& space, uint64_t ts) {
  const std::string text =
      "leave_space:" + space + ":" + member.pk_hex() + ":" + std::to_string(ts);
  return {{"space_id", space},
          {"member", member.pk_hex()},
          {"signature", member.sign_text(text)},
          {"timestamp", ts}};
}

}  // namespace devnode::testing
