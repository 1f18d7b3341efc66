#include "host_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "korvalent/sha256.h"
#include "webframe/text.h"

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

  EXPECT_EQ(c.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data: blob: asset://localhost; connect-src 'self' "
            "http://127.0.0.1:*; "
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

  // The table holds the desktop UI and, as the clients are built, their
  // copies under "/clients/<name>-client/": the checks follow what is there.
  int ui_scripts = 0, ui_styles = 0;
  std::vector<std::string> scripts;
  for (const auto& e : c.assets.entries()) {
    const std::string key(e.key);
    EXPECT_NE(c.assets.find(key), nullptr) << key;
    const bool ui = key == "/index.html" || key.starts_with("/assets/");
    const bool client =
        std::regex_match(key, std::regex("/clients/(forum|feed|chat|wiki|search)-client/[^/].*"));
    EXPECT_TRUE(ui || client) << key;
    if (key.ends_with(".js")) scripts.push_back(key);
    if (!ui) continue;
    // The page names its one entry script and one style sheet; the other
    // scripts are modules the entry loads when first asked for (the key
    // derivation behind a proof of work).
    const bool named = index->find(key) != std::string::npos;
    if (key.ends_with(".js") && named) ++ui_scripts;
    if (key.ends_with(".css")) {
      ++ui_styles;
      EXPECT_TRUE(named) << key;
    }
  }
  EXPECT_EQ(ui_scripts, 1);
  EXPECT_EQ(ui_styles, 1);

  // Each client's copy: its page, which loads from the shell's "/client/"
  // folder, and the WebAssembly core beside its bundle.
  for (const auto& [name, title] :
       {std::pair{"forum", "Korvalent Forum"}, std::pair{"feed", "Korvalent Feed"},
        std::pair{"search", "Korvalent Search"}, std::pair{"wiki", "Korvalent Wiki"},
        std::pair{"chat", "Korvalent Chat"}}) {
    const std::string folder = std::string("/clients/") + name + "-client/";
    auto page = c.assets.read(folder + "index.html");
    ASSERT_TRUE(page.ok()) << folder << ": " << page.error();
    EXPECT_NE(page->find(std::string("<title>") + title + "</title>"), std::string::npos) << *page;
    EXPECT_NE(page->find("src=\"/client/assets/index-"), std::string::npos) << *page;
    EXPECT_NE(c.assets.find(folder + "assets/korvalent_wasm.mjs"), nullptr) << folder;
    EXPECT_NE(c.assets.find(folder + "assets/korvalent_wasm.wasm"), nullptr) << folder;
  }

  // One hash per script entry, in the keys' byte order, of its own bytes.
  std::sort(scripts.begin(), scripts.end());
  ASSERT_EQ(c.assets.script_hashes().size(), scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    auto bytes = c.assets.read(scripts[i]);
    ASSERT_TRUE(bytes.ok()) << scripts[i];
    uint8_t digest[korvalent::kSha256Size];
    korvalent::sha256(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), digest);
    EXPECT_EQ(c.assets.script_hashes()[i], "'sha256-" + webframe::base64_encode(digest) + "'")
        << scripts[i];
    EXPECT_EQ(c.assets.script_hashes()[i].size(), 53u);
  }
}

}  // namespace
}  // namespace lanternhub
