// Builds the clients' signed actions for the contract tests straight from
// the byte layouts, with libsodium (Ed25519), OpenSSL (SHA-256) and
// libargon2: none of the node's own code, so that a record the node
// accepts is a record laid out independently.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devnode::testing {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;

std::string hex(std::span<const uint8_t> bytes);
Bytes unhex(std::string_view text);
Bytes utf8(std::string_view text);
Bytes sha256(std::span<const uint8_t> bytes);
Bytes sha256(std::string_view text);
// Standard base64 with padding (OpenSSL).
std::string base64(const Bytes& bytes);
void put_be64(Bytes& out, uint64_t v);
void put_le64(Bytes& out, uint64_t v);
void put_be32(Bytes& out, uint32_t v);
Bytes concat(std::initializer_list<std::span<const uint8_t>> parts);
unsigned leading_zero_bits(std::span<const uint8_t> bytes);
int64_t unix_now();

// An Ed25519 key from a fixed seed (32 copies of one byte).
class TestKey {
 public:
  static TestKey from_byte(uint8_t b);
  const Bytes& pk() const { return pk_; }
  std::string pk_hex() const { return hex(pk_); }
  Bytes sign(std::span<const uint8_t> message) const;
  std::string sign_hex(std::span<const uint8_t> message) const { return hex(sign(message)); }
  std::string sign_text(std::string_view text) const { return sign_hex(utf8(text)); }
  // The X25519 pair libsodium derives from this Ed25519 key.
  Bytes x25519_secret() const;
  Bytes x25519_public() const;

 private:
  Bytes pk_, sk_;
};

// SHA-256(content) || timestamp u64 LE || private flag.
Bytes content_record(std::string_view content, uint64_t ts, bool is_private);

// action u8 || content hash 32 || author 32 || ts u64 BE || difficulty u8 || nonce space 8.
Bytes challenge(uint8_t action, std::span<const uint8_t> content_hash,
                std::span<const uint8_t> author, uint64_t ts, uint8_t difficulty,
                std::span<const uint8_t> nonce_space);
// Argon2id v0x13, m 8192 KiB, t 1, p 2, salt = nonce space, over challenge || nonce BE.
Bytes action_hash(std::span<const uint8_t> challenge_bytes, std::span<const uint8_t> nonce_space,
                  uint64_t nonce);

struct Proof {
  uint64_t nonce = 0;
  uint8_t difficulty = 0;
  Bytes nonce_space;
  Bytes hash;
  uint64_t timestamp = 0;
};
// Mines an action proof at `difficulty` bits (nonces 0, 1, ...).
Proof mine_action(uint8_t action, std::span<const uint8_t> content_hash,
                  std::span<const uint8_t> author, uint64_t ts, uint8_t difficulty);
void put_proof(Json& params, const Proof& proof);

// Action codes.
inline constexpr uint8_t kSpaceCreation = 1, kPostAction = 2, kReplyAction = 3, kEngage = 4,
                         kSpamAction = 8;

std::string engagement_text(const std::string& content_id, uint64_t nonce, uint64_t ts,
                            std::optional<int> emoji);

// content hash 32 || attester 32 || reason u8 || ts LE || nonce LE.
Bytes spam_puzzle(std::span<const uint8_t> content_hash, std::span<const uint8_t> attester,
                  uint8_t reason, uint64_t ts, uint64_t nonce);
// "SPAM_ATTESTATION" || content hash || reason u8 || ts LE.
Bytes spam_record(std::span<const uint8_t> content_hash, uint8_t reason, uint64_t ts);
// nonce space 32 || nonce LE, SHA-256.
Bytes claim_puzzle(std::span<const uint8_t> nonce_space, uint64_t nonce);
// Mines a claim-style puzzle at `bits` with a fresh 32-byte nonce space.
Proof mine_claim(unsigned bits);
// offer 16 || claimant 32 || ts BE || puzzle hash 32.
Bytes claim_record(std::span<const uint8_t> offer_id, std::span<const uint8_t> claimant,
                   uint64_t ts, std::span<const uint8_t> puzzle_hash);
