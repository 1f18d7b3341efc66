// Text measures and trimming as the clients' inputs see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace devnode {

// Length in UTF-16 code units, as the clients' text fields count it.
size_t utf16_length(std::string_view utf8);

// Without leading and trailing ASCII white space.
std::string trim(std::string_view s);

// At most `max_units` UTF-16 units of `utf8`, cut on a character boundary.
std::string utf8_prefix(std::string_view utf8, size_t max_units);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const uint8_t> bytes);

// Whether a name holds a character that is no part of a name shown to
// people: a C0 or C1 control (tab and line feed among them), DEL, a line or
// paragraph separator, or a text-direction mark, embedding, override or
// isolate (U+202E makes "gpj.exe" read "exe.jpg"). `utf8` is valid UTF-8.
bool has_control_characters(std::string_view utf8);

// Whether `utf8` (valid UTF-8) holds a character that shows: anything but
// white space, zero-width and other format characters (U+200B, U+2060,
// U+FEFF), fillers that render as nothing (U+115F, U+3164), variation
// selectors and tags. A name of those alone reads as blank.
bool has_visible_character(std::string_view utf8);

}  // namespace devnode
