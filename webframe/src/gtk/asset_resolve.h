// Which asset answers a request of the app scheme. No GTK here, so the
// rules can be tested on their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace webframe::gtk {

// The percent-decoded path of a "korvalent-app://localhost/..." URI, query
// and fragment dropped. Nothing when the URI is not of that origin or its
// path is not decodable (a bad escape or an encoded NUL).
std::optional<std::string> asset_path_from_uri(std::string_view uri);

// The file path that a "<scheme>://localhost/<percent-encoded path>" URI
// names: the URI's path without its first "/", decoded, so that an encoded
// absolute path ("%2Fhome%2F...") comes back as "/home/...". Nothing when the
// URI is of another scheme or host, names no path, or does not decode.
std::optional<std::string> file_path_from_uri(std::string_view scheme, std::string_view uri);

// The table key that answers `path`: the path itself ("/" is
// "/index.html"); else, when `spa_fallback` is on and the last segment has
// no ".", the nearest "<folder>/index.html" of the path's folders below the
// root. Nothing means 404.
std::optional<std::string> resolve_asset_key(std::string_view path, bool spa_fallback,
                                             const std::function<bool(std::string_view)>& exists);

}  // namespace webframe::gtk
