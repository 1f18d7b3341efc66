/*
 * Computes reference values for the frontend's hashing, proof-of-work, identifier, record and
 * encryption formats, and returns them as one JSON object. Inputs are literals or bytes derived
 * from labels by SHA-256, so each run gives the same result. Small helpers build byte strings,
 * OpenSSL and libargon2 do the cryptography, and one function per group returns a JSON list or
 * object that compute_all() puts together. The groups stand alone except that the claim record
 * takes its output from the mined claims. A failing library call or malformed hex throws, so no
 * partial result is returned.
 */
#include "vectors.h"

#include <argon2.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace korvalent::vectors {

using json = nlohmann::ordered_json;

namespace {

// The testnet parameter set of the action proof of work.
constexpr uint32_t kArgonMemoryKib = 8192;
// One pass over 8192 KiB in two lanes, which is 4096 blocks per lane. Changing any of the three
// changes every Argon2id output below.
constexpr uint32_t kArgonIterations = 1;
constexpr uint32_t kArgonLanes = 2;
constexpr int kPbkdf2Iterations = 100000;

// Copies the bytes as they stand, without checking or normalising them, so the hashes depend on
// the exact encoding of the literals.
Bytes utf8(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Takes both letter cases, with no prefix or spaces. An empty string gives no bytes; an odd length
// or another character throws.
Bytes from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex");
  Bytes out(hex.size() / 2);
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    throw std::invalid_argument("bad hex");
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The first digit is the high half: "1f" gives 1 << 4 | 15 = 31.
    out[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

// Changes ASCII letters alone, independent of the locale, which is enough for hex.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Appends the low width bytes of value, highest first: 258 at width 4 gives 00 01 02 after another
// 00. Higher bytes are dropped without an error, and width must not exceed 8, since a shift by 64
// is undefined.
void put_be(Bytes& out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Lowest byte first: 258 gives 02 01 and six zero bytes. The claim proof of work uses this order,
// whereas the action proof uses put_be().
void put_le64(Bytes& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Takes pointers so that the list doesn't copy the parts. They must not be null and must outlive
// the call, as the callers' local variables do.
Bytes concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) append(out, *p);
  return out;
}

// A deterministic "random" block for inputs: SHA-256 of a label, cut to size.
Bytes fixed_bytes(std::string_view label, std::size_t size) {
  Bytes out;
  // The block number follows the label as 4 big-endian bytes, so each 32-byte digest differs. 45
  // bytes take two digests, 64 bytes, of which the last 19 are cut off.
  for (uint32_t block = 0; out.size() < size; ++block) {
    Bytes seed = utf8(label);
    put_be(seed, block, 4);
    append(out, sha256(seed));
  }
  out.resize(size);
  return out;
}

std::string base64(const Bytes& data) {
  // Four characters per started group of three bytes, plus one because EVP_EncodeBlock() also
  // writes a terminating zero. 58 bytes need 80 characters and so a buffer of 81.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                static_cast<int>(data.size()));
  // The returned count leaves the terminating zero out, so this removes it from the string.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string base64url_unpadded(const Bytes& data) {
  std::string out = base64(data);
  while (!out.empty() && out.back() == '=') out.pop_back();
  // Swaps the two characters that have a meaning of their own in URLs. With the fill gone, a
  // decoder has to work it out from the length modulo 4.
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

// Derives the 32 bytes an AES-256 key needs. The passphrase goes in as raw bytes, so two Unicode
// spellings of the same text would give different keys.
Bytes pbkdf2_sha256(std::string_view passphrase, const Bytes& salt) {
  Bytes key(32);
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                        static_cast<int>(salt.size()), kPbkdf2Iterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

// Lets unique_ptr free the context on each way out of aes256gcm_seal(), the throws included.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-GCM, no associated data; the 16-byte tag follows the ciphertext.
Bytes aes256gcm_seal(const Bytes& key, const Bytes& iv, const Bytes& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // OpenSSL gets the key and IV as bare pointers and reads 32 and 12 bytes from them, so their
  // sizes have to be checked before the call.
  if (!ctx || key.size() != 32 || iv.size() != 12) throw std::runtime_error("AES-GCM setup");
  // GCM ciphertext is as long as the plaintext; the extra 16 bytes are for the tag.
  Bytes out(plain.size() + 16);
  int len = 0;
  int total = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(),
                        static_cast<int>(plain.size())) != 1) {
    throw std::runtime_error("AES-GCM encrypt");
  }
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) {
    throw std::runtime_error("AES-GCM final");
  }
  total += len;
  // The tag exists once EVP_EncryptFinal_ex() has run, so it can't be fetched earlier. It goes
  // right behind the ciphertext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + total) != 1) {
    throw std::runtime_error("AES-GCM tag");
  }
  out.resize(static_cast<std::size_t>(total) + 16);
  return out;
}

// --- The action proof of work --------------------------------------------

struct Action {
  const char* name;
  int type;
  const char* content;
  uint64_t timestamp;
  int difficulty;
  // Hashed as given by action_challenges(). action_solutions() ignores this field and searches
  // from 0.
  uint64_t nonce;
};

// Joins the fields without separators or lengths, so a reader finds them by their fixed sizes. As
// called here that is 1 + 32 + 32 + 8 + 1 + 8 = 82 bytes. Type and difficulty are cut to one byte
// each and must stay below 256.
Bytes challenge_bytes(int type, const Bytes& content_hash, const Bytes& author, uint64_t timestamp,
                      int difficulty, const Bytes& nonce_space) {
  Bytes out;
  out.push_back(static_cast<uint8_t>(type));
  append(out, content_hash);
  append(out, author);
  put_be(out, timestamp, 8);
  out.push_back(static_cast<uint8_t>(difficulty));
  append(out, nonce_space);
  return out;
}

// The nonce comes last, which makes 90 bytes here and lets a miner keep the first 82 and rewrite
// only the end.
Bytes hash_input(const Bytes& challenge, uint64_t nonce) {
  Bytes out = challenge;
  put_be(out, nonce, 8);
  return out;
}

// Builds the part that both action lists share. The content enters the challenge only through its
// SHA-256, so its length doesn't affect the size of the challenge. The JSON type keeps insertion
// order, so the order of these assignments is the order in the output.
json action_fields(const Action& a, const Bytes& author, const Bytes& nonce_space) {
  const Bytes content_hash = sha256(utf8(a.content));
  const Bytes challenge =
      challenge_bytes(a.type, content_hash, author, a.timestamp, a.difficulty, nonce_space);
  json j;
  j["name"] = a.name;
  j["action_type"] = a.type;
  j["content"] = a.content;
  j["content_hash"] = to_hex(content_hash);
  j["author"] = to_hex(author);
  j["timestamp"] = a.timestamp;
  j["difficulty"] = a.difficulty;
  j["nonce_space"] = to_hex(nonce_space);
  j["challenge"] = to_hex(challenge);
  return j;
}

json action_challenges() {
  // One challenge per action type at its testnet difficulty, each with a
  // nonce that fills several bytes so that byte order shows.
  const Action actions[] = {
      {"space creation", 1, "General discussion", 1734000123, 12, 0x0102030405ULL},
      {"post", 2, "Hello, network", 1734000124, 10, 1},
      {"reply", 3, "Grüße aus 🌍", 1734000125, 8, 0xfffffffeULL},
      {"engage", 4, "like:sha256:00", 1734000126, 6, 255},
      {"identity update", 5, "", 1734000127, 10, 256},
      {"edit", 6, "edited body", 0x01'0203'0405ULL, 8, 0x001F'FFFF'FFFF'FFFFULL},
      {"invite", 7, "invite:bob", 1734000129, 8, 42},
      {"spam attestation", 8, "spam:report", 1734000130, 8, 7},
  };
  json list = json::array();
  for (const Action& a : actions) {
    // The action's name is part of both labels, so renaming an entry changes its author, nonce
    // space, challenge and hash.
    const Bytes author = fixed_bytes(std::string("author:") + a.name, 32);
    const Bytes nonce_space = fixed_bytes(std::string("nonce space:") + a.name, 8);
    json j = action_fields(a, author, nonce_space);
    // Decodes the challenge from the JSON entry itself, so the hash covers exactly the bytes that
    // are published.
    const Bytes input = hash_input(from_hex(j["challenge"].get<std::string>()), a.nonce);
    // The nonce space serves twice: as the end of the challenge and as the Argon2id salt.
    const Bytes hash = argon2id_testnet(input, nonce_space);
    // Written as a JSON number. The largest one, 0x1FFFFFFFFFFFFF, is 2^53 - 1, the top of the
    // range in which JavaScript numbers hold integers exactly.
    j["nonce"] = a.nonce;
    j["hash_input"] = to_hex(input);
    j["argon2id"] = to_hex(hash);
    // Records what the hash happens to have. These entries aren't mined, so the count may be below
    // the difficulty.
    j["leading_zeros"] = leading_zero_bits(hash);
    list.push_back(std::move(j));
  }
  return list;
}

// Mined here from nonce 0: the first nonce whose Argon2id output has the
// difficulty's leading zero bits, with the proof fields a request carries.
json action_solutions() {
  // The difficulties are low because each try is a full Argon2id run over 8 MiB: 3 bits take 8
  // tries on average, 5 bits take 32. The last field is the unused nonce.
  const Action actions[] = {
      {"post at 3 bits", 2, "a short post", 1734000200, 3, 0},
      {"reply at 5 bits", 3, "a reply", 1734000201, 5, 0},
  };
  json list = json::array();
  for (const Action& a : actions) {
    const Bytes author = fixed_bytes(std::string("solution author:") + a.name, 32);
    const Bytes nonce_space = fixed_bytes(std::string("solution nonce space:") + a.name, 8);
    json j = action_fields(a, author, nonce_space);
    const Bytes challenge = from_hex(j["challenge"].get<std::string>());
    uint64_t nonce = 0;
    Bytes hash;
    // Runs without an upper limit. The break skips the increment, so nonce and hash still belong
    // together afterwards.
    for (;; ++nonce) {
      hash = argon2id_testnet(hash_input(challenge, nonce), nonce_space);
      if (static_cast<int>(leading_zero_bits(hash)) >= a.difficulty) break;
    }
    j["nonce"] = nonce;
    j["argon2id"] = to_hex(hash);
    // Repeats the proof under the request's own field names, with the same nonce, hash and
    // timestamp as the entry around it.
    json rpc;
    rpc["pow_nonce"] = nonce;
    rpc["pow_difficulty"] = a.difficulty;
    rpc["pow_nonce_space"] = to_hex(nonce_space);
    rpc["pow_hash"] = to_hex(hash);
    rpc["timestamp"] = a.timestamp;
    j["rpc_params"] = std::move(rpc);
    list.push_back(std::move(j));
  }
  return list;
}

// --- Identifiers ------------------------------------------------------------

json content_ids() {
  json list = json::array();
  // Covers empty content, plain ASCII, and multi-byte characters with line breaks. The bytes are
  // hashed unchanged, line breaks included.
  for (const char* content : {"", "Hello, network", "Grüße aus 🌍\n\nzweiter Absatz"}) {
    const Bytes hash = sha256(utf8(content));
    // The JSON library reads a braced list of pairs that each start with a string as an object,
    // not as an array. The lists below rely on this too.
    list.push_back(
        {{"content", content}, {"hash", to_hex(hash)}, {"id", "sha256:" + to_hex(hash)}});
  }
  return list;
}

// One class byte and the first 15 bytes of the hash make a 16-byte identifier. The hash must have
// at least 15 bytes; the callers pass SHA-256 digests of 32.
Bytes class_id(uint8_t space_class, const Bytes& hash) {
  // Braces make a vector holding this one byte. Parentheses would make that many zero bytes
  // instead.
  Bytes id{space_class};
  id.insert(id.end(), hash.begin(), hash.begin() + 15);
  return id;
}

json space_ids() {
  struct Space {
    int space_class;
    const char* seed;
  };
  const Space spaces[] = {
      {1, "social:General"}, {2, "profile:v1:00"},           {3, "dm:alice:bob"},
      {4, "private:Team"},   {5, "app:wiki:Main knowledge"},
  };
  json list = json::array();
  for (const Space& s : spaces) {
    const Bytes hash = sha256(utf8(s.seed));
    // The class isn't hashed with the seed; it shows up in the first byte alone. The 16 bytes
    // become 26 groups of five bits, so the "sp" form has 2 + 1 + 26 + 6 = 35 characters.
    const Bytes id = class_id(static_cast<uint8_t>(s.space_class), hash);
    list.push_back({{"class", s.space_class},
                    {"seed", s.seed},
                    {"hash", to_hex(hash)},
                    {"hex", to_hex(id)},
                    {"sp1", bech32m_encode("sp", id)}});
  }
  return list;
}

json profile_ids() {
  json list = json::array();
  const std::string key = to_hex(fixed_bytes("profile key", 32));
  std::string upper = key;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string mixed = key;
  // Takes every other character from the upper-case form; digits are the same in both.
  for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = upper[i];
  for (const std::string& given : {key, upper, mixed}) {
    // Lower-casing comes before hashing, so the three spellings of the key yield the same
    // identifier.
    const Bytes hash = sha256(utf8("profile:v1:" + lower(given)));
    list.push_back({{"pubkey", given}, {"id", to_hex(class_id(0x02, hash))}});
  }
  return list;
}

// --- The sponsorship market -------------------------------------------------

// The first nonce from 0 whose SHA-256 over nonce space (32) | nonce (LE 64)
// has the target's leading zero bits.
json claim_pow() {
  struct Claim {
    const char* label;
    int min_pow_difficulty;
  };
  const Claim claims[] = {{"claim open", 0}, {"claim 8 bits", 8}, {"claim 12 bits", 12}};
  json list = json::array();
  for (const Claim& c : claims) {
    const Bytes nonce_space = fixed_bytes(c.label, 32);
    // A minimum of 0 still asks for one zero bit, so the "claim open" entry is mined as well.
    const int target = c.min_pow_difficulty > 0 ? c.min_pow_difficulty : 1;
    uint64_t nonce = 0;
    Bytes input;
    Bytes output;
    for (;; ++nonce) {
      // Starts again from the 32-byte nonce space in each round; otherwise the nonces would pile
      // up behind one another. The hashed input is 40 bytes.
      input = nonce_space;
      put_le64(input, nonce);
      output = sha256(input);
      // Leaves the loop with nonce, input and output all from the winning round, which the entry
      // below depends on.
      if (static_cast<int>(leading_zero_bits(output)) >= target) break;
    }
    list.push_back({{"min_pow_difficulty", c.min_pow_difficulty},
                    {"target", target},
                    {"nonce_space", to_hex(nonce_space)},
                    {"nonce", nonce},
                    {"input", to_hex(input)},
                    {"output", to_hex(output)}});
  }
  return list;
}

// Builds the byte strings for the market's records. Each is a plain sequence of fields in fixed
// order, so swapping two append calls changes the format.
json records(const json& claims) {
  const std::string offer_id = to_hex(fixed_bytes("offer id", 16));
  const std::string claimant = to_hex(fixed_bytes("claimant", 32));
  const std::string sponsor = to_hex(fixed_bytes("sponsor", 32));
  json out;

  {
    // Entry 1 is the claim with 8 bits. Reordering the list in claim_pow() would change this
    // record.
    const std::string output = claims.at(1)["output"].get<std::string>();
    const uint64_t ts = 1734000300;
    // Offer id, claimant, time and proof output: 16 + 32 + 8 + 32 = 88 bytes.
    Bytes rec = from_hex(offer_id);
    append(rec, from_hex(claimant));
    put_be(rec, ts, 8);
    append(rec, from_hex(output));
    out["claim"] = {{"offer_id", offer_id},
                    {"claimant", claimant},
                    {"timestamp", ts},
                    {"output", output},
                    {"bytes", to_hex(rec)}};
  }

  struct Offer {
    int slots;
    const char* type;
    uint32_t expires_days;
    int min_pow_difficulty;
    bool application_required;
    uint64_t timestamp;
  };
  json offers = json::array();
  // The second offer has values that test the widths: 365 days need two of the four bytes, and 255
  // fills its single byte.
  for (const Offer& o : {Offer{1, "open", 30, 8, false, 1734000301},
                         Offer{10, "probationary", 365, 255, true, 1734000302}}) {
    // The text prefix goes in without a length or a terminating zero. Its 24 bytes and the 48 of
    // the fields make 72.
    Bytes rec = utf8("korvalent-sponsor-offer:");
    append(rec, from_hex(sponsor));
    rec.push_back(static_cast<uint8_t>(o.slots));
    // Compares the text, since == on two char pointers would compare addresses. Any type other
    // than "probationary" is written as 0.
    rec.push_back(std::strcmp(o.type, "probationary") == 0 ? 1 : 0);
    put_be(rec, o.expires_days, 4);
    rec.push_back(static_cast<uint8_t>(o.min_pow_difficulty));
    rec.push_back(o.application_required ? 1 : 0);
    put_be(rec, o.timestamp, 8);
    offers.push_back({{"sponsor", sponsor},
                      {"slots", o.slots},
                      {"offer_type", o.type},
                      {"expires_days", o.expires_days},
                      {"min_pow_difficulty", o.min_pow_difficulty},
                      {"application_required", o.application_required},
                      {"timestamp", o.timestamp},
                      {"bytes", to_hex(rec)}});
  }
  out["offers"] = std::move(offers);

  {
    const uint64_t ts = 1734000303;
    Bytes rec = from_hex(offer_id);
    // 16 + 8 = 24 bytes, with no prefix and no sponsor key.
    put_be(rec, ts, 8);
    out["cancel"] = {{"offer_id", offer_id}, {"timestamp", ts}, {"bytes", to_hex(rec)}};
  }
  {
    const uint64_t ts = 1734000304;
    Bytes rec = from_hex(claimant);
    // 32 + 8 = 40 bytes. Neither the offer id nor the kind of decision is among them.
    put_be(rec, ts, 8);
    out["decision"] = {{"claimant", claimant}, {"timestamp", ts}, {"bytes", to_hex(rec)}};
  }
  {
    const uint64_t ts = 1734000305;
    // Has a text prefix like the offers, but one of 22 bytes: 22 + 32 + 8 = 62 in all.
    Bytes rec = utf8("korvalent-list-offers:");
    append(rec, from_hex(sponsor));
    put_be(rec, ts, 8);
    out["list"] = {{"sponsor", sponsor}, {"timestamp", ts}, {"bytes", to_hex(rec)}};
  }
  return out;
}

json invite_tokens() {
  struct Invite {
    const char* offer_id;
    const char* net;
  };
  // Payload lengths differ by one and two bytes so that every base64 tail
  // (no fill, one "=", two "=") is dropped once.
  const Invite invites[] = {{"0123456789abcdef0123456789abcdef", "testnet"},
                            {"0123456789abcdef0123456789abcdef", "mainnet?"},
                            {"fedcba9876543210fedcba9876543210", "regtest>>"}};
  // The same label as in records(), so the invites and the offers name the same sponsor.
  const std::string sponsor = to_hex(fixed_bytes("sponsor", 32));
  json list = json::array();
  for (const Invite& i : invites) {
    json payload;
    payload["v"] = 1;
    payload["offer_id"] = i.offer_id;
    payload["sponsor"] = sponsor;
    payload["net"] = i.net;
    // Compact JSON with the keys in the order set above. The token encodes exactly this text, so
    // another key order or added spaces would give another token.
    const std::string text = payload.dump();
    list.push_back(
        {{"payload", payload}, {"json", text}, {"token", base64url_unpadded(utf8(text))}});
  }
  return list;
}

// --- Envelopes --------------------------------------------------------------

json passphrase_envelopes() {
  struct Envelope {
    const char* plaintext;
    const char* passphrase;
  };
  const Envelope envelopes[] = {{"Hello, network", "correct horse battery staple"},
                                {"Grüße aus 🌍\n\nmit Absatz", "pässwörd 🔑"},
                                {"", "x"}};
  json list = json::array();
  // Numbers the labels so that each envelope has its own salt and IV. Inserting an entry shifts
  // the numbers of those after it and changes their bytes.
  int n = 0;
  for (const Envelope& e : envelopes) {
    const Bytes salt = fixed_bytes("envelope salt " + std::to_string(n), 16);
    const Bytes iv = fixed_bytes("envelope iv " + std::to_string(n), 12);
    ++n;
    const Bytes key = pbkdf2_sha256(e.passphrase, salt);
    // The salt and IV travel in front of the sealed bytes, so the passphrase is all a reader needs
    // besides the envelope. "Hello, network" gives 16 + 12 + 14 + 16 = 58 bytes, or 80 base64
    // characters with the fill kept.
    const Bytes sealed = aes256gcm_seal(key, iv, utf8(e.plaintext));
    list.push_back({{"plaintext", e.plaintext},
                    {"passphrase", e.passphrase},
                    {"salt", to_hex(salt)},
                    {"iv", to_hex(iv)},
                    {"key", to_hex(key)},
                    {"envelope", "[ENCRYPTED:v1:" + base64(concat({&salt, &iv, &sealed})) + "]"}});
  }
  return list;
}

// An encrypted post: the envelope's plaintext is {"title","body"} in that order.
json encrypted_posts() {
  json list = json::array();
  const Bytes salt = fixed_bytes("post salt", 16);
  const Bytes iv = fixed_bytes("post iv", 12);
  json plain;
  plain["title"] = "Meeting \"notes\"";
  plain["body"] = "First line\n\nSecond paragraph ✓";
  // dump() escapes the quotes and line breaks but leaves the check mark as UTF-8. The encryption
  // covers this text, so a reader has to parse it as JSON to get the title and body back.
  const std::string text = plain.dump();
  const Bytes key = pbkdf2_sha256("shared secret", salt);
  const Bytes sealed = aes256gcm_seal(key, iv, utf8(text));
  list.push_back({{"title", plain["title"]},
                  {"body", plain["body"]},
                  {"passphrase", "shared secret"},
                  {"salt", to_hex(salt)},
                  {"iv", to_hex(iv)},
                  {"plaintext", text},
                  {"envelope_title", "[Encrypted Post]"},
                  {"envelope", "[ENCRYPTED:v1:" + base64(concat({&salt, &iv, &sealed})) + "]"}});
  return list;
}

json encrypted_media() {
  const Bytes salt = fixed_bytes("media salt", 16);
  const Bytes iv = fixed_bytes("media iv", 12);
  // A JPEG's first bytes and more, beyond one AES block.
  Bytes image = from_hex("ffd8ffe000104a46494600010100000100010000");
  // 20 header bytes and 45 more make 65, which is four AES blocks and one byte.
  append(image, fixed_bytes("media body", 45));
  const Bytes key = pbkdf2_sha256("image passphrase", salt);
  const Bytes sealed = aes256gcm_seal(key, iv, image);
  json list = json::array();
  // Media stays binary, without the marker and base64 of the text envelopes. The sealed form has
  // 16 + 12 + 65 + 16 = 109 bytes.
  list.push_back({{"bytes", to_hex(image)},
                  {"passphrase", "image passphrase"},
                  {"salt", to_hex(salt)},
                  {"iv", to_hex(iv)},
                  {"sealed", to_hex(concat({&salt, &iv, &sealed}))}});
  return list;
}

json private_envelopes() {
  json list = json::array();
  int n = 0;
  for (const char* plaintext : {"private hello", "Grüße 🌍 in a private space", ""}) {
    // The key is used directly, with no passphrase and no PBKDF2. That is why this envelope
    // carries no salt and begins with the IV.
    const Bytes key = fixed_bytes("space key " + std::to_string(n), 32);
    const Bytes iv = fixed_bytes("space iv " + std::to_string(n), 12);
    ++n;
    const Bytes sealed = aes256gcm_seal(key, iv, utf8(plaintext));
    list.push_back({{"plaintext", plaintext},
                    {"key", to_hex(key)},
                    {"iv", to_hex(iv)},
                    {"envelope", "[PRIVATE:v1:" + base64(concat({&iv, &sealed})) + "]"}});
  }
  return list;
}

json space_names() {
  const Bytes key = fixed_bytes("space name key", 32);
  const Bytes iv = fixed_bytes("space name iv", 12);
  const Bytes sealed = aes256gcm_seal(key, iv, utf8("Team Ünicode"));
  json list = json::array();
  // Same layout as the private envelopes, IV first, but as raw bytes without marker or base64. The
  // name has 13 bytes in UTF-8, so the result has 12 + 13 + 16 = 41.
  list.push_back({{"name", "Team Ünicode"},
                  {"key", to_hex(key)},
                  {"iv", to_hex(iv)},
                  {"bytes", to_hex(concat({&iv, &sealed}))}});
  return list;
}

}  // namespace

// Lower-case digits, two per byte, high half first. from_hex() reverses it.
std::string to_hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xf]);
  }
  return out;
}

