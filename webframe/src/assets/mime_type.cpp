/*
 * Picks the content type of an asset from the extension in its key, with application/octet-stream
 * for whatever the table does not list.
 */
#include <array>
#include <utility>

#include "webframe/assets.h"

namespace webframe {
namespace {

// Only a is folded to lower case, and only its ASCII letters, so b must already be lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Extensions are written in lower case and without the dot. The size must match the rows: a spare
// one would be an empty pair, which matches a key such as "/trailing.".
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml; charset=utf-8"},
    {"webmanifest", "application/manifest+json; charset=utf-8"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view key) {
  const size_t slash = key.rfind('/');
  // Cutting off the folders first keeps a dot in a folder name from counting: "/dir.js/file"
  // leaves "file", which has no extension.
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& [e, type] : kTypes) {
      if (iequals(ext, e)) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace webframe
