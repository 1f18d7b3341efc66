/*
 * Checks that a user keeps one key across repeated starts, simultaneous starts, a damaged file and
 * a keyring that comes and goes. The file cases call key_from_file directly, the keyring cases
 * pass a fake lookup to load_protection_key_with, and load_protection_key is run without a session
 * bus. Temporary folders keep the tests' keys apart.
 */
#include "protection_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "webframe/testing/files.h"
#include "webframe/testing/temp_dir.h"
#include "webframe/text.h"

namespace framelet {
namespace {

namespace fs = std::filesystem;
using webframe::testing::read_file;
using webframe::testing::TempDir;
using webframe::testing::write_file;

unsigned mode_of(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ProtectionKey, TheFileKeyIsMadeOnceAndReadableOnlyByTheUser) {
  TempDir dir;
  // The parent folder does not exist yet; key_from_file has to create it.
  const fs::path file = dir / "korvalent" / "storage-protection.key";
  auto key = key_from_file(file);
  ASSERT_TRUE(key) << key.error();
  auto bytes = webframe::base64_decode(*key);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 32u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(*key_from_file(file), *key);
  EXPECT_NE(*key_from_file(dir / "elsewhere.key"), *key);

  // Loosened by hand: read as it is, and made private again.
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(*key_from_file(file), *key);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(ProtectionKey, ShellsStartingTogetherShareOneKey) {
  TempDir dir;
  const fs::path file = dir / "storage-protection.key";
  // One slot per thread, sized before the threads start: each thread holds a reference into the
  // vector, which must not grow meanwhile. An error's text goes into the slot too, so a single
  // failure shows up as a mismatch.
  std::vector<std::string> keys(8);
  std::vector<std::thread> threads;
  for (auto& k : keys) {
    threads.emplace_back([&k, &file] {
      auto r = key_from_file(file);
      k = r ? *r : r.error();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& k : keys) EXPECT_EQ(k, keys.front());
  EXPECT_EQ(read_file(file), keys.front() + "\n");
}

TEST(ProtectionKey, ADamagedFileIsKeptAsideAndReplaced) {
  TempDir dir;
  const fs::path file = dir / "storage-protection.key";
  // This text does not decode to 32 bytes, so it is moved to the first free name, ending in 1.
  write_file(file, "not a key");
  auto key = key_from_file(file);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(read_file(dir / "storage-protection.key.damaged-1"), "not a key");
  EXPECT_EQ(read_file(file), *key + "\n");
}

// A keyring that holds at most one key, as the Secret Service does here.
struct FakeKeyring {
  std::optional<std::string> held;
  bool reachable = true;
  // The lookup keeps a pointer to this object, which must therefore outlive it and stay in place;
  // in return, later changes to the fields reach a lookup made earlier.
  Keyring lookup() {
    return [this](const std::optional<std::string>& seed) -> webframe::Result<std::string> {
      if (!reachable) return webframe::make_error("no keyring");
      // A seed wins over the built-in key. That key is 32 bytes of 7, the right length to be
      // accepted when read back from the file.
      if (!held)
        held = seed ? *seed
                    : std::string(
                          webframe::base64_encode(std::vector<uint8_t>(kProtectionKeyBytes, 7)));
      return *held;
    };
  }
};

TEST(ProtectionKey, TheUserKeepsOneKeyWithOrWithoutTheKeyring) {
  TempDir dir;
  FakeKeyring keyring;
  const Keyring lookup = keyring.lookup();
  // The keyring makes the key: the file gets the same one, for the user alone.
  auto first = load_protection_key_with(dir / "k.key", dir / "k.lock", &lookup);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(read_file(dir / "k.key"), *first + "\n");
  EXPECT_EQ(mode_of(dir / "k.key"), 0600u);
  // A start without the keyring finds that key.
  EXPECT_EQ(*load_protection_key_with(dir / "k.key", dir / "k.lock", nullptr), *first);
  // The existing lookup now fails, so the answer has to come from the file written on the first
  // call.
  keyring.reachable = false;
  EXPECT_EQ(*load_protection_key_with(dir / "k.key", dir / "k.lock", &lookup), *first);

  // A key the file held before a keyring ran is the one the keyring keeps.
  TempDir other;
  FakeKeyring empty;
  const Keyring fresh = empty.lookup();
  auto from_file = load_protection_key_with(other / "k.key", other / "k.lock", nullptr);
  ASSERT_TRUE(from_file);
  // The file's key travels as the seed into the empty keyring, so both end up with the same one.
  EXPECT_EQ(*load_protection_key_with(other / "k.key", other / "k.lock", &fresh), *from_file);
  EXPECT_EQ(empty.held, *from_file);
}

TEST(ProtectionKey, WithoutASessionBusTheFileIsUsed) {
  TempDir dir;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto key = load_protection_key(dir / "k.key", dir / "k.lock");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(read_file(dir / "k.key"), *key + "\n");
}

}  // namespace
}  // namespace framelet