Bytes sha256(const Bytes& data) {
  Bytes out(32);
  unsigned int len = 0;
  // Besides failure, this rejects a digest length other than the 32 bytes set aside.
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != 32) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

Bytes argon2id_testnet(const Bytes& password, const Bytes& salt) {
  Bytes out(32);
  // libargon2 takes the passes first, then the memory in KiB, then the lanes. The callers' salt of
  // 8 bytes is the shortest it accepts.
  if (argon2id_hash_raw(kArgonIterations, kArgonMemoryKib, kArgonLanes, password.data(),
                        password.size(), salt.data(), salt.size(), out.data(),
                        out.size()) != ARGON2_OK) {
    throw std::runtime_error("Argon2id failed");
  }
  return out;
}

// Counts from the highest bit of the first byte: 00 1f gives 8 + 3 = 11. An all-zero hash gives
// eight times its size.
unsigned leading_zero_bits(const Bytes& hash) {
  unsigned bits = 0;
  for (uint8_t b : hash) {
    if (b == 0) {
      bits += 8;
      continue;
    }
    // Reached for a non-zero byte, so the mask meets a set bit before it runs out.
    for (uint8_t mask = 0x80; (b & mask) == 0; mask >>= 1) ++bits;
    break;
  }
  return bits;
}

