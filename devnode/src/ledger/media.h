// Media objects (images, possibly encrypted by their sender) addressed by
// the SHA-256 of their bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"

namespace devnode::ledger {

struct Media {
  std::array<uint8_t, 32> hash{};
  std::string media_type;
  std::vector<uint8_t> data;
};

// Storing the same bytes again keeps the first object.
void put_media(Db& db, const Media& media, int64_t now_seconds);
std::optional<Media> find_media(Db& db, const std::array<uint8_t, 32>& hash);

}  // namespace devnode::ledger
