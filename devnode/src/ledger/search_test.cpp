/*
 * Checks how queries are parsed and quoted, how a common word is cut to the search window, and how
 * an identity's history is pruned. The parser tests need no database; the others fill an in-memory
 * store through write() and query it through read(). Times are passed in as fixed numbers, so no
 * result depends on the clock.
 */
#include "ledger/search.h"

#include <gtest/gtest.h>

#include "store.h"
#include "verify/space_ids.h"

namespace devnode::ledger {
namespace {

TEST(DevnodeSearchQuery, TermsAndPhrasesAsTheClientsSendThem) {
  const auto q = parse_query("  tomato \"sun and water\"  c++ \"unterminated phrase");
  EXPECT_EQ(q.terms, (std::vector<std::string>{"tomato", "c++"}));
  EXPECT_EQ(q.phrases, (std::vector<std::string>{"sun and water", "unterminated phrase"}));
  // Text without a letter or digit matches nothing and is dropped.
  EXPECT_TRUE(parse_query(" * - \"\" ").empty());
  std::string many;
  for (int i = 0; i < 30; ++i) many += "w" + std::to_string(i) + " ";
  EXPECT_EQ(parse_query(many).terms.size(), 16u);
  // Every part is one quoted string: user text never becomes syntax.
  EXPECT_EQ(fts_expression(parse_query("a\"b OR")), "\"a\" AND \"b OR\"");
  // The quote after x ends that term and opens the phrase y; the last quote has no partner, so z
  // runs to the end. Terms are put out before phrases.
  EXPECT_EQ(fts_expression(parse_query("NEAR(x y) x\"y\"\"z")),
            "\"NEAR(x\" AND \"y)\" AND \"x\" AND \"y\" AND \"z\"");
}

class DevnodeSearchIndex : public ::testing::Test {
 protected:
  void SetUp() override { store_ = std::move(Store::open_in_memory().value()); }
  void add(Db& db, int i, const std::string& title, const std::string& text) {
    ContentRow row;
    // The number is spread over two id bytes because the test adds 2100 items, and one byte would
    // repeat after 256.
    row.id[0] = static_cast<uint8_t>(i);
    row.id[1] = static_cast<uint8_t>(i >> 8);
    row.space_id = space_;
    row.thread_id = row.id;
    row.title = title;
    row.body = title + "\n\n" + text;
    row.created_at = 1700000000000 + i;
    row.last_engagement = row.created_at;
    ASSERT_TRUE(insert_content(db, row, 1700000000));
  }
  std::unique_ptr<Store> store_;
  SpaceId space_ = named_space_id("Search");
};

TEST_F(DevnodeSearchIndex, ACommonWordIsRankedOverItsNewestMatches) {
  store_->write(
      [&](Db& db) {
        // The needle is the sixth of 2100 items. The window for "common" covers the last 2000, so
        // it leaves that item out, but "needle" has a window over its own matches and still finds
        // it.
        for (int i = 0; i < kSearchWindow + 100; ++i) {
          add(db, i, "common title", i == 5 ? "needle" : "hay");
        }
        return true;
      },
      [](bool) { return true; });
  store_->read([&](Db& db) {
    ContentSearch s;
    s.query = parse_query("common");
    s.sort = SearchSort::kRecent;
    int64_t total = 0;
    const auto hits = search_content(db, s, &total);
    EXPECT_EQ(total, kSearchWindow);
    EXPECT_EQ(hits.size(), 20u);
    // The last item added has seq 2100, which the recent sort must put first.
    EXPECT_EQ(hits.front().row.seq, kSearchWindow + 100);
    // A rare word is found wherever it is.
    s.query = parse_query("needle");
    EXPECT_EQ(search_content(db, s, &total).size(), 1u);
    EXPECT_EQ(total, 1);
    // Filter tokens are not words of the text.
    s.query = parse_query("kpost");
    EXPECT_TRUE(search_content(db, s, &total).empty());
    return 0;
  });
}

}  // namespace
}  // namespace devnode::ledger

namespace devnode::ledger {
namespace {

TEST(DevnodeSearchHistory, KeepsNeitherOldNorTooManyQueriesOfAnIdentity) {
  auto store = std::move(Store::open_in_memory().value());
  const int64_t now = 1'800'000'000;
  PublicKey me{}, other{};
  me[0] = 1;
  other[0] = 2;
  auto count = [&] {
    return store->read([](Db& db) {
      auto q = db.query("SELECT count(*) FROM search_history;");
      return q.step() ? q.i64(0) : -1;
    });
  };
  store->write(
      [&](Db& db) {
        // When "potatoes" is recorded the cut-off is 30 days before now - 60, so "tomatoes" is
        // still 50 seconds inside it. Recording "onions" at now moves the cut-off past it by 10
        // seconds, which leaves two rows.
        record_query(db, me, "tomatoes", now - kQueryHistorySeconds - 10);
        record_query(db, me, "potatoes", now - 60);
        return true;
      },
      [](bool) { return true; });
  store->write(
      [&](Db& db) {
        record_query(db, me, "onions", now);
        return true;
      },
      [](bool) { return true; });
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(store->read([&](Db& db) { return suggest(db, me, "tom", 5); }).empty());
  store->write(
      [&](Db& db) {
        // Inserted directly, since record_query would prune on each call and the bound would not
        // be exceeded beforehand.
        for (int64_t i = 0; i < kMaxQueryHistory + 5; ++i) {
          db.query(
                "INSERT INTO search_history (identity, query_key, query, count, last_at) "
                "VALUES (?, ?, ?, 1, ?);")
              .bind(1, me)
              .bind(2, "q" + std::to_string(i))
              .bind(3, "q" + std::to_string(i))
              .bind(4, now - 100 + i % 50)
              .run();
        }
        // Another identity's history is its own and is not cut for mine.
        record_query(db, other, "beans", now);
        record_query(db, me, "leeks", now + 1);
        return true;
      },
      [](bool) { return true; });
  // This identity has 10005 inserted rows plus potatoes, onions and leeks, 10008 in all; eight are
  // cut to reach 10000. The other identity's single row makes the extra one.
  EXPECT_EQ(count(), kMaxQueryHistory + 1);
}

}  // namespace
}  // namespace devnode::ledger
