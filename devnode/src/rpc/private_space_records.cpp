/*
 * Builds the JSON objects that private-space calls answer with, and derives the id of a newly
 * created private space. Listing a user's spaces is the one task here that reads the store; the
 * record builders work from the structs handed to them. Optional values that are not set go out as
 * JSON null.
 */
#include "rpc/private_space_records.h"

#include "encoding.h"
#include "rpc/node_space_keys.h"
#include "verify/space_ids.h"

namespace devnode::rpc {

// Decodes and encodes again, so "AB" comes back as "ab". Text that does not decode is returned
// unchanged, with no error reported.
std::string canonical_hex(std::string_view hex) {
  const auto bytes = from_hex(hex);
  return bytes ? to_hex(*bytes) : std::string(hex);
}

OrderedJson created_space_result(const SpaceId& id) {
  OrderedJson r;
  r["success"] = true;
  r["space_id"] = to_hex(id);
  r["space_id_bech32"] = encode_space_id(id);
  return r;
}

OrderedJson my_private_spaces(const CallContext& c, const PublicKey& user) {
  const bool node = user == c.node.key.public_key();
  OrderedJson r;
  r["spaces"] = OrderedJson::array();
  c.node.store.read([&](Db& db) {
    for (const auto& e : ledger::spaces_of(db, user)) {
      OrderedJson s;
      s["space_id"] = to_hex(e.space.id);
      s["space_id_bech32"] = encode_space_id(e.space.id);
      s["encrypted_name"] =
          e.space.encrypted_name ? OrderedJson(*e.space.encrypted_name) : OrderedJson();
      // For other users the name key is left out altogether; in the node's own list it is present,
      // and null when the name could not be opened.
      if (node) {
        const auto name = open_space_name(db, c.node, e.space);
        s["name"] = name ? OrderedJson(*name) : OrderedJson();
      }
      // Sealed for every member; opened where this node holds the key.
      s["encrypted_description"] = e.space.encrypted_description
                                       ? OrderedJson(*e.space.encrypted_description)
                                       : OrderedJson();
      const auto description = open_space_description(db, c.node, e.space);
      s["description"] = description ? OrderedJson(*description) : OrderedJson();
      s["role"] = e.membership.role;
      s["joined_at"] = e.membership.joined_at;
      s["member_count"] = e.space.member_count;
      s["key_version"] = e.space.key_version;
      // The box and its inviter come from the same current_box, so they are null together.
      s["encrypted_space_key"] = e.current_box ? OrderedJson(e.current_box->box) : OrderedJson();
      s["inviter"] = e.current_box ? OrderedJson(to_hex(e.current_box->sharer)) : OrderedJson();
      r["spaces"].push_back(std::move(s));
    }
    return 0;
  });
  return r;
}

OrderedJson member_record(const ledger::Member& m) {
  OrderedJson e;
  e["member"] = to_hex(m.member);
  e["role"] = m.role;
  e["joined_at"] = m.joined_at;
  e["invited_by"] = to_hex(m.invited_by);
  return e;
}

OrderedJson invite_record(const ledger::Invite& i) {
  OrderedJson e;
  e["invite_hash"] = to_hex(i.hash);
  e["space_id"] = to_hex(i.space_id);
  e["space_id_bech32"] = encode_space_id(i.space_id);
  e["inviter"] = to_hex(i.inviter);
  e["encrypted_space_key"] = i.encrypted_space_key;
  e["key_version"] = i.key_version;
  e["created_at"] = i.created_at;
  e["expires_at"] = i.expires_at ? OrderedJson(*i.expires_at) : OrderedJson();
  e["message"] = i.message ? OrderedJson(*i.message) : OrderedJson();
  return e;
}

}  // namespace devnode::rpc

namespace devnode::rpc {

SpaceId private_space_id(const PublicKey& creator, const Signature& sig) {
  // The hash runs over hex text, not raw bytes: another prefix, separator or letter case would
  // give another id for the same creation.
  const Hash32 h = sha256_of("private:v1:" + to_hex(creator) + ":" + to_hex(sig));
  SpaceId id{};
  id[0] = static_cast<uint8_t>(SpaceClass::kPrivate);
  // Hash bytes 0 to 14 fill id bytes 1 to 15 behind the class byte; the rest of the hash is
  // dropped.
  std::copy(h.begin(), h.begin() + 15, id.begin() + 1);
  return id;
}

}  // namespace devnode::rpc
