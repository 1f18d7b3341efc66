// The C interface of the WebAssembly module. Byte strings arrive as pointer
// and length in module memory; a function that can fail writes its error
// text (at most TextBuffer::kCapacity bytes and a NUL) to `error` and
// returns 0 or a null object. The page glue turns this into the module's
// JavaScript interface.
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "korvalent/address.h"
#include "korvalent/content_id.h"
#include "korvalent/decay.h"
#include "korvalent/ed25519.h"
#include "korvalent/identity_pow.h"
#include "korvalent/leading_zeros.h"
#include "korvalent/messages.h"
#include "korvalent/sha256.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
// C linkage keeps the plain function names for the page glue, and the Emscripten attribute stops
// the linker from dropping functions that no C++ code calls.
#define KV_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define KV_EXPORT extern "C"
#endif

namespace {

using namespace korvalent;

// The <= copies the NUL at index len as well, so the destination needs len + 1 bytes.
void copy_error(const TextBuffer& text, char* error) {
  for (size_t i = 0; i <= text.len; ++i) error[i] = text.data[i];
}

void copy_bytes(const uint8_t* from, size_t n, uint8_t* to) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

// The page clock (Date.now() in the browser), in milliseconds.
double clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Returns raw malloc memory with no constructor run, so the caller must fill the object before
// reading it, and it is released with free. Running out of memory aborts, which leaves a null
// object to mean a reported error.
template <class T>
T* allocate() {
  T* p = static_cast<T*>(malloc(sizeof(T)));
  if (p == nullptr) abort();
  return p;
}

// The object behind the kv_pow_ functions: the miner's result together with the wall time the
// search took.
struct PowSolution {
  IdentityPowSolution solution;
  double elapsed_ms;
};

}  // namespace

KV_EXPORT const char* kv_version() {
  return "0.1.0";
}

// --- key pairs ---

KV_EXPORT Ed25519Key* kv_keypair_random() {
  uint8_t seed[32];
  // The platform's secure random source; without one the call cannot go on.
  if (getentropy(seed, sizeof seed) != 0) abort();
  Ed25519Key* key = allocate<Ed25519Key>();
  ed25519_key_from_seed(seed, key);
  // The seed is secret. Writing through a volatile pointer keeps the compiler from removing stores
  // to a buffer that is not read again.
  for (auto& b : seed) *static_cast<volatile uint8_t*>(&b) = 0;
  return key;
}

// The length is checked first because ed25519_key_from_seed gets a bare pointer. The returned
// object belongs to the caller, who releases it with kv_keypair_free.
KV_EXPORT Ed25519Key* kv_keypair_from_seed(const uint8_t* seed, size_t len, char* error) {
  if (len != kEd25519SeedSize) {
    TextBuffer text;
    key_length_error(&text, "Seed", len);
    copy_error(text, error);
    return nullptr;
  }
  Ed25519Key* key = allocate<Ed25519Key>();
  ed25519_key_from_seed(seed, key);
  return key;
}

KV_EXPORT void kv_keypair_public_key(const Ed25519Key* key, uint8_t* out) {
  copy_bytes(key->public_key, 32, out);
}

KV_EXPORT void kv_keypair_seed(const Ed25519Key* key, uint8_t* out) {
  copy_bytes(key->seed, 32, out);
}

// The output size is not passed in; an Ed25519 signature takes 64 bytes.
KV_EXPORT void kv_keypair_sign(const Ed25519Key* key, const uint8_t* message, size_t len,
                               uint8_t* out) {
  ed25519_sign(*key, message, len, out);
}

KV_EXPORT void kv_keypair_address(const Ed25519Key* key, char* out) {
  encode_address(key->public_key, out);
}

KV_EXPORT void kv_keypair_free(Ed25519Key* key) {
  if (key == nullptr) return;
  // Wiping has to come before free, which would hand the memory back with the secret still in it.
  ed25519_wipe(key);
  free(key);
}

// --- addresses, hashes, signatures ---

KV_EXPORT int kv_encode_address(const uint8_t* key, size_t len, char* out, char* error) {
  if (len != kEd25519PublicKeySize) {
    TextBuffer text;
    key_length_error(&text, "Public key", len);
    copy_error(text, error);
    return 0;
  }
  encode_address(key, out);
  return 1;
}

