// Who is calling: the cookie credential (HTTP Basic "__cookie__:<cookie>")
// and/or a request signature (X-VX-Identity, X-VX-Timestamp, X-VX-Signature
// over "korvalent-rpc:" + method + ":" + hex(SHA-256(raw params)) + ":" +
// timestamp), checked against a time window, with replayed signatures refused.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "clock.h"
#include "rpc/json_rpc.h"
#include "store.h"
#include "verify/signature.h"

namespace devnode::rpc {

struct AuthHeaders {
  std::optional<std::string_view> authorization;
  std::optional<std::string_view> vx_identity;
  std::optional<std::string_view> vx_timestamp;
  std::optional<std::string_view> vx_signature;
};

struct Caller {
  bool cookie = false;
  std::optional<PublicKey> signer;
};

// Remembers signatures until their window has passed. Bounded: when full,
// new signatures are refused rather than old ones forgotten early. With a
// store the memory is kept there, so that neither a restart nor a second
// node on the same store lets a signature work again.
class ReplayGuard {
 public:
  explicit ReplayGuard(size_t capacity = 200000, Store* store = nullptr)
      : capacity_(capacity), store_(store) {}
  enum class Outcome { kFresh, kReplayed, kFull };
  Outcome remember(const Signature& signature, int64_t expires_at, int64_t now);

 private:
  Outcome remember_in_store(const Signature& signature, int64_t expires_at, int64_t now);

  std::mutex mutex_;
  size_t capacity_;
  Store* store_;
  std::map<Signature, int64_t> seen_;  // signature -> expiry
  std::multimap<int64_t, Signature> by_expiry_;
};

class Authenticator {
 public:
  static constexpr int64_t kWindowSeconds = 300;

  // Without a store, used signatures are remembered in memory only.
  Authenticator(std::string cookie, const Clock& clock, Store* store = nullptr)
      : cookie_(std::move(cookie)), clock_(clock), replay_(200000, store) {}

  // Checks whatever credentials are present. No credentials is not an
  // error here: the method's access rule decides.
  std::variant<Caller, RpcError> authenticate(const AuthHeaders& headers, std::string_view method,
                                              std::string_view raw_params, bool refuse_replay);

 private:
  std::optional<RpcError> check_cookie(std::string_view authorization) const;
  std::variant<PublicKey, RpcError> check_signature(const AuthHeaders& headers,
                                                    std::string_view method,
                                                    std::string_view raw_params,
                                                    bool refuse_replay);

  std::string cookie_;
  const Clock& clock_;
  ReplayGuard replay_;
};

}  // namespace devnode::rpc
