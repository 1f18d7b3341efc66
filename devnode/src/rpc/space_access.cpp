/*
 * Decides access to a space from the class in the first byte of its id and, for closed classes,
 * from a member lookup in the ledger. The read checks let open spaces pass without a lookup and
 * send closed ones to is_space_member. A caller who is no member gets the answer for an unknown
 * space.
 */
#include "rpc/space_access.h"

#include "ledger/dm.h"
#include "ledger/private_spaces.h"
#include "rpc/action_gates.h"
#include "rpc/content_ids.h"
#include "rpc/params.h"
#include "verify/space_ids.h"

namespace devnode::rpc {
namespace {

// A closed space answers whoever is not its member as an id it does not
// know: a refusal of its own would tell that the space exists.
std::optional<RpcError> check_member(Db& db, const SpaceId& space, const PublicKey& who) {
  if (!is_space_member(db, space, who)) return space_not_found();
  return std::nullopt;
}

}  // namespace

bool is_members_only(const SpaceId& space) {
  const auto cls = static_cast<SpaceClass>(space[0]);
  return cls == SpaceClass::kPrivate || cls == SpaceClass::kDm;
}

bool is_space_member(Db& db, const SpaceId& space, const PublicKey& who) {
  switch (static_cast<SpaceClass>(space[0])) {
    case SpaceClass::kPrivate:
      return ledger::find_member(db, space, who).has_value();
    case SpaceClass::kDm:
      return ledger::is_dm_member(db, space, who);
    default:
      // Other classes have no members here, so a check that should let open spaces pass must test
      // is_members_only first, as may_see_item and check_member_read do.
      return false;
  }
}

bool may_see_item(Db& db, const SpaceId& space, const std::optional<PublicKey>& who) {
  if (!is_members_only(space)) return true;
  return who && is_space_member(db, space, *who);
}

ledger::HideView hide_view(const CallContext& c) {
  return {c.node.key.public_key(), c.caller_identity()};
}

std::optional<RpcError> check_member_read(Db& db, const CallContext& c, const SpaceId& space) {
  if (!is_members_only(space)) return std::nullopt;
  const auto caller = c.caller_identity();
  // Tested before any lookup: this refusal depends on the class of the id alone and does not tell
  // whether the space exists.
  if (!caller) {
    return RpcError{kAuthRequired,
                    "Authentication required: a private or direct-message space is read by its "
                    "members only"};
  }
  return check_member(db, space, *caller);
}

// The author comes as a key, so there is no case without credentials as there is for reads.
std::optional<RpcError> check_member_write(Db& db, const SpaceId& space, const PublicKey& author) {
  return check_member(db, space, author);
}

}  // namespace devnode::rpc