namespace {

// The checksum of Bech32, a remainder kept in 30 bits and fed five bits at a time. The start value
// of 1 makes leading zero values count.
uint32_t bech32_polymod(const std::vector<uint8_t>& values) {
  static constexpr std::array<uint32_t, 5> kGen{0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                                0x2a1462b3};
  uint32_t chk = 1;
  for (uint8_t v : values) {
    const uint32_t top = chk >> 25;
    // Drops the top five bits, moves the rest up and puts v in the gap. The shift binds tighter
    // than the XOR.
    chk = (chk & 0x1ffffff) << 5 ^ v;
    for (std::size_t i = 0; i < 5; ++i) {
      if ((top >> i) & 1) chk ^= kGen[i];
    }
  }
  return chk;
}

}  // namespace

std::string bech32m_encode_5bit(std::string_view hrp, const std::vector<uint8_t>& groups) {
  static constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
  // XORing this constant into the remainder is what sets Bech32m apart from Bech32; the rest of
  // the checksum is the same.
  constexpr uint32_t kBech32mConst = 0x2bc830a3;
  std::vector<uint8_t> values;
  // The checksum covers the prefix as the upper bits of each character, a zero, then the lower
  // five bits. The prefix isn't lower-cased here, so callers have to pass it that way.
  for (char c : hrp) values.push_back(static_cast<uint8_t>(static_cast<unsigned char>(c) >> 5));
  values.push_back(0);
  for (char c : hrp) values.push_back(static_cast<uint8_t>(c & 31));
  values.insert(values.end(), groups.begin(), groups.end());
  // Holds the place of the six checksum characters while the remainder is computed.
  values.insert(values.end(), 6, 0);
  const uint32_t mod = bech32_polymod(values) ^ kBech32mConst;
  std::string out(hrp);
  out.push_back('1');
  // Each group must be below 32, or the index runs past the character table.
  for (uint8_t g : groups) out.push_back(kCharset[g]);
  // Highest five bits first: the shifts go 25, 20, 15, 10, 5, 0.
  for (int i = 0; i < 6; ++i) out.push_back(kCharset[(mod >> (5 * (5 - i))) & 31]);
  return out;
}

