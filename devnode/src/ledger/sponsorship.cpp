/*
 * Keeps offers, claims, spent puzzle outputs and sponsorships in SQL tables, and works out from
 * the sponsorships and the settings whether a key is sponsored. The usual path runs from
 * insert_offer through put_claim and decide_claim to record_sponsorship; these are separate calls,
 * and none of them triggers the next. An offer's approved and pending numbers are counted from the
 * claims at each read, so a changed claim shows in the next lookup. Times come from the caller, in
 * seconds.
 */
#include "ledger/sponsorship.h"

#include <algorithm>

namespace devnode::ledger {
namespace {

// read_offer depends on this order. The two subqueries fill approved and pending: with 5 slots, 2
// approved claims and 1 pending, slots_remaining gives 2. Rejected claims are not counted and so
// free their slot.
constexpr const char* kOfferColumns =
    "o.id, o.sponsor, o.offer_type, o.slots_total, o.min_pow_difficulty, o.application_required, "
    "o.auto_approve, o.created_at, o.expires_at, o.cancelled_at, "
    "(SELECT count(*) FROM claims c WHERE c.offer_id = o.id AND c.status = 'approved'), "
    "(SELECT count(*) FROM claims c WHERE c.offer_id = o.id AND c.status = 'pending')";

Offer read_offer(const Query& q) {
  Offer o;
  o.id = q.fixed<16>(0);
  o.sponsor = q.fixed<32>(1);
  o.type = static_cast<OfferType>(q.i64(2));
  o.slots_total = q.i64(3);
  o.min_pow_difficulty = q.i64(4);
  o.application_required = q.i64(5) != 0;
  o.auto_approve = q.i64(6) != 0;
  o.created_at = q.i64(7);
  o.expires_at = q.i64(8);
  o.cancelled_at = q.opt_i64(9);
  o.approved = q.i64(10);
  o.pending = q.i64(11);
  return o;
}

const char* status_text(ClaimStatus s) {
  switch (s) {
    case ClaimStatus::kPending:
      return "pending";
    case ClaimStatus::kApproved:
      return "approved";
    case ClaimStatus::kRejected:
      return "rejected";
  }
  return "pending";
}

// The inverse of status_text; text other than the two decided states reads as pending. The SQL
// below spells the same words out, so they must change together.
ClaimStatus parse_status(const std::string& s) {
  if (s == "approved") return ClaimStatus::kApproved;
  if (s == "rejected") return ClaimStatus::kRejected;
  return ClaimStatus::kPending;
}

Claim read_claim(const Query& q) {
  Claim c;
  c.offer_id = q.fixed<16>(0);
  c.claimant = q.fixed<32>(1);
  c.claimed_at = q.i64(2);
  c.application_text = q.opt_text(3);
  c.status = parse_status(q.text(4));
  return c;
}

}  // namespace

// The order decides: a genesis key returns at once with depth 0 and no sponsor, whatever the table
// holds, then a stored sponsorship counts, and auto_sponsor is only the fallback.
SponsorshipState sponsorship_state(Db& db, const NodeSettings& settings, const PublicKey& key,
                                   int64_t now_seconds) {
  SponsorshipState s;
  if (std::find(settings.genesis.begin(), settings.genesis.end(), key) != settings.genesis.end()) {
    s.sponsored = true;
    s.genesis = true;
    return s;
  }
  auto q = db.query(
      "SELECT sponsor, depth, probationary, created_at FROM sponsorships WHERE sponsored = ?1;");
  q.bind(1, key);
  if (q.step()) {
    s.sponsored = true;
    s.sponsor = q.fixed<32>(0);
    s.depth = q.i64(1);
    s.created_at = q.i64(3);
    // The stored flag stays set; probation ends by the clock alone. The period is 15552000
    // seconds, so a sponsorship created at 1000 is probationary up to 15552999 and no longer at
    // 15553000.
    s.probationary = q.i64(2) != 0 && now_seconds < *s.created_at + kProbationSeconds;
    return s;
  }
  // Such a key has no sponsor and no created_at, so both optionals stay empty even though
  // sponsored is true.
  if (settings.auto_sponsor) {
    s.sponsored = true;
    s.depth = 1;
  }
  return s;
}

bool insert_offer(Db& db, const Offer& o) {
  db.query(
        "INSERT INTO offers (id, sponsor, offer_type, slots_total, min_pow_difficulty, "
        "application_required, auto_approve, created_at, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (id) DO NOTHING;")
      .bind(1, o.id)
      .bind(2, o.sponsor)
      .bind(3, static_cast<int64_t>(o.type))
      .bind(4, o.slots_total)
      .bind(5, o.min_pow_difficulty)
      .bind(6, int64_t{o.application_required})
      .bind(7, int64_t{o.auto_approve})
      .bind(8, o.created_at)
      .bind(9, o.expires_at)
      .run();
  return db.changes() == 1;
}

std::optional<Offer> find_offer(Db& db, const OfferId& id) {
  auto q = db.query(std::string("SELECT ") + kOfferColumns + " FROM offers o WHERE o.id = ?1;");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_offer(q);
}

// An offer whose expires_at equals now_seconds is already left out. Since total is written without
// a check, it must not be null; it counts all matches, regardless of limit and offset.
std::vector<Offer> open_offers(Db& db, int64_t now_seconds, std::optional<OfferType> type,
                               int64_t limit, int64_t offset, int64_t* total) {
  // The type keeps the number ?4 in both queries, so the same text serves the count, which has no
  // ?2 or ?3. It may be bound only when the type is given.
  const std::string where = std::string(" WHERE o.cancelled_at IS NULL AND o.expires_at > ?1") +
                            (type ? " AND o.offer_type = ?4" : "");
  std::vector<Offer> out;
  {
    auto q = db.query(std::string("SELECT ") + kOfferColumns + " FROM offers o" + where +
                      " ORDER BY o.created_at DESC, o.id LIMIT ?2 OFFSET ?3;");
    q.bind(1, now_seconds).bind(2, limit).bind(3, offset);
    if (type) q.bind(4, static_cast<int64_t>(*type));
    while (q.step()) out.push_back(read_offer(q));
  }
  auto count = db.query("SELECT count(*) FROM offers o" + where + ";");
  count.bind(1, now_seconds);
  if (type) count.bind(4, static_cast<int64_t>(*type));
  *total = count.step() ? count.i64(0) : 0;
  return out;
}

// Unlike open_offers, this keeps expired offers in the result.
std::vector<Offer> offers_of(Db& db, const PublicKey& sponsor) {
  std::vector<Offer> out;
  auto q = db.query(std::string("SELECT ") + kOfferColumns +
                    " FROM offers o WHERE o.sponsor = ?1 AND o.cancelled_at IS NULL "
                    "ORDER BY o.created_at DESC, o.id;");
  q.bind(1, sponsor);
  while (q.step()) out.push_back(read_offer(q));
  return out;
}

// Cancelling again keeps the first cancelled_at. Approved and rejected claims stay in the table.
void cancel_offer(Db& db, const OfferId& id, int64_t now_seconds) {
  db.query("UPDATE offers SET cancelled_at = ?2 WHERE id = ?1 AND cancelled_at IS NULL;")
      .bind(1, id)
      .bind(2, now_seconds)
      .run();
  db.query("DELETE FROM claims WHERE offer_id = ?1 AND status = 'pending';").bind(1, id).run();
}

std::optional<Claim> find_claim(Db& db, const OfferId& offer, const PublicKey& claimant) {
  auto q = db.query(
      "SELECT offer_id, claimant, claimed_at, application_text, status FROM claims "
      "WHERE offer_id = ?1 AND claimant = ?2;");
  q.bind(1, offer).bind(2, claimant);
  if (!q.step()) return std::nullopt;
  return read_claim(q);
}

// The insert is itself the test, so no separate lookup is needed: the first call for an output
// adds a row and returns true, a repeat adds none.
bool spend_claim_puzzle(Db& db, const std::array<uint8_t, 32>& output, int64_t now_seconds) {
  db.query(
        "INSERT INTO spent_claim_puzzles (output, spent_at) VALUES (?1, ?2) "
        "ON CONFLICT (output) DO NOTHING;")
      .bind(1, output)
      .bind(2, now_seconds)
      .run();
  return db.changes() == 1;
}

// There is one row per offer and claimant. The conflict branch replaces a claim of any status, so
// the caller must check the old one first; decided_at is cleared because the new claim has not
// been decided.
void put_claim(Db& db, const Claim& c) {
  db.query(
        "INSERT INTO claims (offer_id, claimant, claimed_at, application_text, status) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (offer_id, claimant) DO UPDATE SET "
        "claimed_at = excluded.claimed_at, application_text = excluded.application_text, "
        "status = excluded.status, decided_at = NULL;")
      .bind(1, c.offer_id)
      .bind(2, c.claimant)
      .bind(3, c.claimed_at)
      .bind(4, c.application_text)
      .bind(5, status_text(c.status))
      .run();
}

// Oldest claims come first, with the claimant's key settling equal times.
std::vector<Claim> pending_claims(Db& db, const OfferId& offer) {
  std::vector<Claim> out;
  auto q = db.query(
      "SELECT offer_id, claimant, claimed_at, application_text, status FROM claims "
      "WHERE offer_id = ?1 AND status = 'pending' ORDER BY claimed_at, claimant;");
  q.bind(1, offer);
  while (q.step()) out.push_back(read_claim(q));
  return out;
}

std::optional<Claim> pending_claim_of(Db& db, const PublicKey& claimant) {
  auto q = db.query(
      "SELECT offer_id, claimant, claimed_at, application_text, status FROM claims "
      "WHERE claimant = ?1 AND status = 'pending' ORDER BY claimed_at DESC LIMIT 1;");
  q.bind(1, claimant);
  if (!q.step()) return std::nullopt;
  return read_claim(q);
}

// The old status is not looked at, and without a matching claim nothing changes.
void decide_claim(Db& db, const OfferId& offer, const PublicKey& claimant, ClaimStatus status,
                  int64_t now_seconds) {
  db.query("UPDATE claims SET status = ?3, decided_at = ?4 WHERE offer_id = ?1 AND claimant = ?2;")
      .bind(1, offer)
      .bind(2, claimant)
      .bind(3, status_text(status))
      .bind(4, now_seconds)
      .run();
}

void record_sponsorship(Db& db, const NodeSettings& settings, const PublicKey& key,
                        const Offer& offer, int64_t now_seconds) {
  // Depth is one more than the sponsor's: a genesis sponsor has 0, so its key gets 1, and a key
  // sponsored by that one gets 2. It is stored once and not recomputed later.
  const auto sponsor = sponsorship_state(db, settings, offer.sponsor, now_seconds);
  // A key has one sponsorship at most; on conflict the earlier one stays, with its sponsor and
  // start time.
  db.query(
        "INSERT INTO sponsorships (sponsored, sponsor, offer_id, depth, probationary, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (sponsored) DO NOTHING;")
      .bind(1, key)
      .bind(2, offer.sponsor)
      .bind(3, offer.id)
      .bind(4, sponsor.depth + 1)
      .bind(5, int64_t{offer.type == OfferType::kProbationary})
      .bind(6, now_seconds)
      .run();
}

}  // namespace devnode::ledger
