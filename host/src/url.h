// URL parsing and serialisation after the URL Standard (WHATWG), for absolute
// URLs only (there is never a base URL here).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternhub {

// The URL's serialised form ("KORVALENT://Invite/x" gives
// "korvalent://Invite/x"), or nothing when the text is not a valid absolute
// URL.
std::optional<std::string> serialize_absolute_url(std::string_view input);

}  // namespace lanternhub