std::string bech32m_encode(std::string_view hrp, const Bytes& data) {
  std::vector<uint8_t> groups;
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t b : data) {
    // Old bits are left in acc and drop out at the top. At most 12 bits are pending, and the mask
    // below picks five of them.
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      groups.push_back(static_cast<uint8_t>((acc >> bits) & 31));
    }
  }
  // Fills the last group with zero bits on the right. 16 bytes give 25 full groups and 3 bits
  // over, so two zeros complete group 26; a single byte ff gives 31 and 28.
  if (bits > 0) groups.push_back(static_cast<uint8_t>((acc << (5 - bits)) & 31));
  return bech32m_encode_5bit(hrp, groups);
}

// Runs all groups and returns them in the order of the assignments, which the JSON type keeps.
// Much of the time goes into the Argon2id searches and the PBKDF2 rounds.
json compute_all() {
  json out;
  out["about"] =
      "Computed by frontend_vectors_write with OpenSSL and libargon2; frontend_vectors_test "
      "recomputes every entry. Bytes are lower-case hex.";
  out["action_challenges"] = action_challenges();
  out["action_solutions"] = action_solutions();
  out["content_ids"] = content_ids();
  out["space_ids"] = space_ids();
  out["profile_ids"] = profile_ids();
  // Computed before records(), which reads from it, and moved into the result only after that.
  // Moving it first would leave records() with an empty value.
  json claims = claim_pow();
  out["records"] = records(claims);
  out["claim_pow"] = std::move(claims);
  out["passphrase_envelopes"] = passphrase_envelopes();
  out["encrypted_posts"] = encrypted_posts();
  out["encrypted_media"] = encrypted_media();
  out["private_envelopes"] = private_envelopes();
  out["space_names"] = space_names();
  out["invite_tokens"] = invite_tokens();
  return out;
}

}  // namespace korvalent::vectors
