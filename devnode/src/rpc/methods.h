// The method table: each method's access class and body. Method bodies are
// plain functions of the node context, the caller and the params object.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "node_context.h"
#include "rpc/auth.h"
#include "rpc/json_rpc.h"

namespace devnode::rpc {

enum class Access {
  kPublic,         // answered without credentials
  kNodeIdentity,   // acts as the node's identity: cookie, or signed by the node key
  kUserPrivate,    // per-user data: the caller must be that user
  kAction,         // carries its own action signature; any transport auth
  kAuthenticated,  // the cookie or a request signed by any key
};

struct Outcome {
  std::optional<OrderedJson> result;
  std::optional<RpcError> error;
  static Outcome ok(OrderedJson value) { return {std::move(value), std::nullopt}; }
  static Outcome fail(int code, std::string message) {
    return {std::nullopt, RpcError{code, std::move(message)}};
  }
  static Outcome fail(RpcError error) { return {std::nullopt, std::move(error)}; }
};

struct CallContext {
  NodeContext& node;
  const Caller& caller;
  bool caller_is_node() const {
    return caller.cookie || (caller.signer && *caller.signer == node.key.public_key());
  }
  // The identity the request speaks for: the request signer, else the node
  // identity under the cookie; none without credentials.
  std::optional<PublicKey> caller_identity() const {
    if (caller.signer) return caller.signer;
    if (caller.cookie) return node.key.public_key();
    return std::nullopt;
  }
};

// One row of the method table. Rows name their fields:
//   add_method(table, "submit_post",
//              {.access = Access::kAction, .run = submit_post, .refuse_replay = true,
//               .heavy = true});
struct MethodSpec {
  Access access = Access::kPublic;
  std::function<Outcome(const CallContext&, const Json& params)> run;
  // Refuse a second use of the same request signature (methods that change
  // state or act as the node). Reads may repeat: clients poll.
  bool refuse_replay = false;
  // Runs on the work pool, off the I/O threads (proof-of-work checks).
  bool heavy = false;
  // kUserPrivate: the params member naming the user the call is about.
  const char* user_param = nullptr;
};

using MethodTable = std::map<std::string, MethodSpec, std::less<>>;

// Adds a row. A name added twice, a row without a body, or a per-user row
// that names no user member is a programming error: it throws at start-up.
void add_method(MethodTable& table, std::string_view name, MethodSpec spec);

void register_node_methods(MethodTable& table);
void register_identity_methods(MethodTable& table);
void register_regtest_methods(MethodTable& table);
void register_space_methods(MethodTable& table);
void register_content_methods(MethodTable& table);
void register_reaction_methods(MethodTable& table);
void register_profile_methods(MethodTable& table);
void register_search_methods(MethodTable& table);
void register_sponsorship_methods(MethodTable& table);
void register_dm_methods(MethodTable& table);
void register_dm_reply_methods(MethodTable& table);
void register_private_content_methods(MethodTable& table);
void register_regtest_private_content_methods(MethodTable& table);
void register_private_space_methods(MethodTable& table);
void register_follow_methods(MethodTable& table);
void register_dm_conversation_methods(MethodTable& table);
void register_invite_code_methods(MethodTable& table);
void register_community_methods(MethodTable& table);

}  // namespace devnode::rpc
