/*
 * Stores media objects under a hash the caller has already computed, and sums the stored sizes per
 * uploader.
 */
#include "ledger/media.h"

namespace devnode::ledger {

void put_media(Db& db, const Media& media, const PublicKey& uploader, int64_t now_seconds) {
  db.query(
        "INSERT INTO media (hash, media_type, data, size, created_at, uploader) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (hash) DO NOTHING;")
      .bind(1, media.hash)
      .bind(2, media.media_type)
      .bind_blob(3, media.data)
      .bind(4, static_cast<int64_t>(media.data.size()))
      .bind(5, now_seconds)
      .bind(6, uploader)
      .run();
}

// If A and then B store the same 100 bytes, A is counted 100 and B 0. The coalesce turns the NULL
// sum of no rows into 0.
int64_t media_bytes_of(Db& db, const PublicKey& uploader) {
  auto q = db.query("SELECT coalesce(sum(size), 0) FROM media WHERE uploader = ?1;");
  q.bind(1, uploader);
  return q.step() ? q.i64(0) : 0;
}

std::optional<Media> find_media(Db& db, const std::array<uint8_t, 32>& hash) {
  auto q = db.query("SELECT media_type, data FROM media WHERE hash = ?1;");
  q.bind(1, hash);
  if (!q.step()) return std::nullopt;
  return Media{hash, q.text(0), q.blob(1)};
}

}  // namespace devnode::ledger
