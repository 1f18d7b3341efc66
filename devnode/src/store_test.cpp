/*
 * Checks the store against real SQLite files in a temporary folder, mostly by closing it and
 * opening it again, since opening is what runs the migrations. The migration tests create a
 * database at an older version, insert rows by hand in the shape of that version's tables, let
 * that store go out of scope, and then read the result through the ledger functions after
 * Store::open. A raw SQLite connection is used to set or read what Store itself does not offer.
 * The write callbacks return true along with a predicate that always holds, so their transactions
 * commit.
 */
#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "ledger/content.h"
#include "ledger/search.h"
#include "ledger/space_keys.h"
#include "ledger/spaces.h"
#include "verify/space_ids.h"
#include "webframe/testing/temp_dir.h"

namespace devnode {
namespace {

class DevnodeStore : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running. With an empty folder path, the
  // tests would otherwise open qn.sqlite relative to the working directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  webframe::testing::TempDir tmp_{"devnode-store"};
  // Members are initialized in declaration order, so this must stay below tmp_, whose path it
  // copies.
  const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(DevnodeStore, NamesSurviveReopenAndTheStoreIsInWalMode) {
  PublicKey a{};
  a[0] = 1;
  PublicKey b{};
  b[0] = 2;
  {
    // The inner scope destroys this store before the next open, so the names checked below come
    // from the file and not from a live connection.
    auto store = Store::open(dir_ / "qn.sqlite");
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->schema_version(), Store::latest_schema_version());
    // The quote and semicolon would end the string early if the name were pasted into the SQL
    // text; getting it back unchanged shows that it was handled as data.
    ASSERT_TRUE((*store)->set_identity_name(a, std::string("Ada ' ; DROP TABLE x"), 1));
    ASSERT_TRUE((*store)->set_identity_name(b, std::string("Bo"), 1));
    ASSERT_TRUE((*store)->set_identity_name(b, std::nullopt, 2));
  }
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_TRUE(store) << store.error();
  auto name_a = (*store)->identity_name(a);
  ASSERT_TRUE(name_a);
  EXPECT_EQ(name_a->value_or("<none>"), "Ada ' ; DROP TABLE x");
  // Two layers are checked: the lookup itself must succeed, and the optional inside must be empty,
  // because a cleared name is not an error.
  auto name_b = (*store)->identity_name(b);
  ASSERT_TRUE(name_b);
  EXPECT_FALSE(name_b->has_value());