KV_EXPORT int kv_decode_address(const char* text, size_t len, uint8_t* out, char* error) {
  // The message is built in a local buffer, so error is written just on failure.
  TextBuffer message;
  if (!decode_address(text, len, out, &message)) {
    copy_error(message, error);
    return 0;
  }
  return 1;
}

KV_EXPORT void kv_sha256(const uint8_t* data, size_t len, uint8_t* out) {
  sha256(data, len, out);
}

KV_EXPORT void kv_double_sha256(const uint8_t* data, size_t len, uint8_t* out) {
  double_sha256(data, len, out);
}

KV_EXPORT void kv_content_id(const uint8_t* data, size_t len, char* out) {
  content_id(data, len, out);
}

// Wrong lengths and a bad signature both give 0, with no error text to tell them apart.
KV_EXPORT int kv_verify_signature(const uint8_t* key, size_t key_len, const uint8_t* message,
                                  size_t message_len, const uint8_t* signature,
                                  size_t signature_len) {
  if (key_len != kEd25519PublicKeySize || signature_len != kEd25519SignatureSize) return 0;
  return ed25519_verify(key, message, message_len, signature) ? 1 : 0;
}

KV_EXPORT unsigned kv_leading_zeros(const uint8_t* data, size_t len) {
  return leading_zero_bits(data, len);
}

KV_EXPORT int kv_verify_pow_difficulty(const uint8_t* hash, size_t len, unsigned difficulty) {
  // The difficulty is read as an 8-bit number, as in the other proof-of-work calls here.
  return leading_zero_bits(hash, len) >= (difficulty & 0xff) ? 1 : 0;
}

// --- identity proof of work ---

KV_EXPORT PowSolution* kv_mine_identity_pow(const uint8_t* key, size_t len, unsigned difficulty,
                                            uint64_t max_attempts, uint64_t start_nonce,
                                            char* error) {
  TextBuffer text;
  if (len != kEd25519PublicKeySize) {
    key_length_error(&text, "Public key", len);
    copy_error(text, error);
    return nullptr;
  }
  const double start = clock_ms();
  // Whole seconds, rounded down: 1700000000999 ms becomes 1700000000. The value is part of the
  // hashed message and stays fixed for the search. Each call takes a new one, so a follow-up call
  // with a higher start_nonce may be searching a different message.
  const uint64_t timestamp = static_cast<uint64_t>(start / 1000.0);
  IdentityPowSolution found{};
  if (!mine_identity_pow(key, difficulty & 0xff, timestamp, max_attempts, start_nonce, &found,
                         &text)) {
    copy_error(text, error);
    return nullptr;
  }
  // Allocated after success, so the failure paths have nothing to release. The caller frees it
  // with kv_pow_free.
  PowSolution* s = allocate<PowSolution>();
  s->solution = found;
  s->elapsed_ms = clock_ms() - start;
  return s;
}

KV_EXPORT uint64_t kv_pow_nonce(const PowSolution* s) {
  return s->solution.nonce;
}
KV_EXPORT uint64_t kv_pow_attempts(const PowSolution* s) {
  return s->solution.attempts;
}
KV_EXPORT uint64_t kv_pow_timestamp(const PowSolution* s) {
  return s->solution.timestamp;
}
KV_EXPORT double kv_pow_elapsed_ms(const PowSolution* s) {
  return s->elapsed_ms;
}
// The hash rate is worked out when asked for, so a new time here changes what kv_pow_hash_rate
// returns.
KV_EXPORT void kv_pow_set_elapsed_ms(PowSolution* s, double ms) {
  s->elapsed_ms = ms;
}
KV_EXPORT void kv_pow_hash(const PowSolution* s, uint8_t* out) {
  copy_bytes(s->solution.hash, 32, out);
}
// Counted from the stored hash, so it can exceed the difficulty that was asked for.
KV_EXPORT unsigned kv_pow_leading_zeros(const PowSolution* s) {
  return leading_zero_bits(s->solution.hash, 32);
}
KV_EXPORT double kv_pow_hash_rate(const PowSolution* s) {
  // Written as a negated test so that NaN also gives 0, along with zero and negative times, which
  // a clock set back during the search can produce. Otherwise 5000 attempts in 250 ms give 20000
  // per second.
  if (!(s->elapsed_ms > 0.0)) return 0.0;
  return static_cast<double>(s->solution.attempts) / (s->elapsed_ms / 1000.0);
}
KV_EXPORT void kv_pow_free(PowSolution* s) {
  free(s);
}

