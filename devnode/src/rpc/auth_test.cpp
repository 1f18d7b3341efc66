/*
 * Exercises the request authenticator and its replay guard with credentials built on the spot. The
 * fixture signs requests with a fresh key pair and passes them to one Authenticator, and the tests
 * read the result as a number: 0 for an accepted caller, otherwise the error code. Timestamps are
 * taken from the clock the authenticator was given, so a signature is aged by shifting its time,
 * not by waiting. The guard is also tested alone, with small made-up times.
 */
#include "rpc/auth.h"

#include <gtest/gtest.h>

#include "encoding.h"
#include "korvalent/sha256.h"

namespace devnode::rpc {
namespace {

struct Signed {
  std::string identity, timestamp, signature;
};

// The signature covers the method, the hex SHA-256 of the raw params bytes and the time, so
// changing one of them after signing must make verification fail.
Signed sign_request(const KeyPair& kp, std::string_view method, std::string_view params,
                    int64_t ts) {
  uint8_t digest[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(params.data()), params.size(), digest);
  const std::string text =
      "korvalent-rpc:" + std::string(method) + ":" + to_hex(digest) + ":" + std::to_string(ts);
  return {to_hex(kp.public_key()), std::to_string(ts), to_hex(kp.sign(as_bytes(text)))};
}

class DevnodeAuth : public ::testing::Test {
 protected:
  std::variant<Caller, RpcError> check(const Signed& s, std::string_view method,
                                       std::string_view params, bool refuse_replay = false) {
    AuthHeaders h;
    h.vx_identity = s.identity;
    h.vx_timestamp = s.timestamp;
    h.vx_signature = s.signature;
    return auth_.authenticate(h, method, params, refuse_replay);
  }
  static int code(const std::variant<Caller, RpcError>& r) {
    return std::holds_alternative<RpcError>(r) ? std::get<RpcError>(r).code : 0;
  }
  // Members are initialised in declaration order and auth_ takes clock_ in its initialiser, so
  // clock_ must stay above it.
  Clock clock_;
  Authenticator auth_{"00ff", clock_};
  KeyPair kp_ = KeyPair::generate();
};

TEST_F(DevnodeAuth, CookieCredential) {
  auto with = [&](std::string value) {
    AuthHeaders h;
    h.authorization = value;
    return auth_.authenticate(h, "m", "{}", false);
  };
  const auto good = with("Basic " + base64_encode(as_bytes(std::string("__cookie__:00ff"))));
  ASSERT_TRUE(std::holds_alternative<Caller>(good));
  EXPECT_TRUE(std::get<Caller>(good).cookie);
  EXPECT_EQ(code(with("Basic " + base64_encode(as_bytes(std::string("__cookie__:00fe"))))),
            kAuthRequired);
  EXPECT_EQ(code(with("Basic " + base64_encode(as_bytes(std::string("user:00ff"))))),
            kAuthRequired);
  EXPECT_EQ(code(with("Basic !!!")), kAuthRequired);
  EXPECT_EQ(code(with("Bearer 00ff")), kAuthRequired);
  // Sending no credential at all is accepted as a caller without the cookie mark; a wrong
  // credential is an error.
  AuthHeaders none;
  const auto anonymous = auth_.authenticate(none, "m", "{}", false);
  ASSERT_TRUE(std::holds_alternative<Caller>(anonymous));
  EXPECT_FALSE(std::get<Caller>(anonymous).cookie);
}

TEST_F(DevnodeAuth, RequestSignatureGoodStaleForgedAndPartial) {
  const std::string params = R"({"a":"\u00fc","n":[1,{"b":2}]})";
  const int64_t now = clock_.now_seconds();
  const auto good = check(sign_request(kp_, "get_info", params, now), "get_info", params);
  ASSERT_TRUE(std::holds_alternative<Caller>(good));
  EXPECT_EQ(*std::get<Caller>(good).signer, kp_.public_key());

  // Another method, other params text (even equivalent JSON) or a stale or
  // future time all fail.
  EXPECT_EQ(code(check(sign_request(kp_, "get_info", params, now), "get_peers", params)),
            kAuthFailed);
  EXPECT_EQ(code(check(sign_request(kp_, "get_info", params, now), "get_info",
                       R"({"a":"ü","n":[1,{"b":2}]})")),
            kAuthFailed);
  EXPECT_EQ(code(check(sign_request(kp_, "m", "{}", now - 301), "m", "{}")), kAuthFailed);
  EXPECT_EQ(code(check(sign_request(kp_, "m", "{}", now + 301), "m", "{}")), kAuthFailed);
  // 290 seconds old still passes while 301 above fails, so the age limit lies between the two.
  EXPECT_EQ(code(check(sign_request(kp_, "m", "{}", now - 290), "m", "{}")), 0);

  Signed partial = sign_request(kp_, "m", "{}", now);
  partial.signature.clear();
  // h gets an identity and a time but no signature. An incomplete set must fail and not fall back
  // to the anonymous caller.
  AuthHeaders h;
  h.vx_identity = partial.identity;
  h.vx_timestamp = partial.timestamp;
  EXPECT_EQ(code(auth_.authenticate(h, "m", "{}", false)), kAuthFailed);
  Signed bad_ts = sign_request(kp_, "m", "{}", now);
  bad_ts.timestamp = "-5";
  EXPECT_EQ(code(check(bad_ts, "m", "{}")), kAuthFailed);
}

TEST_F(DevnodeAuth, ReplaysAreRefusedOnlyWhereTheMethodAsks) {
  const auto s = sign_request(kp_, "set_identity_name", "{}", clock_.now_seconds());
  EXPECT_EQ(code(check(s, "set_identity_name", "{}", true)), 0);
  const auto again = check(s, "set_identity_name", "{}", true);
  ASSERT_EQ(code(again), kAuthFailed);
  EXPECT_NE(std::get<RpcError>(again).message.find("Replayed"), std::string::npos);

  // The same signed request passes twice here because check leaves refuse_replay false by default.
  const auto read = sign_request(kp_, "get_info", "{}", clock_.now_seconds());
  EXPECT_EQ(code(check(read, "get_info", "{}")), 0);
  EXPECT_EQ(code(check(read, "get_info", "{}")), 0);
}

TEST(DevnodeReplayGuard, ForgetsExpiredAndStopsWhenFull) {
  ReplayGuard guard(2);
  Signature a{}, b{}, c{};
  a[0] = 1;
  b[0] = 2;
  c[0] = 3;
  EXPECT_EQ(guard.remember(a, 100, 0), ReplayGuard::Outcome::kFresh);
  EXPECT_EQ(guard.remember(b, 200, 0), ReplayGuard::Outcome::kFresh);
  // The guard holds two signatures, both unexpired at time 0, so a third is turned away and no
  // older one is dropped for it.
  EXPECT_EQ(guard.remember(c, 300, 0), ReplayGuard::Outcome::kFull);
  EXPECT_EQ(guard.remember(a, 100, 50), ReplayGuard::Outcome::kReplayed);
  // At time 150 the entry that expired at 100 gives up its place, while the one expiring at 200
  // still holds the other.
  EXPECT_EQ(guard.remember(c, 300, 150), ReplayGuard::Outcome::kFresh);  // a expired
}

}  // namespace
}  // namespace devnode::rpc
