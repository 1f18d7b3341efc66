#include <vector>

#include "webframe/assets.h"

namespace webframe {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Directive names are ASCII case-insensitive.
bool has_name(std::string_view directive, std::string_view name) {
  if (directive.size() < name.size()) return false;
  if (directive.size() > name.size() && !is_space(directive[name.size()])) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = directive[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

std::string policy_with_script_hashes(std::string_view csp,
                                      std::span<const std::string_view> hashes) {
  if (hashes.empty()) return std::string(csp);

  std::vector<std::string> directives;
  for (size_t start = 0; start <= csp.size();) {
    size_t end = csp.find(';', start);
    if (end == std::string_view::npos) end = csp.size();
    const std::string_view d = trim(csp.substr(start, end - start));
    if (!d.empty()) directives.emplace_back(d);
    start = end + 1;
  }

  std::string sources;
  for (std::string_view h : hashes) {
    sources += ' ';
    sources += h;
  }

  // Only the first occurrence of a directive counts, so only it is extended.
  std::string* script_src = nullptr;
  const std::string* default_src = nullptr;
  for (auto& d : directives) {
    if (!script_src && has_name(d, "script-src")) script_src = &d;
    if (!default_src && has_name(d, "default-src")) default_src = &d;
  }
  if (script_src) {
    *script_src += sources;
  } else if (default_src) {
    // Scripts fall back to default-src; adding a script-src with only the
    // hashes would forbid what default-src allowed, so it carries both.
    const std::string default_sources = default_src->substr(std::string_view("default-src").size());
    directives.push_back("script-src" + default_sources + sources);
  } else {
    // No policy governs scripts at all; a hash list would only take rights away.
    return std::string(csp);
  }

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

}  // namespace webframe
