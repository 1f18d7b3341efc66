// The texts of the core's input errors, shared by every caller so that the
// native library and the WebAssembly module word them alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "korvalent/text_buffer.h"

namespace korvalent {

inline constexpr char kInvalidAddress[] = "Invalid address: ";
inline constexpr char kInvalidPublicKey[] = "Invalid public key: ";

// "Invalid public key: <what> must be 32 bytes, got <got>", for what = "Seed"
// or "Public key".
inline void key_length_error(TextBuffer* out, const char* what, size_t got) {
  out->clear();
  out->append(kInvalidPublicKey);
  out->append(what);
  out->append(" must be 32 bytes, got ");
  out->append_u64(got);
}

// "Difficulty <value> out of range [<min>, <max>]"
inline void difficulty_range_error(TextBuffer* out, uint64_t value, uint64_t min, uint64_t max) {
  out->clear();
  out->append("Difficulty ");
  out->append_u64(value);
  out->append(" out of range [");
  out->append_u64(min);
  out->append(", ");
  out->append_u64(max);
  out->append("]");
}

// "PoW failed after <attempts> attempts at difficulty <difficulty>"
inline void mining_limit_error(TextBuffer* out, uint64_t attempts, uint64_t difficulty) {
  out->clear();
  out->append("PoW failed after ");
  out->append_u64(attempts);
  out->append(" attempts at difficulty ");
  out->append_u64(difficulty);
}

}  // namespace korvalent
