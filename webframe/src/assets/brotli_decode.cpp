#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "webframe/assets.h"

namespace webframe {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

std::string error_text(const BrotliDecoderState* s) {
  return BrotliDecoderErrorString(BrotliDecoderGetErrorCode(s));
}

// A size from a damaged table can be absurd; that is an error, not an abort.
bool resize(std::string& out, uint64_t size) {
  if (size > out.max_size()) return false;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

Result<std::string> brotli_decode(std::span<const uint8_t> stream, uint64_t size_hint) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return make_error("out of memory for the Brotli decoder");

  // With a known size, one spare byte lets the decoder show a stream that
  // would run longer than recorded without writing past the buffer. The
  // first buffer is bounded by the stream's size, so that a damaged size
  // cannot ask for more memory than the stream really decodes to.
  const uint64_t limit = size_hint == 0 || size_hint == UINT64_MAX ? UINT64_MAX : size_hint + 1;
  std::string out;
  if (!resize(out, std::min<uint64_t>(limit, uint64_t{stream.size()} * 32 + 4096))) {
    return make_error("out of memory for the decoded stream");
  }
  const uint8_t* next_in = stream.data();
  size_t avail_in = stream.size();
  size_t total = 0;
  for (;;) {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data()) + total;
    size_t avail_out = out.size() - total;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    total = out.size() - avail_out;
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return make_error("data after the end of the Brotli stream");
        if (size_hint > 0 && total != size_hint) {
          return make_error("Brotli stream decodes to " + std::to_string(total) +
                            " bytes instead of " + std::to_string(size_hint));
        }
        out.resize(total);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        if (out.size() >= limit) {
          return make_error("Brotli stream decodes to more than " + std::to_string(size_hint) +
                            " bytes");
        }
        if (!resize(out, std::min<uint64_t>(limit, uint64_t{out.size()} * 2))) {
          return make_error("out of memory for the decoded stream");
        }
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return make_error("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return make_error("damaged Brotli stream: " + error_text(decoder.get()));
    }
  }
}

}  // namespace webframe
