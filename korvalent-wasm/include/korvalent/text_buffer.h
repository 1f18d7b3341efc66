// A fixed-capacity text for the core's error messages, so that the same
// sources need no allocator natively or in WebAssembly. Longer texts are cut.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace korvalent {

struct TextBuffer {
  static constexpr size_t kCapacity = 255;
  char data[kCapacity + 1] = {};
  size_t len = 0;

  void clear() {
    len = 0;
    data[0] = '\0';
  }
  void append(const char* s, size_t n) {
    for (size_t i = 0; i < n && len < kCapacity; ++i) data[len++] = s[i];
    data[len] = '\0';
  }
  void append(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    append(s, n);
  }
  void append_u64(uint64_t v) {
    char digits[20];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) append(&digits[--n], 1);
  }
};

}  // namespace korvalent
