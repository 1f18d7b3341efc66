/*
 * Compresses bytes into one Brotli stream with a single call, using a buffer sized for the worst
 * case.
 */
#include <brotli/encode.h>

#include "pack.h"

namespace asset_pack {

Result<std::string> brotli_compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // The bound is 0 when it would overflow size_t.
  if (out.empty()) return webframe::make_error("file too large for Brotli");
  size_t out_size = out.size();
  if (!BrotliEncoderCompress(quality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return webframe::make_error("Brotli compression failed");
  }
  // The encoder replaced the capacity in out_size with the length written.
  out.resize(out_size);
  return out;
}

}  // namespace asset_pack
