/*
 * Establishes who sent a request from its headers. Authenticator checks the cookie first and the
 * request signature second, and gathers what was proven in a Caller. A signature that verifies may
 * then be handed to ReplayGuard, which remembers it until its time window closes, either in memory
 * under a mutex or in the store.
 */
#include "rpc/auth.h"

#include <sodium.h>

#include <algorithm>

#include "encoding.h"
#include "korvalent/sha256.h"

namespace devnode::rpc {
namespace {

// Covers ASCII letters only, so the result does not depend on the locale: 'B' (66) becomes 'b'
// (98).
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

ReplayGuard::Outcome ReplayGuard::remember(const Signature& signature, int64_t expires_at,
                                           int64_t now) {
  if (store_) return remember_in_store(signature, expires_at, now);
  std::lock_guard lock(mutex_);
  // The comparison is strict because a signature is still accepted in the second it expires. One
  // stamped 1000 has expiry 1300, is valid at 1300 and may be dropped from 1301. seen_ and
  // by_expiry_ hold the same entries and must be changed together.
  while (!by_expiry_.empty() && by_expiry_.begin()->first < now) {
    seen_.erase(by_expiry_.begin()->second);
    by_expiry_.erase(by_expiry_.begin());
  }
  // Looked up before the capacity test, so a repeat is reported as a replay even when the guard is
  // full.
  if (seen_.count(signature) != 0) return Outcome::kReplayed;
  if (seen_.size() >= capacity_) return Outcome::kFull;
  seen_.emplace(signature, expires_at);
  by_expiry_.emplace(expires_at, signature);
  return Outcome::kFresh;
}

ReplayGuard::Outcome ReplayGuard::remember_in_store(const Signature& signature, int64_t expires_at,
                                                    int64_t now) {
  // Anything but kFresh is not committed, so a kFull result also takes back the row just inserted.
  return store_->write(
      [&](Db& db) {
        db.query("DELETE FROM request_signatures WHERE expires_at < ?1;").bind(1, now).run();
        db.query(
              "INSERT INTO request_signatures (signature, expires_at) VALUES (?1, ?2) "
              "ON CONFLICT (signature) DO NOTHING;")
            .bind(1, signature)
            .bind(2, expires_at)
            .run();
        // No changed row means the insert met an existing signature. The primary test is the
        // insert itself, so two nodes sharing the store cannot both see one signature as new.
        if (db.changes() == 0) return Outcome::kReplayed;
        // The count is bounded by the window; checked rarely, it stays cheap.
        if ((signature[0] & 0x3f) == 0) {
          auto q = db.query("SELECT count(*) FROM request_signatures;");
          if (q.step() && static_cast<size_t>(q.i64(0)) > capacity_) return Outcome::kFull;
        }
        return Outcome::kFresh;
      },
      [](Outcome o) { return o == Outcome::kFresh; });
}

// Credentials that are present must all pass: a bad cookie fails the request even beside a good
// signature. It also returns before the signature is looked at, so that signature is not used up.
std::variant<Caller, RpcError> Authenticator::authenticate(const AuthHeaders& headers,
                                                           std::string_view method,
                                                           std::string_view raw_params,
                                                           bool refuse_replay) {
  Caller caller;
  if (headers.authorization) {
    if (auto err = check_cookie(*headers.authorization)) return *err;
    caller.cookie = true;
  }
  // Any one of the three headers starts the check, so an incomplete set is refused instead of
  // passing as unsigned.
  if (headers.vx_identity || headers.vx_timestamp || headers.vx_signature) {
    auto signer = check_signature(headers, method, raw_params, refuse_replay);
    if (auto* err = std::get_if<RpcError>(&signer)) return *err;
    caller.signer = std::get<PublicKey>(signer);
  }
  return caller;
}

std::optional<RpcError> Authenticator::check_cookie(std::string_view authorization) const {
  constexpr std::string_view kScheme = "Basic ";
  if (authorization.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), authorization.begin(),
                  [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
    return RpcError{kAuthRequired, "Unsupported authorization scheme: use Basic with the cookie"};
  }
  auto decoded = base64_decode(authorization.substr(kScheme.size()));
  if (!decoded) return RpcError{kAuthRequired, "Invalid cookie: malformed Basic credential"};
  const std::string expected = "__cookie__:" + cookie_;
  // The lengths must agree first, since sodium_memcmp reads expected.size() bytes from both sides.
  // It takes the same time wherever the bytes differ, which keeps timing from revealing how much
  // of a guess was right.
  if (decoded->size() != expected.size() ||
      sodium_memcmp(decoded->data(), expected.data(), expected.size()) != 0) {
    return RpcError{kAuthRequired, "Invalid cookie"};
  }
  return std::nullopt;
}

std::variant<PublicKey, RpcError> Authenticator::check_signature(const AuthHeaders& headers,
                                                                 std::string_view method,
                                                                 std::string_view raw_params,
                                                                 bool refuse_replay) {
  if (!headers.vx_identity || !headers.vx_timestamp || !headers.vx_signature) {
    return RpcError{kAuthFailed,
                    "Invalid request signature: X-VX-Identity, X-VX-Timestamp and X-VX-Signature "
                    "must be sent together"};
  }
  auto key_bytes = from_hex_exact(*headers.vx_identity, 32);
  if (!key_bytes) {
    return RpcError{kAuthFailed, "Invalid request signature: X-VX-Identity must be 64 hex digits"};
  }
  const std::string_view ts_text = *headers.vx_timestamp;
  // At most 12 digits and no sign, so the largest value is 999999999999 and std::stoll below
  // cannot throw.
  if (ts_text.empty() || ts_text.size() > 12 ||
      !std::all_of(ts_text.begin(), ts_text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return RpcError{kAuthFailed,
                    "Invalid request signature: X-VX-Timestamp must be Unix seconds in decimal"};
  }
  auto sig_bytes = from_hex_exact(*headers.vx_signature, 64);
  if (!sig_bytes) {
    return RpcError{kAuthFailed,
                    "Invalid request signature: X-VX-Signature must be 128 hex digits"};
  }
  const int64_t ts = std::stoll(std::string(ts_text));
  const int64_t now = clock_.now_seconds();
  if (ts < now - kWindowSeconds || ts > now + kWindowSeconds) {
    return RpcError{kAuthFailed,
                    "Stale request signature: timestamp is more than 300 seconds from the node "
                    "clock"};
  }
  uint8_t digest[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(raw_params.data()), raw_params.size(), digest);
  // The text must match the client's byte for byte, so the params are hashed as received and the
  // timestamp is added as sent, leading zeros included.
  std::string text = "korvalent-rpc:";
  text += method;
  text += ':';
  text += to_hex(digest);
  text += ':';
  text += ts_text;
  PublicKey key;
  std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
  Signature sig;
  std::copy(sig_bytes->begin(), sig_bytes->end(), sig.begin());
  if (!verify_signature(key, as_bytes(text), sig)) {
    return RpcError{kAuthFailed, "Invalid request signature"};
  }
  // Reached only by signatures that verified, so forged ones cannot fill the guard. The expiry is
  // the last second at which the window test above would still accept this timestamp.
  if (refuse_replay) {
    switch (replay_.remember(sig, ts + kWindowSeconds, now)) {
      case ReplayGuard::Outcome::kFresh:
        break;
      case ReplayGuard::Outcome::kReplayed:
        return RpcError{kAuthFailed, "Replayed request: this signature was already used"};
      case ReplayGuard::Outcome::kFull:
        return RpcError{kAuthFailed, "Too many signed requests in the window; try again later"};
    }
  }
  return key;
}

}  // namespace devnode::rpc
