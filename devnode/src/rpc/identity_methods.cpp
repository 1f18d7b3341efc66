// The node identity: info, signing, display name, address encoding.
#include <algorithm>

#include "encoding.h"
#include "rpc/methods.h"
#include "rpc/params.h"
#include "text_util.h"

namespace devnode::rpc {
namespace {

// Compared with utf16_length(), so a character that UTF-16 writes as a surrogate pair counts as
// two: 32 such characters reach the limit.
constexpr size_t kMaxNameUnits = 64;

Outcome get_identity_info(const CallContext& c, const Json&) {
  const auto& pk = c.node.key.public_key();
  OrderedJson r;
  r["has_identity"] = true;
  r["public_key"] = to_hex(pk);
  r["address"] = encode_address(pk);
  return Outcome::ok(std::move(r));
}

// The signature covers the decoded bytes, not the hex text, so a verifier has to decode `message`
// before checking it.
Outcome sign_message(const CallContext& c, const Json& params) {
  Bytes message;
  if (auto err = read_any_hex(params, "message", &message)) return Outcome::fail(*err);
  const Signature sig = c.node.key.sign(message);
  OrderedJson r;
  r["signature"] = to_hex(sig);
  r["public_key"] = to_hex(c.node.key.public_key());
  return Outcome::ok(std::move(r));
}

// Two layers are unwrapped: a failed store read becomes an internal error, while a successful read
// without a name gives null.
Outcome get_identity_name(const CallContext& c, const Json&) {
  auto name = c.node.store.identity_name(c.node.key.public_key());
  if (!name) return Outcome::fail(kInternalError, "Internal error: " + name.error());
  OrderedJson r;
  r["identity_name"] = *name ? OrderedJson(**name) : OrderedJson(nullptr);
  return Outcome::ok(std::move(r));
}

// A missing `name` is refused, so that a forgotten parameter cannot clear the name by accident;
// clearing takes an explicit null or a text that trims to nothing.
Outcome set_identity_name(const CallContext& c, const Json& params) {
  const auto it = params.find("name");
  if (it == params.end()) {
    return Outcome::fail(kInvalidParams,
                         "Invalid params: name is required (a text, or null to clear)");
  }
  // Stays empty for null and for blank text, and the store is then handed no name.
  std::optional<std::string> name;
  if (it->is_string()) {
    std::string trimmed = trim(it->get_ref<const std::string&>());
    if (utf16_length(trimmed) > kMaxNameUnits) {
      return Outcome::fail(kInvalidParams, "Invalid params: name must be at most 64 characters");
    }
    // The emptiness test keeps "   " out of the visibility check: it trims to "" and means clear,
    // whereas a non-empty text with nothing visible in it is refused.
    if (has_control_characters(trimmed) || (!trimmed.empty() && !has_visible_character(trimmed))) {
      return Outcome::fail(invalid_params(kNoControlCharacters));
    }
    if (!trimmed.empty()) name = std::move(trimmed);
  } else if (!it->is_null()) {
    return Outcome::fail(kInvalidParams, "Invalid params: name must be a text or null");
  }
  if (auto r =
          c.node.store.set_identity_name(c.node.key.public_key(), name, c.node.clock.now_seconds());
      !r) {
    return Outcome::fail(kInternalError, "Internal error: " + r.error());
  }
  // Echoes the name as stored, after trimming: " Ann " comes back as "Ann".
  OrderedJson r;
  r["success"] = true;
  r["identity_name"] = name ? OrderedJson(*name) : OrderedJson(nullptr);
  return Outcome::ok(std::move(r));
}

Outcome encode_address_method(const CallContext&, const Json& params) {
  PublicKey key;
  if (auto err = read_hex(params, "pubkey", &key)) return Outcome::fail(*err);
  OrderedJson r;
  r["address"] = encode_address(key);
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_identity_methods(MethodTable& table) {
  add_method(table, "get_identity_info", {.run = get_identity_info});
  // Signing and renaming act as the node itself, hence the kNodeIdentity access; the lookups keep
  // the entry's defaults.
  add_method(table, "sign_message",
             {.access = Access::kNodeIdentity, .run = sign_message, .refuse_replay = true});
  add_method(table, "get_identity_name", {.run = get_identity_name});
  add_method(table, "set_identity_name",
             {.access = Access::kNodeIdentity, .run = set_identity_name, .refuse_replay = true});
  add_method(table, "encode_address", {.run = encode_address_method});
}

}  // namespace devnode::rpc
