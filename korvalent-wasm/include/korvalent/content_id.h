// Content ids: "sha256:" followed by the 64 lower-case hex digits of the
// SHA-256 of the content.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

inline constexpr size_t kContentIdLength = 7 + 64;

// Writes the id and a NUL.
void content_id(const uint8_t* data, size_t len, char out[kContentIdLength + 1]);

}  // namespace korvalent
