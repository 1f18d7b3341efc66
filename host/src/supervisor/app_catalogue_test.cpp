/*
 * Checks manifest parsing on literal texts, then the listing on real folders in a temporary
 * directory. The parser tests compare whole records and error texts, including positions. The
 * listing tests share a fixture that writes app folders and reads them back through list_apps, so
 * each one covers scanning, parsing, icon lookup and sorting together.
 */
#include "supervisor/app_catalogue.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;
using webframe::Json;

TEST(ParseAppManifestTest, ReadsTheSevenFields) {
  // Covers white space around the object, an escape, and unknown keys. The nested "name" is no
  // duplicate, and "Exec" is not taken for "exec", since keys match by case.
  auto full = parse_app_manifest(
      " \n\t{\"id\": \"forum\", \"name\": \"Forum \\u00e9\", \"icon\": \"icon.png\",\r\n"
      "\"exec\": \"framelet-forum\", \"version\": \"0.1.0\", \"deeplink\": \"korvalent://f\",\n"
      "\"singleInstance\": false, \"extra\": {\"name\": [1, {\"id\": 2}]}, \"Exec\": 5}\n ");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(*full, (AppManifest{"forum", "Forum \xC3\xA9", "icon.png", "framelet-forum", "0.1.0",
                                "korvalent://f", false}));

  // A null optional reads like an absent one, and the missing flag gives true.
  auto minimal = parse_app_manifest(
      R"({"id":"a","name":"A","exec":"x","icon":null,"version":null,"deeplink":null})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(*minimal, (AppManifest{"a", "A", {}, "x", {}, {}, true}));

  // The values in declaration order, trailing optional ones left out.
  auto array = parse_app_manifest(R"(["a", "A", null, "x"])");
  // Four values are the least an array can have, because the required exec is the fourth; the icon
  // before it needs a null to hold its place.
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(*array, (AppManifest{"a", "A", {}, "x", {}, {}, true}));
}

TEST(ParseAppManifestTest, RefusesWhatBreaksTheRecordRules) {
  struct Case {
    std::string text;
    std::string error;  // the whole text, or its start when it ends in "..."
  };
  // Lines and columns count from 1. A duplicate is reported at the closing quote of the second
  // key: two spaces and the six characters of "name" end at column 8. A missing field is reported
  // at the closing brace, column 21 in the second case. The arrays fail on length: three values
  // stop short of exec, and eight exceed the seven fields.
  const Case cases[] = {
      {"{\"id\":\"a\",\n\"name\":\"A\",\n  \"name\":\"A\",\"exec\":\"x\"}",
       "duplicate field `name` at line 3 column 8"},
      {R"({"id":"a","name":"A"})", "missing field `exec` at line 1 column 21"},
      {R"({"id":"a","name":"A","Exec":"x"})", "missing field `exec` at line 1 column 32"},
      {R"({"id":"a","name":"A","exec":"x","singleInstance":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 55"},
      {R"({"id":"a","name":5,"exec":"x"})", "invalid type: integer `5`, expected a string..."},
      {R"({"id":null,"name":"A","exec":"x"})", "invalid type: null, expected a string..."},
      {R"({"id":"a","name":"A","exec":"x","singleInstance":null})",
       "invalid type: null, expected a boolean..."},
      {R"({"id":"a","name":"A","exec":["x"]})", "invalid type: sequence, expected a string..."},
      {R"({"id":"a","name":"A","exec":"x","icon":{}})", "invalid type: map, expected a string..."},
      {"\xEF\xBB\xBF{\"id\":\"a\",\"name\":\"A\",\"exec\":\"x\"}",
       "expected value at line 1 column 1"},
      {R"({"id":"a","name":"A","exec":"x"} x)", "parse error at line 1, column 34: ..."},
      {R"({"id":"a","name":"A","exec":"x"})"
       "\n{}",
       "parse error at line 2, column 1: ..."},
      {"{\"id\":\"a\",", "parse error at line 1, column 11: ..."},
      {"", "parse error at line 1, column 1: ..."},
      {R"("forum")", "invalid type: string \"forum\", expected struct AppManifest..."},
      {R"(["a", "A", null])", "invalid length 3, expected struct AppManifest with 7 elements..."},
      {R"(["a", "A", null, "x", null, null, true, 8])",
       "invalid length 8, expected struct AppManifest with 7 elements..."},
  };
  for (const auto& c : cases) {
    auto r = parse_app_manifest(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // Drops the three dots and compares only the start, leaving the rest of the message free.
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(r.error().starts_with(c.error.substr(0, c.error.size() - 3)))
          << c.text << "\n  gave: " << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// The apps folder is not created up front, so a test can also list while it is missing.
struct CatalogueFixture : ::testing::Test {
  TempDir dir;
  fs::path apps() const { return dir / "apps"; }
  // The folder name and the manifest's id are given separately, so a test can make them differ.
  void app(const std::string& folder, const std::string& manifest) {
    fs::create_directories(apps() / folder);
    write_file(apps() / folder / "app.json", manifest);
  }
  // The extra text goes in just before the closing brace, so it must start with a comma.
  static std::string manifest(const std::string& id, const std::string& name,
                              const std::string& more = "") {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","exec":"run")" + more + "}";
  }
  // Goes through Json for easy comparison; the check of the key order calls list_apps directly
  // instead.
  Json listed() { return Json(list_apps(apps())); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : listed()) out.push_back(e["name"]);
    return out;
  }
};

// A missing folder, an empty one and a failed apps path all give the same empty array, while
// apps_dir itself passes the failure on with its prefix.
TEST_F(CatalogueFixture, NoFolderOrAnEmptyOneListsNothing) {
  EXPECT_EQ(listed(), Json::array());
  fs::create_directories(apps());
  EXPECT_EQ(listed(), Json::array());
  EXPECT_EQ(Json(list_apps(webframe::make_error("gone"))), Json::array());
  EXPECT_EQ(apps_dir(webframe::make_error("no exe")).error(),
            "Failed to get resource directory: no exe");
  EXPECT_EQ(*apps_dir(dir.path()), apps());
}

TEST_F(CatalogueFixture, ListsOnlyReadableManifestsSortedByNameBytes) {
  app("forum", manifest("forum", "forum"));
  app("upper", manifest("upper", "Forum", R"(,"version":"2.0")"));
  app("prefix", manifest("prefix", "Forum room"));
  app("other-folder", manifest("renamed", "Zed"));
  app("extra", manifest("extra", "Extra", R"(,"homepage":"x","singleInstance":false)"));
  // Each of these is skipped, and the others are still listed.
  fs::create_directories(apps() / "no-manifest");
  // The byte FF never occurs in UTF-8, so the file fails before any JSON is parsed.
  app("not-utf8", manifest("x", "Bad \xFF"));
  app("not-json", "{id: 1}");
  app("no-exec", R"({"id":"x","name":"X"})");
  app("string-flag", manifest("x", "X", R"(,"singleInstance":"true")"));
  app("doubled", R"({"id":"x","name":"X","name":"X","exec":"run"})");
  app("bom", "\xEF\xBB\xBF" + manifest("x", "X"));
  // Holds a good manifest but lies directly in the apps folder, so it is skipped for not being a
  // folder.
  write_file(apps() / "a-file", manifest("file", "File"));

  // Upper case sorts first: "Z" is byte 5A and "f" is 66, so "Zed" comes before "forum".
  EXPECT_EQ(names(), (std::vector<std::string>{"Extra", "Forum", "Forum room", "Zed", "forum"}));
  // The id comes from the manifest, not from the folder, which is named other-folder here.
  const Json zed = listed()[3];
  EXPECT_EQ(zed,
            (Json{{"id", "renamed"}, {"name", "Zed"}, {"icon", nullptr}, {"version", nullptr}}));
  EXPECT_EQ(listed()[1]["version"], "2.0");
  // The entry's own key order.
  EXPECT_EQ(list_apps(apps())[0].dump(),
            R"({"id":"extra","name":"Extra","icon":null,"version":null})");
}

TEST_F(CatalogueFixture, EqualNamesKeepTheListingOrder) {
  // Enough apps that an unstable sort (insertion sort below 16 entries, then
  // introsort) would reorder equal names; two names interleaved in the listing.
  for (int i = 0; i < 48; ++i) {
    // The id doubles as the folder name, so the listing below can be compared with the ids.
    // Multiples of 3 give 16 apps named Beta, the other 32 are Alpha.
    const std::string id = "app-" + std::to_string(i);
    app(id, manifest(id, i % 3 == 0 ? "Beta" : "Alpha"));
  }
  std::vector<std::string> alpha, beta;
  // The order of a directory listing is unspecified, so the expected order is taken from a listing
  // of the same unchanged folder.
  for (const auto& e : fs::directory_iterator(apps())) {
    const std::string id = e.path().filename();
    (std::stoi(id.substr(4)) % 3 == 0 ? beta : alpha).push_back(id);
  }
  // Every Alpha comes before every Beta, each group in listing order.
  std::vector<std::string> expected = alpha;
  expected.insert(expected.end(), beta.begin(), beta.end());
  std::vector<std::string> ids;
  for (const auto& e : listed()) ids.push_back(e["id"]);
  EXPECT_EQ(ids, expected);
}

// The names A to E sort in the order of creation, so the index in the list tells the app. Existing
// is enough here: app d's icon is a folder and is still given, though read_listed_icon would
// refuse it as no regular file.
TEST_F(CatalogueFixture, IconsThatExistAreGivenAsPaths) {
  app("a", manifest("a", "A", R"(,"icon":"icon.png")"));
  write_file(apps() / "a/icon.png", "png");
  app("b", manifest("b", "B", R"(,"icon":"missing.png")"));
  app("c", manifest("c", "C", R"(,"icon":null)"));
  app("d", manifest("d", "D", R"(,"icon":"images")"));
  fs::create_directories(apps() / "d/images");
  app("e", manifest("e", "E"));
  const Json l = listed();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0]["icon"], (apps() / "a/icon.png").string());
  EXPECT_EQ(l[1]["icon"], nullptr);
  EXPECT_EQ(l[2]["icon"], nullptr);
  EXPECT_EQ(l[3]["icon"], (apps() / "d/images").string());
  EXPECT_EQ(l[4]["icon"], nullptr);
}

TEST_F(CatalogueFixture, LinkedAppFoldersAreFollowed) {
  app("real", manifest("real", "Real"));
  // The link is a second entry with the same manifest, so the app is listed twice; the dangling
  // link leads to no folder and is dropped.
  fs::create_directory_symlink(apps() / "real", apps() / "linked");
  fs::create_symlink(dir / "nowhere", apps() / "dangling");
  EXPECT_EQ(names(), (std::vector<std::string>{"Real", "Real"}));
}

}  // namespace
}  // namespace lanternhub
