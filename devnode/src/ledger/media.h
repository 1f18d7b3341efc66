// Media objects (images, possibly encrypted by their sender) addressed by
// the SHA-256 of their bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "verify/address.h"

namespace devnode::ledger {

struct Media {
  std::array<uint8_t, 32> hash{};
  std::string media_type;
  std::vector<uint8_t> data;
};

// Storing the same bytes again keeps the first object (and its uploader).
void put_media(Db& db, const Media& media, const PublicKey& uploader, int64_t now_seconds);
// Bytes of the objects `uploader` stored.
int64_t media_bytes_of(Db& db, const PublicKey& uploader);
std::optional<Media> find_media(Db& db, const std::array<uint8_t, 32>& hash);

}  // namespace devnode::ledger
