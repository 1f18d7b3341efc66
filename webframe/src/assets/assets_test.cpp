/*
 * Checks four parts of the asset code: the packed table, the MIME lookup, the policy rewriting and
 * the Brotli decoder. The table tests share kTable, which reads generated fixture data, and
 * compare it with the source files read from FIXTURE_DIR at run time. The policy and MIME tests
 * need no fixture and run lists of input and expected text. The decoder tests copy good streams
 * out of kTable, damage the copies, and expect an error rather than wrong bytes, first from
 * brotli_decode and then through AssetTable::read.
 */
#include "webframe/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kWebframeAssetsFixture.h"

namespace webframe {
namespace {

using ::testing::HasSubstr;

const AssetTable kTable(&kWebframeAssetsFixture);

// Reads in binary mode so that the bytes compare exactly with the decoded ones. A file that cannot
// be opened records a failure and gives an empty string; the calling test goes on.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the quoted source expression that a Content-Security-Policy uses for a script.
// EVP_EncodeBlock returns the length without the NUL it appends: a 32-byte digest gives 44
// characters, so 45 of the 64 bytes are used.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64] = {};
  const int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

// Paths are relative to the fixture folder, and the tests put the leading slash of the key in
// front. The two files under /case are left out because their number depends on the file system.
const std::vector<std::string> kFixtureFiles = {
    ".gitignore",       "add.wasm",         "app.js",
    "empty.txt",        "index.html",       "nested/deeper/copy.js",
    "nested/page.html", "nested/style.css",
};

TEST(AssetTable, HoldsEveryFixtureFileUnderItsExactKey) {
  for (const auto& file : kFixtureFiles) {
    const std::string key = "/" + file;
    const AssetEntry* e = kTable.find(key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(e->key, key);
    auto bytes = kTable.read(key);
    ASSERT_TRUE(bytes.ok()) << key << ": " << bytes.error();
    EXPECT_EQ(*bytes, fixture_file(file)) << key;
    EXPECT_EQ(e->size, bytes->size());
  }
  // Where case is ignored, Name.txt and name.txt are one file. The table then holds 8 + 1 = 9
  // entries, otherwise 8 + 2 = 10, so a stray packed file fails the test as well as a lost one.
  const size_t case_files = CASE_FIXTURE_DISTINCT ? 2 : 1;
  EXPECT_EQ(kTable.entries().size(), kFixtureFiles.size() + case_files);
}

TEST(AssetTable, LookupIsExact) {
  // Near misses: other letter case, a missing or doubled slash, a trailing blank, folder names and
  // a missing dot. Each still hashes to some slot, so only the comparison with the stored key can
  // turn it down.
  for (const char* key :
       {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "//index.html", "/index.htm",
        "/index.html ", "/", "", "/nested", "/nested/", "/nested/deeper", "nested/page.html",
        "/gitignore", "/case/NAME.txt"}) {
    EXPECT_EQ(kTable.find(key), nullptr) << '"' << key << '"';
    auto r = kTable.read(key);
    ASSERT_FALSE(r.ok()) << key;
    EXPECT_THAT(r.error(), HasSubstr("not found"));
  }
}

TEST(AssetTable, KeysThatDifferOnlyInCaseAreDistinct) {
  if (!CASE_FIXTURE_DISTINCT) GTEST_SKIP() << "the build folder's file system ignores case";
  auto upper = kTable.read("/case/Name.txt");
  auto lower = kTable.read("/case/name.txt");
  // Both results are checked before either is dereferenced below.
  ASSERT_TRUE(upper.ok() && lower.ok());
  EXPECT_EQ(*upper, "Name.txt\n");
  EXPECT_EQ(*lower, "name.txt\n");
}

TEST(AssetTable, IdenticalContentsShareOneStream) {
  const AssetEntry* a = kTable.find("/app.js");
  const AssetEntry* b = kTable.find("/nested/deeper/copy.js");
  ASSERT_TRUE(a && b);
  // Compares addresses, not contents: two equal copies of the stream would pass a content check
  // but waste space.
  EXPECT_EQ(a->compressed.data(), b->compressed.data());
  EXPECT_EQ(a->compressed.size(), b->compressed.size());

  std::set<const uint8_t*> streams;
  for (const auto& e : kTable.entries()) streams.insert(e.compressed.data());
  // Just one pair of fixture files has the same contents, so there is one stream fewer than there
  // are entries, for example 9 for 10. Adding another duplicate file to the fixture changes this
  // number.
  EXPECT_EQ(streams.size(), kTable.entries().size() - 1);
}

TEST(AssetTable, ScriptHashesFollowKeyOrderAndKeepDuplicates) {
  const std::string hash = sha256_source(fixture_file("app.js"));
  // 8 characters of prefix with the opening quote, 44 of Base64 and the closing quote make 53.
  ASSERT_EQ(hash.size(), 53u);
  // "/app.js" < "/nested/deeper/copy.js"; both carry the same bytes.
  const std::vector<std::string_view> expected = {hash, hash};
  // The list has one hash for each script file, not for each distinct content, so the same hash is
  // expected twice.
  EXPECT_THAT(
      std::vector<std::string_view>(kTable.script_hashes().begin(), kTable.script_hashes().end()),
      ::testing::ElementsAreArray(expected));
}

// Pages are listed even when they have no hashes, and they come in key order. A page left out of
// the list would fail the final comparison, not the loop.
TEST(AssetTable, EveryHtmlPageHasAnEmptyHashList) {
  std::vector<std::string_view> pages;
  for (const auto& p : kTable.page_hashes()) {
    pages.push_back(p.page);
    EXPECT_TRUE(p.hashes.empty()) << p.page;
  }
  EXPECT_THAT(pages, ::testing::ElementsAre("/index.html", "/nested/page.html"));
}

TEST(AssetTable, EmptyTable) {
  // A default-constructed table has no data behind it, so find returns before it takes a remainder
  // by the table sizes, and the accessors return empty spans.
  const AssetTable none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.find("/index.html"), nullptr);
  EXPECT_FALSE(none.read("/index.html").ok());
  EXPECT_TRUE(none.entries().empty());
  EXPECT_TRUE(none.script_hashes().empty());
  EXPECT_FALSE(kTable.empty());
}

TEST(MimeType, ByExtension) {
  // The last rows are the edge cases. "/a.js.map" goes by its last dot, "/i.JPEG" by its
  // lower-case form, and "/dir.js/file" has a dot only in the folder. "/.gitignore" yields the
  // unknown extension "gitignore", and "/trailing." an empty one.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.js", "text/javascript; charset=utf-8"},
      {"/m.mjs", "text/javascript; charset=utf-8"},
      {"/s.css", "text/css; charset=utf-8"},
      {"/d.json", "application/json; charset=utf-8"},
      {"/a.js.map", "application/json; charset=utf-8"},
      {"/k_bg-Ed0Env8A.wasm", "application/wasm"},
      {"/i.svg", "image/svg+xml; charset=utf-8"},
      {"/i.png", "image/png"},
      {"/i.jpg", "image/jpeg"},
      {"/i.JPEG", "image/jpeg"},
      {"/i.gif", "image/gif"},
      {"/i.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/f.woff", "font/woff"},
      {"/f.woff2", "font/woff2"},
      {"/f.ttf", "font/ttf"},
      {"/r.txt", "text/plain; charset=utf-8"},
      {"/x.xml", "application/xml; charset=utf-8"},
      {"/site.webmanifest", "application/manifest+json; charset=utf-8"},
      {"/.gitignore", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/a.tar.gz", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(mime_type_for(key), type) << key;
}

TEST(Policy, HashesJoinScriptSrc) {
  const std::string_view host =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
      "'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' http://127.0.0.1:*; "
      "frame-src 'self'; worker-src 'self' blob:";
  // 43 letters and one "=" have the length of a Base64 SHA-256 digest. The function does not check
  // hashes, so made-up ones serve.
  const std::string h1 = "'sha256-" + std::string(43, 'A') + "='";
  const std::string h2 = "'sha256-" + std::string(43, 'B') + "='";
  // h1 comes twice to show that hashes are appended in the given order with duplicates kept.
  const std::vector<std::string_view> hashes = {h1, h2, h1};
  struct Case {
    std::string_view csp;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {host,
       "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " + h1 + " " + h2 + " " + h1 +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' "
           "http://127.0.0.1:*; frame-src 'self'; worker-src 'self' blob:"},
      // No script-src: scripts keep what default-src allowed, plus the hashes.
      {"default-src 'self' blob:; img-src data:",
       "default-src 'self' blob:; img-src data:; script-src 'self' blob: " + h1 + " " + h2 + " " +
           h1},
      // Directive names ignore case; stray separators and blanks are tidied.
      {" Script-Src 'self' ;;img-src 'self'; ",
       "Script-Src 'self' " + h1 + " " + h2 + " " + h1 + "; img-src 'self'"},
      // Nothing restricts scripts: a hash list would only take rights away.
      {"img-src 'self'", "img-src 'self'"},
      {"", ""},
      // "script-src-elem" is another directive, not script-src.
      {"script-src-elem 'self'; default-src 'none'",
       "script-src-elem 'self'; default-src 'none'; script-src 'none' " + h1 + " " + h2 + " " + h1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(policy_with_script_hashes(c.csp, hashes), c.expected) << c.csp;
  // Without hashes the text comes back unchanged; it is not even split into directives and tidied.
  EXPECT_EQ(policy_with_script_hashes(host, {}), host);
}

// Returns a copy, so that a test can cut or alter the bytes without touching the table that all
// tests share.
std::vector<uint8_t> stream_of(std::string_view key) {
  const AssetEntry* e = kTable.find(key);
  EXPECT_NE(e, nullptr);
  return {e->compressed.begin(), e->compressed.end()};
}

TEST(BrotliDecode, DamagedStreamsFailCleanly) {
  const std::vector<uint8_t> good = stream_of("/index.html");
  const std::string plain = fixture_file("index.html");
  // The good stream must decode both with its size and without one; otherwise the failures below
  // would prove nothing.
  ASSERT_EQ(*brotli_decode(good, plain.size()), plain);
  ASSERT_EQ(*brotli_decode(good), plain);

  // Every strict prefix lacks the final meta-block.
  for (size_t n = 0; n < good.size(); ++n) {
    // Starts at n = 0, so the empty stream is covered too. Each prefix is tried with and without
    // the size, because truncation must be noticed even when there is no size to compare with.
    auto r = brotli_decode(std::span(good).first(n), plain.size());
    EXPECT_FALSE(r.ok()) << "prefix " << n;
    EXPECT_FALSE(brotli_decode(std::span(good).first(n)).ok()) << "prefix " << n;
  }

  std::vector<uint8_t> trailing = good;
  // The decoder finishes the stream with one input byte left over, and that remainder is what gets
  // reported.
  trailing.push_back(0x00);
  EXPECT_THAT(brotli_decode(trailing).error(), HasSubstr("after the end"));

  // A size far too small runs out of buffer and gives "decodes to more than"; one that is off by
  // one finishes and gives "decodes to N bytes instead of". Both contain the text looked for. The
  // page must stay longer than 10 bytes, since at exactly 10 the second size would be 0, which
  // means unknown.
  for (size_t size : {size_t{1}, plain.size() - 10, plain.size() - 1, plain.size() + 1}) {
    EXPECT_THAT(brotli_decode(good, size).error(), HasSubstr("decodes to")) << size;
  }

  // Brotli has no checksum, so a flipped bit may still decode; it must never
  // crash or produce anything but the recorded size.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so each run flips the same bits and a failure can be repeated.
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bad = good;
    bad[rng() % bad.size()] ^= static_cast<uint8_t>(1U << (rng() % 8));
    auto r = brotli_decode(bad, plain.size());
    if (r.ok()) {
      EXPECT_EQ(r->size(), plain.size());
    }
  }
  // Takes the next numbers of the same generator, so changing the loop count above also changes
  // this noise.
  std::vector<uint8_t> noise(4096);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  // No size is passed, so a size mismatch cannot be what rejects the noise.
  EXPECT_FALSE(brotli_decode(noise).ok());
}

TEST(BrotliDecode, TableReportsADamagedEntryByKey) {
  const std::vector<uint8_t> good = stream_of("/app.js");
  // Half of the stream, which ends before the final meta-block.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const uint64_t size = kTable.find("/app.js")->size;
  const std::vector<AssetEntry> entries = {{"/app.js", cut, size}};
  const std::vector<AssetEntry> wrong_size = {{"/app.js", good, size + 5}};
  const std::vector<AssetEntry> empty_claimed = {{"/app.js", good, 0}};
  const std::vector<AssetEntry> absurd = {{"/app.js", good, uint64_t{1} << 62}};
  // With one displacement and one entry, both remainders in find are taken modulo 1 and give 0.
  // Any key reaches the single slot, so these tables need no packer.
  const std::vector<uint32_t> displacements = {0};
  // The cut stream and the size that is 5 too large fail inside brotli_decode. A size of 0 means
  // unknown there, so decoding succeeds and only the comparison in AssetTable::read catches it.
  // The size of 2^62 must end in an error without a buffer of that size being requested, since the
  // first buffer is bounded by the stream.
  for (const auto* list : {&entries, &wrong_size, &empty_claimed, &absurd}) {
    // The entries only view the bytes of cut and good, so those vectors have to outlive the table
    // built here.
    const AssetTableData data{*list, displacements, {}, {}};
    auto r = AssetTable(&data).read("/app.js");
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error(), HasSubstr("/app.js is damaged"));
  }
}

}  // namespace
}  // namespace webframe
