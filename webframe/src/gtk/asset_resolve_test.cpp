/*
 * Tables of inputs and expected results pin down three lookups: an app-origin URI to a decoded
 * path, a file-scheme URI to a file path, and a request path to a key of the asset table. Each
 * table runs through one loop that streams the input into the failure message, so a failing row
 * names itself. A nullopt means the input is refused or has no match.
 */
#include "asset_resolve.h"

#include <gtest/gtest.h>

#include <set>

namespace webframe::gtk {
namespace {

TEST(AssetPathFromUri, KeepsOnlyTheDecodedPathOfTheAppOrigin) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"korvalent-app://localhost/", "/"},
      {"korvalent-app://localhost", "/"},
      {"korvalent-app://localhost/index.html?port=80#top", "/index.html"},
      {"korvalent-app://localhost/a%20b/c%2Fd.js", "/a b/c/d.js"},
      {"korvalent-app://localhost/%C3%A9t%C3%A9.txt", "/\xC3\xA9t\xC3\xA9.txt"},
      {"korvalent-app://LOCALHOST/x", "/x"},
      {"korvalent-app://evil.example/index.html", std::nullopt},
      {"korvalent-app://localhost.evil/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
      {"korvalent-app://localhost/bad%2", std::nullopt},
      {"korvalent-app://localhost/bad%zz", std::nullopt},
      {"korvalent-app://localhost/nul%00.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path_from_uri(c.uri), c.path) << c.uri;
}

TEST(FilePathFromUri, DecodesThePathAfterTheFirstSlashOfTheSchemesOrigin) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"asset://localhost/%2Fopt%2Fapps%2Fchat%2Ficon.svg", "/opt/apps/chat/icon.svg"},
      {"asset://localhost/%2Fa%20b%2F%C3%A9.png?x=1#y", "/a b/\xC3\xA9.png"},
      {"ASSET://LOCALHOST/%2Fx.png", "/x.png"},
      // The page's dots stay in the path the program checks.
      {"asset://localhost/%2Fapps%2F..%2F..%2Fetc%2Fpasswd", "/apps/../../etc/passwd"},
      {"asset://localhost/", std::nullopt},
      {"asset://localhost", std::nullopt},
      {"asset://other/%2Fx.png", std::nullopt},
      {"korvalent-app://localhost/%2Fx.png", std::nullopt},
      {"asset://localhost/%2Fx%00.png", std::nullopt},
      {"asset://localhost/%2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_path_from_uri("asset", c.uri), c.path) << c.uri;
}

TEST(ResolveAssetKey, ExactKeysThenFolderIndexesBelowTheRoot) {
  const std::set<std::string, std::less<>> table = {"/index.html", "/embed.js",
                                                    "/client/index.html", "/client/assets/app.js",
                                                    "/client/deep/index.html"};
  // The lookup sees the table only through this predicate; std::less<> above lets count take a
  // string_view without building a std::string.
  auto exists = [&](std::string_view k) { return table.count(k) > 0; };
  // The nearest folder wins: /client/deep/a/b gives /client/deep/index.html, not
  // /client/index.html. With fallback off, only an exact key matches.
  struct Case {
    const char* path;
    bool fallback;
    std::optional<std::string> key;
  } cases[] = {
      {"/", true, "/index.html"},
      {"/embed.js", true, "/embed.js"},
      {"/EMBED.JS", true, std::nullopt},
      {"embed.js", true, std::nullopt},
      {"/client/thread/42", true, "/client/index.html"},
      {"/client/", true, "/client/index.html"},
      {"/client/deep/a/b", true, "/client/deep/index.html"},
      {"/client/thread/42", false, std::nullopt},
      // A missing file is a 404, not the page.
      {"/client/assets/missing.js", true, std::nullopt},
      // The root folder's page is never a fallback.
      {"/route", true, std::nullopt},
      {"/nope/route", true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_asset_key(c.path, c.fallback, exists), c.key) << c.path;
}

}  // namespace
}  // namespace webframe::gtk
