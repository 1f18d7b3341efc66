/*
 * Checks the built context field by field, then the asset table of the build without a client.
 * Both tests use kFrameletAssets, the first only as an input, the second as the thing under test.
 * The expected texts are mostly written out again here, so a changed constant in the header fails
 * until the test is changed too.
 */
#include "shell_context.h"

#include <gtest/gtest.h>

#include "kFrameletAssets.h"

namespace framelet {
namespace {

TEST(ShellContext, HoldsTheOneWindowPolicyAndPlugins) {
  const auto c = build_shell_context(webframe::AssetTable(&kFrameletAssets));
  EXPECT_EQ(c.product.name, "Korvalent Chat");
  EXPECT_EQ(c.product.version, "0.1.0");
  EXPECT_EQ(c.product.identifier, kProductIdentifier);
  // ASSERT rather than EXPECT: front() on an empty vector is undefined, so the test must stop
  // here.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Korvalent Chat");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  // No size limits may be set; a limit of any kind makes this condition true.
  EXPECT_FALSE(w.min_width || w.min_height || w.max_width || w.max_height);
  EXPECT_FALSE(w.center);
  EXPECT_EQ(c.csp.size(), 260u);
  EXPECT_EQ(c.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' ipc: "
            "http://ipc.localhost http://127.0.0.1:* ws://127.0.0.1:* ws://localhost:*; "
            "frame-src 'self'; worker-src 'self' blob:");
  EXPECT_EQ(c.plugins, webframe::Json::parse(R"({"shell": {"open": true}})"));
  EXPECT_EQ(c.icon_size, 48u);
  // Four bytes for each of 48 x 48 pixels, 9216 in all.
  EXPECT_EQ(c.icon_rgba.size(), 48u * 48u * 4u);
}

TEST(ShellContext, TheNoClientTableHoldsTheShellPageOnly) {
  const webframe::AssetTable table(&kFrameletAssets);
  std::vector<std::string> keys;
  for (const auto& e : table.entries()) keys.emplace_back(e.key);
  // Sorted so that the comparison does not depend on the table's own order.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"/.gitignore", "/embed.js", "/index.html"}));
  EXPECT_EQ(table.script_hashes().size(), 1u);
  ASSERT_EQ(table.page_hashes().size(), 1u);
  EXPECT_EQ(table.page_hashes().front().page, "/index.html");
  // The page is listed, yet with no hashes of its own.
  EXPECT_TRUE(table.page_hashes().front().hashes.empty());
  auto page = table.read("/index.html");
  ASSERT_TRUE(page) << page.error();
  // The bridge points the frame at the client once storage is in place.
  EXPECT_NE(page->find("data-src=\"./client/index.html\""), std::string::npos);
  EXPECT_NE(page->find("<title>Korvalent App</title>"), std::string::npos);
  EXPECT_NE(page->find("src=\"./embed.js\""), std::string::npos);
}

}  // namespace
}  // namespace framelet
