// Hex helpers for the core's tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace korvalent::testing {

// Writes two lowercase digits per byte, high half first, so the byte 0x0a becomes "0a".
inline std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// A final unpaired digit is dropped: "abc" gives the single byte 0xab. std::stoi throws on a pair
// such as "zz".
inline std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace korvalent::testing
