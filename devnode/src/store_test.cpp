#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

namespace devnode {
namespace {

class DevnodeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("devnode-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(DevnodeStore, NamesSurviveReopenAndTheStoreIsInWalMode) {
  PublicKey a{};
  a[0] = 1;
  PublicKey b{};
  b[0] = 2;
  {
    auto store = Store::open(dir_ / "qn.sqlite");
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->schema_version(), Store::latest_schema_version());
    ASSERT_TRUE((*store)->set_identity_name(a, std::string("Ada ' ; DROP TABLE x"), 1));
    ASSERT_TRUE((*store)->set_identity_name(b, std::string("Bo"), 1));
    ASSERT_TRUE((*store)->set_identity_name(b, std::nullopt, 2));
  }
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_TRUE(store) << store.error();
  auto name_a = (*store)->identity_name(a);
  ASSERT_TRUE(name_a);
  EXPECT_EQ(name_a->value_or("<none>"), "Ada ' ; DROP TABLE x");
  auto name_b = (*store)->identity_name(b);
  ASSERT_TRUE(name_b);
  EXPECT_FALSE(name_b->has_value());

  sqlite3* raw = nullptr;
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
  sqlite3_exec(raw, "PRAGMA user_version=99;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto store = Store::open(dir_ / "qn.sqlite");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find("newer"), std::string::npos) << store.error();
}

}  // namespace
}  // namespace devnode
