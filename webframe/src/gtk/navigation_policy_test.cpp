/*
 * Runs a table of URIs through the verdict function, with hosts and ports that merely begin like
 * the app origin, and schemes that must not load in a window.
 */
#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace webframe::gtk {
namespace {

TEST(NavigationPolicy, TopFramesStayOnTheAppOrigin) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    V verdict;
  } cases[] = {
      {"korvalent-app://localhost/index.html", V::kAllow},
      {"korvalent-app://localhost/clients/forum-client/t/1?x#y", V::kAllow},
      {"korvalent-app://localhost", V::kAllow},
      {"korvalent-app://localhost?x", V::kAllow},
      {"about:blank", V::kAllow},
      {"korvalent-app://localhost.example.org/index.html", V::kRefuse},
      {"korvalent-app://localhost:8080/index.html", V::kRefuse},
      {"korvalent-app://other/index.html", V::kRefuse},
      {"https://example.org/x", V::kOpenExternally},
      {"http://127.0.0.1:19736/", V::kOpenExternally},
      {"HTTPS://example.org", V::kOpenExternally},
      {"file:///etc/passwd", V::kRefuse},
      {"data:text/html,<p>x</p>", V::kRefuse},
      {"javascript:alert(1)", V::kRefuse},
      {"blob:korvalent-app://localhost/1234", V::kRefuse},
      {"about:config", V::kRefuse},
      {"mailto:someone@example.org", V::kRefuse},
      {"", V::kRefuse},
  };
  for (const auto& c : cases) {
    // The URI is printed on failure, since the loop shares one expectation.
    EXPECT_EQ(top_level_navigation_verdict(c.uri), c.verdict) << c.uri;
  }
}

}  // namespace
}  // namespace webframe::gtk
