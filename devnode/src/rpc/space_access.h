// Who may read and write the members-only spaces (private and
// direct-message ones): their members, proven by the request's credential
// for reads and by the action's author for writes.
#pragma once

#include <optional>

#include "db.h"
#include "ledger/spaces.h"
#include "rpc/methods.h"

namespace devnode::rpc {

// Private and direct-message spaces.
bool is_members_only(const SpaceId& space);
bool is_space_member(Db& db, const SpaceId& space, const PublicKey& who);
// Whether `who` may learn of an item in `space`: anyone for the open
// spaces, members only for the closed ones. Everyone else is answered as
// for an unknown id, so that an item's existence does not leak.
bool may_see_item(Db& db, const SpaceId& space, const std::optional<PublicKey>& who);

// The hides that what `c` is shown keeps to: the node identity's and the
// caller's own.
ledger::HideView hide_view(const CallContext& c);

// For a members-only space: 401 without credentials, and for a caller who
// is no member the answer an unknown id gets. Nothing for any other space.
std::optional<RpcError> check_member_read(Db& db, const CallContext& c, const SpaceId& space);
// The same for an action's author.
std::optional<RpcError> check_member_write(Db& db, const SpaceId& space, const PublicKey& author);

}  // namespace devnode::rpc
