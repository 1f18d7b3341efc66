#include "host_context.h"

#include <gtest/gtest.h>

namespace lanternhub {
namespace {

TEST(HostContextTest, ProductWindowAndPolicy) {
  const webframe::AppContext c = build_host_context();
  EXPECT_EQ(c.product.name, "Korvalent");
  EXPECT_EQ(c.product.version, "0.1.5");
  EXPECT_EQ(c.product.identifier.size(), 21u);

  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Korvalent");
  EXPECT_EQ(w.width, 900);
  EXPECT_EQ(w.height, 640);
  EXPECT_EQ(w.min_width, 420);
  EXPECT_EQ(w.min_height, 320);
  EXPECT_FALSE(w.max_width || w.max_height);
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focused && w.file_drop);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.always_on_top);

  EXPECT_EQ(c.csp.size(), 200u);
  EXPECT_EQ(c.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' http://127.0.0.1:*; "
            "frame-src 'self'; worker-src 'self' blob:");
  EXPECT_EQ(c.plugins,
            webframe::Json::parse(R"({"deep-link": {"desktop": {"schemes": ["korvalent"]}},
                                                 "shell": {"open": true}})"));
  EXPECT_EQ(c.icon_size, 48u);
  EXPECT_EQ(c.icon_rgba.size(), 9216u);
}

TEST(HostContextTest, AssetTableHoldsTheDesktopUi) {
  const webframe::AppContext c = build_host_context();
  auto index = c.assets.read("/index.html");
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_NE(index->find("<title>Korvalent</title>"), std::string::npos);
  EXPECT_NE(index->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(c.assets.find("index.html"), nullptr);
  EXPECT_EQ(c.assets.find("/INDEX.HTML"), nullptr);

  int scripts = 0, styles = 0;
  for (const auto& e : c.assets.entries()) {
    EXPECT_NE(c.assets.find(e.key), nullptr) << e.key;
    if (e.key.starts_with("/assets/") && e.key.ends_with(".js")) ++scripts;
    if (e.key.starts_with("/assets/") && e.key.ends_with(".css")) ++styles;
    if (e.key.ends_with(".js") || e.key.ends_with(".css")) {
      EXPECT_NE(index->find(std::string(e.key)), std::string::npos) << e.key;
    }
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  ASSERT_EQ(c.assets.script_hashes().size(), 1u);
  EXPECT_EQ(c.assets.script_hashes()[0].size(), 53u);
}

}  // namespace
}  // namespace lanternhub
