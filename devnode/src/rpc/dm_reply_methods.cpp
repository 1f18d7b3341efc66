// The recipient's side of a direct-message request in the feed's form: the
// pending requests addressed to a user, and the signed acceptance (with the
// space key sealed back for the requester) or decline of one of them.
#include "encoding.h"
#include "ledger/dm.h"
#include "rpc/action_gates.h"
#include "rpc/dm_forms.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "rpc/records.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// Sets the pending request of `requester` to `recipient` to `status`;
// false when there is none.
// The parties and the signature of an acceptance or decline: `who` names
// the member that holds the recipient's key ("acceptor", "decliner").
struct Reply {
  PublicKey requester{}, recipient{};
  std::string requester_text, recipient_text;
  Signature sig{};
  int64_t timestamp = 0;
};

std::optional<RpcError> read_reply(const CallContext& c, const Json& p, std::string_view who,
                                   std::string_view label, Reply* out) {
  if (auto e = read_key(p, "requester", &out->requester, &out->requester_text)) return e;
  if (auto e = read_key(p, who, &out->recipient, &out->recipient_text)) return e;
  if (auto e = read_signature(p, &out->sig)) return e;
  uint64_t ts = 0;
  if (auto e = read_uint(p, "timestamp", uint64_t{1} << 40, &ts)) return e;
  out->timestamp = static_cast<int64_t>(ts);
  if (auto e = check_action_time(c.node, out->timestamp)) return e;
  const std::string text = std::string(label) + ":" + out->requester_text + ":" +
                           out->recipient_text + ":" + std::to_string(out->timestamp);
  if (!signed_text(out->recipient, text, out->sig)) {
    return invalid_signature("not a signature by " + std::string(who) + " over the " +
                             std::string(label) + " text");
  }
  return std::nullopt;
}

// Marks the pending request answered and records the signed reply.
std::optional<RpcError> settle(const CallContext& c, const Reply& reply, const char* status,
                               const std::optional<std::string>& answer = std::nullopt) {
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (!ledger::settle_dm_request(db, reply.requester, reply.recipient, status, answer)) {
          return no_pending_request();
        }
        return seal_action(db, c.node, reply.sig, &tip);
      })) {
    return e;
  }
  publish_block(c.node, tip);
  return std::nullopt;
}

Outcome accept_dm(const CallContext& c, const Json& p) {
  if (is_chat_accept(p)) return accept_dm_chat(c, p);
  Reply reply;
  if (auto e = read_reply(c, p, "acceptor", "dm_accept", &reply)) return Outcome::fail(*e);
  Bytes key_share;
  if (auto e = read_hex(p, "key_share", kKeyBoxBytes, &key_share, "a key box (144 hex digits)")) {
    return Outcome::fail(*e);
  }
  if (auto e = settle(c, reply, "accepted", to_hex(key_share))) {
    return Outcome::fail(*e);
  }
  OrderedJson r;
  r["success"] = true;
  put_space_ids(r, dm_space_id(reply.requester, reply.recipient));
  return Outcome::ok(std::move(r));
}

Outcome decline_dm(const CallContext& c, const Json& p) {
  if (is_chat_decline(p)) return decline_dm_chat(c, p);
  Reply reply;
  if (auto e = read_reply(c, p, "decliner", "dm_decline", &reply)) return Outcome::fail(*e);
  if (auto e = settle(c, reply, "declined")) return Outcome::fail(*e);
  OrderedJson r;
  r["success"] = true;
  return Outcome::ok(std::move(r));
}

// Only the recipient may list them (the access class ties user_id to the
// caller): a request names who wrote to whom.
Outcome get_pending_dm_requests(const CallContext& c, const Json& p) {
  PublicKey user{};
  if (auto e = read_user(p, "user_id", &user)) return Outcome::fail(*e);
  OrderedJson r;
  r["requests"] = OrderedJson::array();
  c.node.store.read([&](Db& db) {
    auto q = db.query(
        "SELECT request_hash, requester, key_share, created_at FROM dm_requests "
        "WHERE recipient = ?1 AND status = 'pending' ORDER BY created_at DESC, request_hash;");
    q.bind(1, user);
    while (q.step()) {
      OrderedJson e;
      e["request_hash"] = to_hex(q.fixed<32>(0));
      e["requester"] = to_hex(q.fixed<32>(1));
      e["key_share"] = q.text(2);
      e["created_at"] = q.i64(3);
      r["requests"].push_back(std::move(e));
    }
    return 0;
  });
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_dm_reply_methods(MethodTable& table) {
  add_method(table, "accept_dm",
             {.access = Access::kAction, .run = accept_dm, .refuse_replay = true});
  add_method(table, "decline_dm",
             {.access = Access::kAction, .run = decline_dm, .refuse_replay = true});
  add_method(
      table, "get_pending_dm_requests",
      {.access = Access::kUserPrivate, .run = get_pending_dm_requests, .user_param = "user_id"});
}

}  // namespace devnode::rpc
