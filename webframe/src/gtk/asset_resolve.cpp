/*
 * Turns request URIs into asset keys or file paths, using only strings and a caller-supplied
 * existence test. A URI is first checked for scheme and host and cut down to its path, and only
 * then percent-decoded, so an encoded "?", "#" or "/" is never taken for a delimiter. The asset
 * path then goes to the key lookup, which can fall back to the index page of an enclosing folder.
 */
#include "asset_resolve.h"

#include <cctype>

#include "webframe/app.h"
#include "webframe/text.h"

namespace webframe::gtk {

namespace {

// Decodes once: "%2541" becomes "%41", not "A". A "+" stays a plus sign.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must exist: "%41" passes at i = 0 because 2 < 3, while "%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_digit_value(text[i + 1]);
    const int lo = hex_digit_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    // A NUL would cut the path short wherever it is later used as a C string.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    // Skips the two digits; the loop's own increment skips the "%".
    i += 2;
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter, as tolower is undefined for negative values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The still encoded path of a "<scheme>://localhost..." URI ("/" when it
// has none), query and fragment dropped.
std::optional<std::string_view> encoded_path(std::string_view scheme, std::string_view uri) {
  const std::string prefix = std::string(scheme) + "://";
  if (uri.size() < prefix.size() || !iequals(uri.substr(0, prefix.size()), prefix))
    return std::nullopt;
  std::string_view rest = uri.substr(prefix.size());
  // Cut before the search for the slash, so "localhost?a/b" gives the host "localhost" and the
  // path "/".
  const size_t end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  // Compares all that stands before the first slash, so "localhost:80" is refused.
  if (!iequals(host, "localhost")) return std::nullopt;
  // The view points into `uri` or at a literal, so it must not outlive the caller's URI.
  return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
}

}  // namespace

std::optional<std::string> asset_path_from_uri(std::string_view uri) {
  const auto path = encoded_path(kAppScheme, uri);
  if (!path) return std::nullopt;
  return percent_decode(*path);
}

std::optional<std::string> file_path_from_uri(std::string_view scheme, std::string_view uri) {
  const auto path = encoded_path(scheme, uri);
  // A path of "/" alone names no file.
  if (!path || path->size() < 2) return std::nullopt;
  return percent_decode(path->substr(1));
}

std::optional<std::string> resolve_asset_key(std::string_view path, bool spa_fallback,
                                             const std::function<bool(std::string_view)>& exists) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::string key = path == "/" ? std::string("/index.html") : std::string(path);
  // An exact match comes first, whatever the fallback setting, so names with a dot are found here.
  if (exists(key)) return key;
  if (!spa_fallback) return std::nullopt;

  // Looks at the last segment only: "/app/v1.2/x" may fall back, while a missing "/app/x.js" stays
  // a 404 instead of returning a page.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  if (last.find('.') != std::string_view::npos) return std::nullopt;

  // "/app/a/b" tries "/app/a/b/index.html", "/app/a/index.html",
  // "/app/index.html", never "/index.html".
  std::string_view folder = path;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // Each pass drops one segment. After "/app", rfind gives 0 and the folder becomes empty, which
  // ends the loop before the root is tried.
  while (!folder.empty()) {
    std::string candidate = std::string(folder) + "/index.html";
    if (exists(candidate)) return candidate;
    folder = folder.substr(0, folder.rfind('/'));
  }
  return std::nullopt;
}

}  // namespace webframe::gtk
