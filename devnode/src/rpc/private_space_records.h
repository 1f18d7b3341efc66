// The records of private spaces, their members and invitations as the
// clients read them (space ids in hex beside the "sp1" form, times in
// seconds).
#pragma once

#include "ledger/private_spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/methods.h"
#include "rpc/params.h"

namespace devnode::rpc {

// Lower-case form of hex that was checked before.
std::string canonical_hex(std::string_view hex);

// {success, space_id (hex), space_id_bech32}
OrderedJson created_space_result(const SpaceId& id);
// {spaces: [RawPrivateSpace, with the caller's current key box and its
// sharer]}; the node's own spaces also carry the names it can open.
OrderedJson my_private_spaces(const CallContext& c, const PublicKey& user);
OrderedJson member_record(const ledger::Member& m);
OrderedJson invite_record(const ledger::Invite& i);

}  // namespace devnode::rpc

namespace devnode::rpc {

// A private space id as the node names it: class 4 over the creator and
// the creation's signature, so every creation has its own.
SpaceId private_space_id(const PublicKey& creator, const Signature& sig);

// Runs a checked action's body in one write with its seal; nothing is
// stored when the body or the seal refuses.
template <class F>
std::optional<RpcError> commit_action(const CallContext& c, const Signature& sig, F&& body) {
  ledger::ChainTip tip;
  if (auto e = write_checked(c.node.store, [&](Db& db) -> std::optional<RpcError> {
        if (auto s = body(db)) return s;
        return seal_action(db, c.node, sig, &tip);
      })) {
    return e;
  }
  publish_block(c.node, tip);
  return std::nullopt;
}

}  // namespace devnode::rpc
