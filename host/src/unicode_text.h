// Unicode rules for caller text: the file-name rule for client names and
// screenshot labels, and full upper-casing.
#pragma once

#include <string>
#include <string_view>

namespace lanternhub {

// Keeps letters and digits of any script (the Unicode Alphabetic and Numeric
// properties), "-" and "_"; every other character becomes one "_". The result
// can never name another folder. Invalid UTF-8 bytes count as other
// characters, one "_" each.
std::string file_stem_for(std::string_view name);

// Full Unicode case mapping, independent of any locale ("ß" gives "SS").
std::string to_upper_full(std::string_view text);

}  // namespace lanternhub
