// Direct-message requests and who belongs to a direct-message space: the
// two parties of a request for it that was not declined.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

struct DmRequest {
  std::array<uint8_t, 32> hash{};
  PublicKey requester{}, recipient{};
  SpaceId space_id{};
  std::string key_share;   // hex, as sent
  int64_t created_at = 0;  // seconds
};

// Stores a pending request; the callers refuse one while another between
// the pair is pending.
void put_dm_request(Db& db, const DmRequest& request);

// Sets the pending request of `requester` to `recipient` to `status`
// ("accepted", "declined"), keeping the acceptor's key share; false when
// none is pending.
bool settle_dm_request(Db& db, const PublicKey& requester, const PublicKey& recipient,
                       std::string_view status, const std::optional<std::string>& answer);

bool is_dm_member(Db& db, const SpaceId& space, const PublicKey& key);

}  // namespace devnode::ledger