// With a wrong key length hash_out stays untouched. Otherwise it may be null, and when given it
// receives the hash even if the result is 0.
KV_EXPORT int kv_verify_identity_pow(const uint8_t* key, size_t len, uint64_t timestamp,
                                     uint64_t nonce, unsigned difficulty, uint8_t* hash_out) {
  if (len != kEd25519PublicKeySize) return 0;
  return verify_identity_pow(key, timestamp, nonce, difficulty & 0xff, hash_out) ? 1 : 0;
}

KV_EXPORT double kv_estimate_mining_time(unsigned difficulty, double hashes_per_second) {
  // The mask also bounds the doubling loop in estimate_mining_time to 255 steps.
  return estimate_mining_time(difficulty & 0xff, hashes_per_second);
}

KV_EXPORT unsigned kv_default_identity_difficulty() {
  return kDefaultIdentityDifficulty;
}

KV_EXPORT double kv_default_hash_rate() {
  return kDefaultHashRate;
}

// --- content decay ---

KV_EXPORT DecayState* kv_calculate_decay(uint64_t created_at, uint64_t last_engagement,
                                         uint64_t now, uint64_t half_life_secs) {
  // The caller owns this object and releases it with kv_decay_free.
  DecayState* s = allocate<DecayState>();
  *s = calculate_decay(created_at, last_engagement, now, half_life_secs);
  return s;
}

KV_EXPORT double kv_decay_current_heat(const DecayState* s) {
  return s->current_heat;
}
// Like the other decay setters, this changes one field and recomputes nothing, so is_decayed keeps
// its value when the heat changes.
KV_EXPORT void kv_decay_set_current_heat(DecayState* s, double v) {
  s->current_heat = v;
}
KV_EXPORT int kv_decay_is_decayed(const DecayState* s) {
  return s->is_decayed ? 1 : 0;
}
// Flags cross the C interface as int; any nonzero value is stored as true.
KV_EXPORT void kv_decay_set_is_decayed(DecayState* s, int v) {
  s->is_decayed = v != 0;
}
KV_EXPORT int kv_decay_is_protected(const DecayState* s) {
  return s->is_protected ? 1 : 0;
}
KV_EXPORT void kv_decay_set_is_protected(DecayState* s, int v) {
  s->is_protected = v != 0;
}
KV_EXPORT double kv_decay_half_lives_elapsed(const DecayState* s) {
  return s->half_lives_elapsed;
}
KV_EXPORT void kv_decay_set_half_lives_elapsed(DecayState* s, double v) {
  s->half_lives_elapsed = v;
}
KV_EXPORT uint64_t kv_decay_age_seconds(const DecayState* s) {
  return s->age_seconds;
}
KV_EXPORT void kv_decay_set_age_seconds(DecayState* s, uint64_t v) {
  s->age_seconds = v;
}
KV_EXPORT uint64_t kv_decay_time_since_engagement(const DecayState* s) {
  return s->time_since_engagement;
}
KV_EXPORT void kv_decay_set_time_since_engagement(DecayState* s, uint64_t v) {
  s->time_since_engagement = v;
}
// Reuses copy_error for ordinary text, so out needs room for TextBuffer::kCapacity bytes and a
// NUL. The text reflects values changed through the setters.
KV_EXPORT void kv_decay_description(const DecayState* s, char* out) {
  TextBuffer text;
  decay_description(*s, &text);
  copy_error(text, out);
}
KV_EXPORT double kv_decay_percent(const DecayState* s) {
  return decay_percent(*s);
}
KV_EXPORT uint64_t kv_decay_time_until_decay(const DecayState* s) {
  return time_until_decay(*s);
}
// Plain free is enough, as allocate takes the memory from malloc; null is accepted.
KV_EXPORT void kv_decay_free(DecayState* s) {
  free(s);
}
// Constants are exported as functions so that the page can read the core's own values instead of
// keeping copies.
KV_EXPORT uint64_t kv_decay_floor_secs() {
  return kDecayFloorSecs;
}
KV_EXPORT uint64_t kv_half_life_secs() {
  return kHalfLifeSecs;
}
KV_EXPORT double kv_decay_threshold() {
  return kDecayThreshold;
}
