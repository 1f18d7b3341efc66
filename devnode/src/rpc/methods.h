// The method table: each method's access class and body. Method bodies are
// plain functions of the node context, the caller and the params object.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "node_context.h"
#include "rpc/auth.h"
#include "rpc/json_rpc.h"

namespace devnode::rpc {

enum class Access {
  kPublic,        // answered without credentials
  kNodeIdentity,  // acts as the node's identity: cookie, or signed by the node key
  kUserPrivate,   // per-user data: the caller must be that user
  kAction,        // carries its own action signature; any transport auth
};

struct Outcome {
  std::optional<OrderedJson> result;
  std::optional<RpcError> error;
  static Outcome ok(OrderedJson value) { return {std::move(value), std::nullopt}; }
  static Outcome fail(int code, std::string message) {
    return {std::nullopt, RpcError{code, std::move(message)}};
  }
};

struct CallContext {
  NodeContext& node;
  const Caller& caller;
  bool caller_is_node() const {
    return caller.cookie || (caller.signer && *caller.signer == node.key.public_key());
  }
};

struct MethodSpec {
  Access access = Access::kPublic;
  // Refuse a second use of the same request signature (methods that change
  // state or act as the node). Reads may repeat: clients poll.
  bool refuse_replay = false;
  std::function<Outcome(const CallContext&, const Json& params)> run;
};

using MethodTable = std::map<std::string, MethodSpec, std::less<>>;

void register_node_methods(MethodTable& table);
void register_identity_methods(MethodTable& table);
void register_regtest_methods(MethodTable& table);

}  // namespace devnode::rpc
