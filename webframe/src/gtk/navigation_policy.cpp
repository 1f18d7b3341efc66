/*
 * Sorts a URI for a window's top frame into allow, open externally or refuse. The app origin is
 * tested first, then two blank about: pages, then the web schemes; whatever matches none of them
 * is refused.
 */
#include "navigation_policy.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "webframe/app.h"

namespace webframe::gtk {

namespace {

// Gives an empty string when there is no colon, which matches no scheme and so ends in a refusal.
std::string lower_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

}  // namespace

NavigationVerdict top_level_navigation_verdict(std::string_view uri) {
  // The origin must end where the path, query or fragment begins: a host
  // such as "localhost.example" is another origin.
  if (uri.starts_with(kAppOrigin)) {
    // The origin followed by ":8080/x" leaves a rest that starts with a colon, so another port is
    // refused as well.
    const std::string_view rest = uri.substr(kAppOrigin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
      return NavigationVerdict::kAllow;
    }
    return NavigationVerdict::kRefuse;
  }
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::kAllow;
  const std::string scheme = lower_scheme(uri);
  if (scheme == "http" || scheme == "https") return NavigationVerdict::kOpenExternally;
  return NavigationVerdict::kRefuse;
}

}  // namespace webframe::gtk
