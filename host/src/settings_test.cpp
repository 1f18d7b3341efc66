/*
 * Checks the written form, the reading rules, saving to disk and updates that run at the same
 * time. The early tests call the settings functions directly, on texts or on files in a temporary
 * folder. The last two set several writers on one file: first through one SettingsUpdates object,
 * then through the file lock alone. An empty DesktopSettings stands for a refused text throughout,
 * so tests that must notice a loss put a value in at least one field.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "test_support.h"
#include "webframe/json.h"

namespace lanternhub {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Compared byte for byte: whole sizes keep their ".0", unset fields are written as null rather
// than left out, and no line end follows the last brace.
TEST(SettingsTest, WrittenFormIsExact) {
  auto text = format_settings({"testnet", 900.0, 640.0});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "{\n  \"network\": \"testnet\",\n  \"window_width\": 900.0,\n"
            "  \"window_height\": 640.0\n}");
  EXPECT_EQ(*format_settings({}),
            "{\n  \"network\": null,\n  \"window_width\": null,\n  \"window_height\": null\n}");
  EXPECT_EQ(*format_settings({std::nullopt, 900.5, 0.1}),
            "{\n  \"network\": null,\n  \"window_width\": 900.5,\n  \"window_height\": 0.1\n}");
}

TEST(SettingsTest, ReadsUnderTheRecordRules) {
  using S = DesktopSettings;
  // The expected record is empty both for a refused text and for one that simply has no known key,
  // such as "Network" with a capital letter.
  struct Case {
    const char* text;
    S expected;
  };
  // Some cases are less plain than they look: 1.5e2 is read as 150, 1e400 is too large for a
  // double, \xFF is not valid UTF-8, and the text that starts with \xEF\xBB\xBF carries a
  // byte-order mark. Doubled keys are harmless under "other" but refuse the text for "network".
  const Case cases[] = {
      {R"({"network": "mainnet"})", S{"mainnet", {}, {}}},
      {R"({"network": 5, "window_width": 800, "window_height": 600})", S{}},
      {R"({"window_width": 800})", S{{}, 800.0, {}}},
      {R"({"network": "Mainnet", "window_width": 1.5e2, "window_height": null})",
       S{"Mainnet", 150.0, {}}},
      {R"({"network": null, "other": {"x": 1, "x": 2}, "window_height": 7})", S{{}, {}, 7.0}},
      {R"({"other": 1, "other": 2, "network": "regtest"})", S{"regtest", {}, {}}},
      {R"({"network": "a", "network": "b"})", S{}},
      {R"({"window_width": "800"})", S{}},
      {R"({"window_width": true})", S{}},
      {R"({"Network": "mainnet"})", S{}},
      {R"(["regtest", 900, 700])", S{"regtest", 900.0, 700.0}},
      {R"(["regtest"])", S{"regtest", {}, {}}},
      {R"(["regtest", 1, 2, 3])", S{}},
      {R"([5])", S{}},
      {" \t\r\n{\"network\": \"testnet\"}\n ", S{"testnet", {}, {}}},
      {"", S{}},
      {"   ", S{}},
      {"\xEF\xBB\xBF{\"network\": \"testnet\"}", S{}},
      {R"({"network": "testnet"} {})", S{}},
      {R"({"network": "testnet"} x)", S{}},
      {R"("testnet")", S{}},
      {"null", S{}},
      {"42", S{}},
      {"{\"network\": \"t\xFF\"}", S{}},
      {R"({"window_width": 1e400})", S{}},
      {"{\"network\": \"testnet\",}", S{}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_settings(c.text), c.expected) << c.text;
}

TEST(SettingsTest, SaveCreatesTheFolderAndLoadReadsItBack) {
  TempDir dir;
  const auto path = dir / "lanternhub/settings.json";
  EXPECT_EQ(load_settings(path), DesktopSettings{});  // missing file

  const DesktopSettings s{"regtest", 1024.25, 700.0};
  ASSERT_TRUE(save_settings(path, s).ok());
  EXPECT_EQ(load_settings(path), s);
  // A plain save makes no lock file, and its temporary file is gone, so one name is left.
  EXPECT_EQ(testing::list_dir(dir / "lanternhub"), std::vector<std::string>{"settings.json"});
}

// Loading keeps no trace of "theme", so the save that follows drops it from the file.
TEST(SettingsTest, OnlyTheThreeKeysSurviveASave) {
  TempDir dir;
  const auto path = dir / "settings.json";
  write_file(path, R"({"network": "mainnet", "theme": "dark"})");
  DesktopSettings s = load_settings(path);
  s.window_width = 800;
  s.window_height = 600;
  ASSERT_TRUE(save_settings(path, s).ok());
  EXPECT_EQ(read_file(path).find("theme"), std::string::npos);
  EXPECT_EQ(load_settings(path), (DesktopSettings{"mainnet", 800.0, 600.0}));
}

TEST(SettingsTest, SaveErrors) {
  TempDir dir;
  write_file(dir / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it.
  auto no_dir = save_settings(dir / "file/lanternhub/settings.json", {});
  ASSERT_FALSE(no_dir.ok());
  // rfind with position 0 tests for a prefix; the system's own text follows it.
  EXPECT_EQ(no_dir.error().rfind("Failed to create settings dir: ", 0), 0u) << no_dir.error();

  // A folder stands where the settings file should go, so replacing it fails. The listing below
  // shows that no temporary file stays behind.
  std::filesystem::create_directories(dir / "settings.json");
  auto is_dir = save_settings(dir / "settings.json", {"testnet", {}, {}});
  ASSERT_FALSE(is_dir.ok());
  EXPECT_EQ(is_dir.error(), "Failed to write settings: Is a directory");
  EXPECT_EQ(testing::list_dir(dir.path()), (std::vector<std::string>{"file", "settings.json"}));

  // The number is refused before anything is written, so the file never appears.
  auto infinite = save_settings(dir / "s.json", {{}, std::numeric_limits<double>::infinity(), 1.0});
  ASSERT_FALSE(infinite.ok());
  EXPECT_EQ(infinite.error().rfind("Failed to serialize settings: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));
}

// The width of 800 is valid by itself, but the wrong network type empties the whole record. The
// next save therefore starts from nothing, and the file ends with the new size and no network.
TEST(SettingsTest, ADamagedFileIsReplacedByTheNextSave) {
  TempDir dir;
  const auto path = dir / "settings.json";
  write_file(path, R"({"network": 5, "window_width": 800})");
  DesktopSettings s = load_settings(path);
  s.window_width = 640;
  s.window_height = 480;
  ASSERT_TRUE(save_settings(path, s).ok());
  EXPECT_EQ(load_settings(path), (DesktopSettings{{}, 640.0, 480.0}));
}

// Window-size saves and network changes from many tasks at once: no update
// is lost, the newest size wins, and every read in between sees a whole file.
TEST(SettingsTest, ConcurrentUpdatesNeitherInterleaveNorGoBackwards) {
  TempDir dir;
  const auto path = dir / "lanternhub/settings.json";
  webframe::Runtime runtime(4);
  SettingsUpdates updates;

  std::atomic<bool> stop{false};
  std::atomic<int> broken_reads{0};
  // Reads without any lock while the updates run. Every update sets at least one field, so a text
  // that is not empty yet yields an empty record can only be a torn file. An empty text is not
  // counted.
  std::thread reader([&] {
    while (!stop) {
      const std::string text = read_file(path);
      if (!text.empty() && parse_settings(text) == DesktopSettings{}) ++broken_reads;
    }
  });

  constexpr int kSizes = 60;
  // All tickets are drawn in order before any task starts, so the largest belongs to the last size
  // whichever task gets to the mutex first.
  std::vector<uint64_t> tickets;
  for (int i = 1; i <= kSizes; ++i) tickets.push_back(updates.next_size_ticket());
  std::atomic<int> done{0};
  for (int i = 0; i < kSizes; ++i) {
    // `i` is copied, since the loop moves on before the task runs.
    runtime.spawn([&, i]() -> webframe::Task<void> {
      (void)co_await updates.save_window_size(path, 1000.0 + i, 500.0 + i, tickets[i]);
      ++done;
    });
    // The one network change is started in the middle of the size saves, so that saves can come
    // both before and after it.
    if (i == kSizes / 2) {
      runtime.spawn([&]() -> webframe::Task<void> {
        auto r = co_await updates.update(path, [](DesktopSettings& s) { s.network = "regtest"; });
        EXPECT_TRUE(r.ok());
        ++done;
      });
    }
  }
  // Sixty size saves and one network change; the locals they refer to must not go away before all
  // are done.
  ASSERT_TRUE(testing::eventually([&] { return done == kSizes + 1; }));
  stop = true;
  reader.join();

  EXPECT_EQ(broken_reads, 0);
  // The size of the last ticket, 1059 by 559, together with the network, which the size saves had
  // to carry over from the file.
  EXPECT_EQ(load_settings(path),
            (DesktopSettings{"regtest", 1000.0 + kSizes - 1, 500.0 + kSizes - 1}));
  // The lock file stays in the folder after use; temporary files do not.
  EXPECT_EQ(testing::list_dir(dir / "lanternhub"),
            (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

// Two hosts on one folder: each has its own updates object (so only the file
// lock orders them), and each update changes one field from what it reads.
// An update that wrote back a stale copy of the other's field would lose an
// increment.
TEST(SettingsTest, TwoHostsOnOneFolderLoseNoChange) {
  TempDir dir;
  const auto path = dir / "lanternhub/settings.json";
  constexpr int kUpdates = 150;
  // Each writer raises only its own field by one, starting from 0 when it is unset, and writes the
  // other back as it read it.
  auto writer = [&](bool width) {
    for (int i = 0; i < kUpdates; ++i) {
      auto r = update_settings_file(path, [&](DesktopSettings& s) {
        auto& field = width ? s.window_width : s.window_height;
        field = field.value_or(0) + 1;
      });
      // A failed ASSERT returns from this lambda only, so the other thread still runs to its end.
      ASSERT_TRUE(r.ok()) << r.error();
    }
  };
  std::thread first(writer, true), second(writer, false);
  first.join();
  second.join();
  // Both fields must reach 150; a single overwritten increment would leave one of them short.
  EXPECT_EQ(load_settings(path), (DesktopSettings{{}, double{kUpdates}, double{kUpdates}}));
}

}  // namespace
}  // namespace lanternhub
