/*
 * Checks the asset packer from two sides. Most tests call the library directly: they build perfect
 * hashes, collect layer folders into keyed files, and build tables that are then read back through
 * webframe::AssetTable. The Packer tests instead start the built executable through a shell and
 * judge it by exit status, printed text and the files it leaves. Tests that need files on disk
 * make their own temporary folder, so they share no state and can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kManyKeys.h"
#include "pack.h"
#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"

namespace asset_pack {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using webframe::testing::read_file;
using webframe::testing::TempDir;

// Parent folders are made first because ofstream does not create them. A failed write is not
// reported here; it shows up later as a missing key or wrong content.
void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The status is the exit code, or -1 when the shell could not be started or did not exit normally.
struct PackerRun {
  int status;
  std::string output;
};

// Runs the real packer; the arguments come from the test itself.
PackerRun run_packer(const std::vector<std::string>& args) {
  // Single quotes make the shell take spaces, double quotes and backslashes literally. An argument
  // must not contain a single quote itself, since that would end the quoting.
  std::string cmd = "'" + std::string(ASSET_PACK_EXE) + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  // popen reads only standard output, so standard error is merged in to let tests match error
  // messages too.
  cmd += " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // pclose returns a wait status, not an exit code, and WEXITSTATUS has meaning only after
  // WIFEXITED holds.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The same n and salt give the same keys on each run, and the index inside a key keeps them
// distinct. For example, i = 0 gives "/assets/index-0-", a random number, then ".js.map", while i
// = 1 starts with "/assets/Index-1-" and ends in ".js".
std::vector<std::string> generated_keys(size_t n, uint32_t salt) {
  std::vector<std::string> keys;
  std::mt19937 rng(salt);
  for (size_t i = 0; i < n; ++i) {
    // Case variants and shared prefixes are the hard cases for a weak hash.
    std::string k = "/assets/" + std::string(i % 2 ? "Index-" : "index-") + std::to_string(i) +
                    "-" + std::to_string(rng() % 1000) + (i % 3 ? ".js" : ".js.map");
    keys.push_back(k);
  }
  return keys;
}

TEST(PerfectHash, EveryKeyGetsItsOwnSlotAndLookupFindsIt) {
  for (size_t n : {1, 2, 3, 5, 17, 53, 300, 2000}) {
    const auto keys = generated_keys(n, static_cast<uint32_t>(n));
    auto ph = build_perfect_hash(keys);
    ASSERT_TRUE(ph.ok()) << n << ": " << ph.error();
    ASSERT_FALSE(ph->displacements.empty());
    // The set drops repeats, so n distinct slots with the largest below n means that the slots are
    // exactly 0 to n - 1, with no gaps.
    std::set<size_t> slots(ph->slot_of.begin(), ph->slot_of.end());
    EXPECT_EQ(slots.size(), n);
    EXPECT_LT(*slots.rbegin(), n);
    for (size_t i = 0; i < n; ++i) {
      // Repeats a lookup by hand: hashing with seed 0 picks a displacement, and that displacement
      // is the seed of the second hash, which taken modulo n gives the slot.
      const uint32_t seed =
          ph->displacements[webframe::asset_key_hash(keys[i], 0) % ph->displacements.size()];
      ASSERT_EQ(webframe::asset_key_hash(keys[i], seed) % n, ph->slot_of[i]) << keys[i];
    }
    // The same keys must give the same displacements, or generated tables would differ from run to
    // run.
    auto again = build_perfect_hash(keys);
    EXPECT_EQ(again->displacements, ph->displacements);
  }
  // No keys is a valid input with no displacements, so a lookup must not take a modulo by their
  // count in that case.
  EXPECT_TRUE(build_perfect_hash({})->displacements.empty());
}

// Equal keys hash alike under any seed, so no displacement could ever separate them.
TEST(PerfectHash, EqualKeysAreRefused) {
  const std::vector<std::string> keys = {"/a", "/b", "/a"};
  EXPECT_FALSE(build_perfect_hash(keys).ok());
}

TEST(GeneratedTable, FindsEveryKeyAndNoAbsentOne) {
  const webframe::AssetTable table(&kManyKeys);
  ASSERT_EQ(table.entries().size(), static_cast<size_t>(MANY_KEYS));
  size_t scripts = 0, pages = 0;
  for (int i = 0; i < MANY_KEYS; ++i) {
    const char* ext[] = {"js", "html", "txt", "css"};
    // This formula must match the keys packed into kManyKeys. For i = 9 it gives
    // "/many/group2/item-9.html".
    const std::string key =
        "/many/group" + std::to_string(i % 7) + "/item-" + std::to_string(i) + "." + ext[i % 4];
    auto bytes = table.read(key);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, "content of item " + std::to_string(i) + "\n");
    scripts += i % 4 == 0;
    pages += i % 4 == 1;
    // Near misses of a real key. The hash sends any string to some slot, so find must also compare
    // the stored key. Real groups run from 0 to 6, so adding 7 always names an absent one.
    for (const std::string& absent : {key.substr(1), key + "/",
                                      "/many/group" + std::to_string(i % 7 + 7) + "/item-" +
                                          std::to_string(i) + "." + ext[i % 4],
                                      "/many/group" + std::to_string(i % 7) + "/item-" +
                                          std::to_string(i + MANY_KEYS) + "." + ext[i % 4],
                                      "/MANY" + key.substr(5)}) {
      EXPECT_EQ(table.find(absent), nullptr) << absent;
    }
  }
  EXPECT_EQ(table.script_hashes().size(), scripts);
  EXPECT_EQ(table.page_hashes().size(), pages);
}

TEST(Collect, KeysFromLayersAndPrefixes) {
  TempDir tmp{"asset-pack-test"};
  write_file(tmp.path() / "web/index.html", "<p>");
  write_file(tmp.path() / "web/.gitignore", "x");
  write_file(tmp.path() / "web/a/B/c.js", "c");
  write_file(tmp.path() / "client/index.html", "<q>");
  fs::create_directories(tmp.path() / "web/empty-folder");
  // The link leads back to its own ancestor. It is neither walked as a folder nor taken as a
  // regular file, so it adds no key.
  fs::create_symlink(tmp.path() / "web", tmp.path() / "web/a/loop");

  // The first folder ends in "/" on purpose: parse_layer strips it, leaving the prefix "/".
  const std::vector<Layer> layers = {*parse_layer((tmp.path() / "web").string() + "/=/"),
                                     *parse_layer((tmp.path() / "client").string() + "=/client/")};
  auto c = collect_layers(layers);
  ASSERT_TRUE(c.ok()) << c.error();
  std::vector<std::string> keys;
  for (const auto& f : c->files) keys.push_back(f.key);
  EXPECT_THAT(keys, ::testing::ElementsAre("/.gitignore", "/a/B/c.js", "/client/index.html",
                                           "/index.html"));
  // An empty folder yields no key but is still recorded, so the depfile can name it and a build
  // can notice a file added there later.
  EXPECT_THAT(c->folders, ::testing::Contains(tmp.path() / "web/empty-folder"));

  const std::string depfile = emit_depfile("/out/t.cpp", *c);
  EXPECT_THAT(depfile, ::testing::StartsWith("/out/t.cpp:"));
  EXPECT_THAT(depfile, HasSubstr((tmp.path() / "web/a/B/c.js").string()));
  EXPECT_THAT(depfile, HasSubstr((tmp.path() / "web/empty-folder").string()));
}

TEST(Collect, BadLayers) {
  // In order: no "=", no folder, an empty prefix, a prefix without its leading "/", and one
  // without its trailing "/".
  for (const char* arg : {"folder", "=/", "folder=", "folder=client/", "folder=/client"}) {
    EXPECT_FALSE(parse_layer(arg).ok()) << arg;
  }
  EXPECT_EQ(parse_layer("we=ird=/x/")->folder, "we=ird");
  const std::vector<Layer> missing = {{"/nonexistent/asset-pack-folder", "/"}};
  EXPECT_THAT(collect_layers(missing).error(), HasSubstr("is not a folder"));
}

TEST(Packer, WritesTheTableAndItsHeaderReproducibly) {
  TempDir tmp{"asset-pack-test"};
  write_file(tmp.path() / "web/index.html", "<!doctype html>");
  write_file(tmp.path() / "web/x \"quoted\" ?\\.js", "let a = 1;");
  write_file(tmp.path() / "web/copy.js", "let a = 1;");
  const std::string layer = (tmp.path() / "web").string() + "=/";
  // Both runs use the same file names in different folders, so equal sources show that the output
  // path does not leak into them. Nothing here creates those folders, so the packer must.
  for (const char* name : {"one", "two"}) {
    const PackerRun r = run_packer({"--out", (tmp.path() / name / "table.cpp").string(), "--symbol",
                                    "kTable", "--namespace", "app::gen", "--layer", layer,
                                    "--depfile", (tmp.path() / name / "table.d").string()});
    ASSERT_EQ(r.status, 0) << r.output;
  }
  const std::string source = read_file(tmp.path() / "one/table.cpp");
  EXPECT_EQ(source, read_file(tmp.path() / "two/table.cpp"));
  EXPECT_THAT(source, HasSubstr("#include \"table.h\""));
  EXPECT_THAT(source, HasSubstr("constinit const webframe::AssetTableData kTable{"));
  // Two streams for three entries, and the odd key escaped.
  EXPECT_THAT(source, HasSubstr("kStream1["));
  EXPECT_THAT(source, ::testing::Not(HasSubstr("kStream2[")));
  // The 17 counts bytes of the real key, not of its escaped spelling. Octal escapes stop after
  // three digits, so the "q" after \042 cannot be absorbed.
  EXPECT_THAT(source, HasSubstr("\"/x \\042quoted\\042 \\077\\134.js\", 17)"));
  EXPECT_THAT(read_file(tmp.path() / "one/table.h"),
              HasSubstr("namespace app::gen {\nextern const webframe::AssetTableData kTable;"));
  EXPECT_THAT(read_file(tmp.path() / "one/table.d"), HasSubstr("copy.js"));
  EXPECT_FALSE(fs::exists(tmp.path() / "one/table.cpp.tmp"));
}

TEST(Packer, ReportsErrors) {
  TempDir tmp{"asset-pack-test"};
  write_file(tmp.path() / "a/index.html", "a");
  write_file(tmp.path() / "b/index.html", "b");
  write_file(tmp.path() / "b/other.js", "b");
  const std::string out = (tmp.path() / "gen/t.cpp").string();
  const std::string a = (tmp.path() / "a").string(), b = (tmp.path() / "b").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 stands for trouble found in the layer folders, 2 for a command line that cannot be
  // used.
  const std::vector<Case> cases = {
      {{"--out", out, "--symbol", "k", "--layer", a + "=/", "--layer", b + "=/"},
       1,
       "key \"/index.html\" comes from both"},
      {{"--out", out, "--symbol", "k", "--layer", a + "=/x/", "--layer", b + "=/x/"},
       1,
       "key \"/x/index.html\" comes from both"},
      {{"--out", out, "--symbol", "k", "--layer", (tmp.path() / "none").string() + "=/"},
       1,
       "is not a folder"},
      {{"--out", out, "--symbol", "2k", "--layer", a + "=/"}, 2, "C++ identifier"},
      {{"--out", out, "--symbol", "k", "--namespace", "a::", "--layer", a + "=/"}, 2, "namespace"},
      {{"--out", out, "--symbol", "k"}, 2, "--layer"},
      {{"--symbol", "k", "--layer", a + "=/"}, 2, "--out"},
      {{"--out", out, "--symbol", "k", "--layer", a + "=client"}, 2, "begin and end"},
      {{"--out", out, "--frobnicate", "x"}, 2, "unknown option"},
      {{"--out"}, 2, "missing value"},
  };
  for (const auto& c : cases) {
    const PackerRun r = run_packer(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_THAT(r.output, HasSubstr(c.message));
  }
  // Distinct prefixes keep the same file names apart.
  EXPECT_EQ(
      run_packer({"--out", out, "--symbol", "k", "--layer", a + "=/", "--layer", b + "=/client/"})
          .status,
      0);
}

TEST(Table, SharesStreamsAndHashesScriptsInKeyOrder) {
  // Byte order: "/Z" < "/a" < "/z" < "/\xc3\xa9" (a locale-aware sort would differ).
  std::vector<NamedContent> contents = {{"/z.js", "same"},
                                        {"/\xc3\xa9.js", "e"},
                                        {"/a.js", "same"},
                                        {"/m.html", "<p>"},
                                        {"/Z.js", "capital"}};
  auto t = build_table(contents);
  ASSERT_TRUE(t.ok()) << t.error();
  // Five entries but four distinct contents, as "/a.js" and "/z.js" hold the same bytes.
  EXPECT_EQ(t->streams.size(), 4u);
  // Hashes are listed per script, so "same" appears twice although its stream is stored once. The
  // page "/m.html" adds none.
  EXPECT_EQ(t->script_hashes, (std::vector<std::string>{script_hash("capital"), script_hash("same"),
                                                        script_hash("same"), script_hash("e")}));
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(t->pages, std::vector<std::string>{"/m.html"});

  const TableView view(*t);
  const webframe::AssetTable table(view.data());
  // Comparing pointers rather than bytes proves that both entries use one stored stream.
  EXPECT_EQ(table.find("/a.js")->compressed.data(), table.find("/z.js")->compressed.data());
  EXPECT_EQ(*table.read("/Z.js"), "capital");
  // A repeated key is refused even when its content differs.
  contents.push_back({"/a.js", "again"});
  EXPECT_FALSE(build_table(contents).ok());
}

}  // namespace
}  // namespace asset_pack
