/*
 * Keeps the chain tip in one row, which append_block moves on by one height per call, and records
 * signatures so that a repeat is noticed.
 */
#include "ledger/chain.h"

namespace devnode::ledger {

ChainTip chain_tip(Db& db) {
  auto q = db.query("SELECT height, last_block_time FROM chain WHERE id = 1;");
  ChainTip tip;
  if (q.step()) {
    tip.height = q.i64(0);
    tip.last_block_time = q.opt_i64(1);
  }
  return tip;
}

ChainTip append_block(Db& db, int64_t now_seconds) {
  db.query("UPDATE chain SET height = height + 1, last_block_time = ?1 WHERE id = 1;")
      .bind(1, now_seconds)
      .run();
  return chain_tip(db);
}

bool remember_signature(Db& db, const Signature& signature, int64_t now_seconds) {
  db.query(
        "INSERT INTO seen_signatures (signature, accepted_at) VALUES (?1, ?2) "
        "ON CONFLICT (signature) DO NOTHING;")
      .bind(1, signature)
      .bind(2, now_seconds)
      .run();
  // A known signature inserts no row, so the change count is 0 and the result false.
  return db.changes() == 1;
}

}  // namespace devnode::ledger