  sqlite3* raw = nullptr;
  // WAL mode is recorded in the database file, so a plain connection that sets no mode of its own
  // still reports it.
  ASSERT_EQ(sqlite3_open((dir_ / "qn.sqlite").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA journal_mode;", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(DevnodeStore, RefusesAStoreFromANewerSchema) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "qn.sqlite").c_str(), &raw), SQLITE_OK);
  // The number only has to lie above latest_schema_version(); should the schema ever reach 99,
  // this test needs a higher one.
  sqlite3_exec(raw, "PRAGMA user_version=99;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find("newer"), std::string::npos) << store.error();
}

// A key stored before keys named their node stays the sealing node's; a
// second node over the store keeps its own beside it.
TEST_F(DevnodeStore, Version13KeepsOlderSpaceKeysForTheNodeThatSealedThem) {
  const KeyPair first = KeyPair::generate();
  const KeyPair second = KeyPair::generate();
  SpaceId space{};
  space[0] = 0x04;
  space[1] = 7;
  SecretKey key, other;
  key.bytes.fill(0x11);
  other.bytes.fill(0x22);
  // The sealed form the older table held.
  std::vector<uint8_t> sealed;
  {
    // A store at the latest schema serves only to produce the sealed bytes, since put_space_key
    // writes to the current table and not to the one of version 12.
    auto scratch = Store::open(dir_ / "scratch.sqlite");
    ASSERT_TRUE(scratch) << scratch.error();
    (*scratch)->write(
        [&](Db& db) {
          EXPECT_TRUE(ledger::put_space_key(db, first, space, key, 1));
          auto q = db.query("SELECT sealed_key FROM node_space_keys;");
          EXPECT_TRUE(q.step());
          // The vector owns its bytes, so they outlive both the query and the scratch store.
          sealed = q.blob(0);
          return true;
        },
        [](bool) { return true; });
  }
  {
    auto old = Store::open_at_version(dir_ / "qn.sqlite", 12);
    ASSERT_TRUE(old) << old.error();
    (*old)->write(
        [&](Db& db) {
          // Written by hand because a row of version 12 has no column that says which node sealed
          // the key.
          db.query(
                "INSERT INTO node_space_keys (space_id, sealed_key, created_at) VALUES (?1, ?2, "
                "1);")
              .bind(1, space)
              .bind_blob(2, sealed)
              .run();
          return true;
        },
        [](bool) { return true; });
  }
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_TRUE(store) << store.error();
  (*store)->write(
      [&](Db& db) {
        SecretKey got;
        EXPECT_EQ(ledger::find_space_key(db, first, space, &got), ledger::SpaceKeyRead::kFound);
        EXPECT_EQ(got.bytes, key.bytes);
        // The entry carried over was sealed by the first node, so the second must be told that it
        // cannot read it, not that it found a key.
        EXPECT_EQ(ledger::find_space_key(db, second, space, &got),
                  ledger::SpaceKeyRead::kUnreadable);
        EXPECT_TRUE(ledger::put_space_key(db, second, space, other, 2));
        EXPECT_EQ(ledger::find_space_key(db, second, space, &got), ledger::SpaceKeyRead::kFound);
        EXPECT_EQ(got.bytes, other.bytes);
        // At this point got holds the second node's 0x22 bytes, so a match with 0x11 can only come
        // from this read. It shows that the second key was added beside the first and did not
        // replace it.
        EXPECT_EQ(ledger::find_space_key(db, first, space, &got), ledger::SpaceKeyRead::kFound);
        EXPECT_EQ(got.bytes, key.bytes);
        return true;
      },
      [](bool) { return true; });
}

TEST_F(DevnodeStore, Version8CarriesStoredItemsIntoTheNewIndexesAndCounters) {
  SpaceId space = named_space_id("Old Space");
  {
    auto old = Store::open_at_version(dir_ / "qn.sqlite", 7);
    ASSERT_TRUE(old) << old.error();
    // Guards the premise: if the store were already past version 7, reopening it would not run the
    // migration under test.
    EXPECT_EQ((*old)->schema_version(), 7);
    (*old)->write(
        [&](Db& db) {
          // post_count is 1 on purpose: the item_count of 2 expected after the migration cannot be
          // this number copied over, it has to be counted from the content rows.
          db.query("INSERT INTO spaces (id, name, created_at, post_count) VALUES (?1, ?2, 1, 1);")
              .bind(1, space)
              .bind(2, "Old Space")
              .run();
          // Row 0 is kind 1 with a title and availability 0, row 1 is kind 2 without a title and
          // availability 0, row 2 is kind 1 with a title and availability 2. Their times are 1000,
          // 2000 and 3000, and each row uses its own id as thread_id.
          for (int i = 0; i < 3; ++i) {
            ledger::ContentHash id{};
            id[0] = static_cast<uint8_t>(i + 1);
            // One whole post, one reply, one post known only to the network.
            db.query(
                  "INSERT INTO content (id, kind, space_id, author, thread_id, depth, title, body,"
                  " availability, created_at, last_engagement, block_height)"
                  " VALUES (?1, ?2, ?3, ?4, ?1, 0, ?5, ?6, ?7, ?8, ?8, 0);")
                .bind(1, id)
                .bind(2, int64_t{i == 1 ? 2 : 1})
                .bind(3, space)
                .bind(4, PublicKey{})
                .bind(5,
                      i == 1 ? std::optional<std::string>() : std::optional<std::string>("Seeds"))
                .bind(6, i == 1 ? std::string("seeds sprout")
                                : std::string("Seeds\n\nplant seeds now"))
                .bind(7, int64_t{i == 2 ? 2 : 0})
                .bind(8, int64_t{1000 * (i + 1)})
                .run();
          }
          return true;
        },
        [](bool) { return true; });
  }
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ((*store)->schema_version(), Store::latest_schema_version());
  (*store)->read([&](Db& db) {
    // Three rows went in, but the one with availability 2 is not counted, which leaves rows 0 and
    // 1.
    EXPECT_EQ(ledger::find_space(db, space)->item_count, 2);
    EXPECT_EQ(ledger::list_space_content(db, space, std::nullopt, 10, 0).items.size(), 2u);
    ledger::ContentSearch s;
    s.query = ledger::parse_query("seeds");
    s.spaces = std::vector<SpaceId>{space};
    s.threads = true;
    s.replies = false;
    int64_t total = 0;
    const auto hits = ledger::search_content(db, s, &total);
    // Rows 0 and 2 are both of kind 1 and contain the word, yet only row 0 is a hit, because row 2
    // has availability 2.
    EXPECT_EQ(total, 1);
    EXPECT_EQ(hits.size(), 1u);
    s.replies = true;
    s.threads = false;
    // Row 1 has no title, so this hit must come from its body, "seeds sprout".
    EXPECT_EQ(ledger::search_content(db, s, &total).size(), 1u);
    return 0;
  });
}

}  // namespace
}  // namespace devnode