// "korvalent-sponsor-offer:" || sponsor || slots || type || days BE32 || min || app || ts BE.
Bytes offer_record(std::span<const uint8_t> sponsor, uint8_t slots, uint8_t type, uint32_t days,
                   uint8_t min_difficulty, bool application, uint64_t ts);
Bytes cancel_record(std::span<const uint8_t> offer_id, uint64_t ts);
Bytes decision_record(std::span<const uint8_t> claimant, uint64_t ts);
Bytes list_record(std::span<const uint8_t> sponsor, uint64_t ts);

// 0x02 || SHA-256("profile:v1:" + hex)[0..15) and the DM id, as hex.
std::string profile_space_hex(const std::string& pk_hex);
std::string dm_space_hex(const std::string& a_hex, const std::string& b_hex);

// The spam report as the clients build it: the 81-byte puzzle at 12 bits
// and the 57-byte record, over the content id's 64 hex digits.
Json spam_params(const TestKey& key, const std::string& digits, const std::string& reason,
                 uint8_t code, uint64_t ts);

// The wiki's counter-attestation: its best-effort puzzle (no hash to check)
// and the text "counter_attestation:" + id + ":" + ts.
Json wiki_counter_params(const TestKey& key, const std::string& content_id, uint64_t ts);

// X-VX request-signature headers by `key` over the exact params text.
std::vector<std::pair<std::string, std::string>> signed_request(const TestKey& key,
                                                                const std::string& method,
                                                                const std::string& params_text,
                                                                int64_t ts);

// The clients' action params, signed and mined (difficulty 0 unless given).
Json post_params(const TestKey& key, const std::string& space_id, const std::string& title,
                 const std::string& body, uint64_t ts, uint8_t difficulty = 0);
Json reply_params(const TestKey& key, const std::string& parent_id, const std::string& body,
                  uint64_t ts, uint8_t difficulty = 0);
Json engagement_params(const TestKey& key, const std::string& content_id, std::optional<int> emoji,
                       uint64_t ts);
// `forum` signs "create_space:" + name + ":" + key + ":" + ts, else the
// feed's "space:" + name + ":" + ts.
Json create_space_params(const TestKey& key, const std::string& name, uint64_t ts, bool forum);

// Private-space actions. An invitation's proof in each client's form: the
// forum's Invite over the invitee's key bytes, the feed's Invite over the
// untimed text, the chat's Engage over the key bytes.
enum class InviteForm { kForum, kFeed, kChat };
Json invite_params(const TestKey& inviter, const std::string& space, const TestKey& invitee,
                   const Bytes& key, InviteForm form, uint64_t ts);
// The chat's kick mines Engage, the forum's and the feed's Invite (7), over
// the member's key bytes.
Json kick_params(const TestKey& admin, const std::string& space, const TestKey& member,
                 const Json& boxes, uint64_t version, uint64_t ts, uint8_t action = kEngage);
Json leave_params(const TestKey& member, const std::string& space, uint64_t ts);

// The key box (nonce 24 | tag 16 | XSalsa20 ciphertext, keyed with the raw
// X25519 secret of the pair), sealed by `from` for `to_ed25519` and opened
// by `to` from `from_ed25519`.
Bytes seal_key_box(const Bytes& message, const TestKey& from, const Bytes& to_ed25519);
std::optional<Bytes> open_key_box(const Bytes& box, const TestKey& to, const Bytes& from_ed25519);
// The plaintext of a "[PRIVATE:v1:" envelope under `key`.
std::optional<std::string> open_envelope(const Bytes& key, const std::string& text);

// The signed request headers (X-VX-*) of `key` for one call.
std::vector<std::pair<std::string, std::string>> request_signature(const TestKey& key,
                                                                   const std::string& method,
                                                                   const std::string& params);

}  // namespace devnode::testing
