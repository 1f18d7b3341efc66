/*
 * Direct-message requests are stored as pending rows, settled once, and then read back to decide
 * who belongs to the space they name.
 */
#include "ledger/dm.h"

namespace devnode::ledger {

void put_dm_request(Db& db, const DmRequest& r) {
  db.query(
        "INSERT INTO dm_requests (request_hash, requester, recipient, space_id, key_share, "
        "created_at, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending');")
      .bind(1, r.hash)
      .bind(2, r.requester)
      .bind(3, r.recipient)
      .bind(4, r.space_id)
      .bind(5, r.key_share)
      .bind(6, r.created_at)
      .run();
}

// The status test in the WHERE clause lets a request leave 'pending' just once; a second call
// matches no row and returns false.
bool settle_dm_request(Db& db, const PublicKey& requester, const PublicKey& recipient,
                       std::string_view status, const std::optional<std::string>& answer) {
  db.query(
        "UPDATE dm_requests SET status = ?3, accept_key_share = ?4 WHERE requester = ?1 AND "
        "recipient = ?2 AND status = 'pending';")
      .bind(1, requester)
      .bind(2, recipient)
      .bind(3, status)
      .bind(4, answer)
      .run();
  return db.changes() > 0;
}

// A pending request already counts, so both parties are members before any answer; declining ends
// that.
bool is_dm_member(Db& db, const SpaceId& space, const PublicKey& key) {
  auto q = db.query(
      "SELECT 1 FROM dm_requests WHERE space_id = ?1 AND status != 'declined' "
      "AND (requester = ?2 OR recipient = ?2) LIMIT 1;");
  q.bind(1, space).bind(2, key);
  return q.step();
}

}  // namespace devnode::ledger
