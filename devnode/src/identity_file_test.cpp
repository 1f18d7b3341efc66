/*
 * Checks the sealed identity format by round trip: what seal_identity writes must open with the
 * same password, and each failure must carry the right kind. Damage to the header or the size has
 * to count as unreadable, while a seal that does not open counts as a wrong password. Each test
 * makes a new random key, so no stored file is needed.
 */
#include "identity_file.h"

#include <gtest/gtest.h>

namespace devnode {
namespace {

using Kind = UnlockError::Kind;

TEST(DevnodeIdentityFile, SealsAndUnlocksWithTheKeyInTheHeader) {
  for (KdfCost cost : {KdfCost::kFast, KdfCost::kStandard}) {
    const KeyPair key = KeyPair::generate();
    const std::string file = seal_identity(key, "correct horse", cost);
    ASSERT_EQ(file.size(), kIdentityFileSize);
    EXPECT_EQ(file.substr(0, 4), "VXID");
    EXPECT_EQ(static_cast<uint8_t>(file[4]), static_cast<uint8_t>(cost));
    // The host reads the key at bytes 5..36 without the password.
    EXPECT_EQ(file.substr(5, 32),
              std::string(reinterpret_cast<const char*>(key.public_key().data()), 32));
    auto unlocked = unlock_identity(file, "correct horse");
    // Ends the test on failure, since the next lines dereference the key.
    ASSERT_TRUE(unlocked.key.has_value());
    EXPECT_EQ(unlocked.key->public_key(), key.public_key());
    EXPECT_EQ(unlocked.key->seed(), key.seed());

    auto wrong = unlock_identity(file, "correct horsf");
    ASSERT_TRUE(wrong.error.has_value());
    EXPECT_EQ(wrong.error->kind, Kind::kWrongPassword);
  }
}

TEST(DevnodeIdentityFile, EmptyPasswordWorksLikeAnyOther) {
  const KeyPair key = KeyPair::generate();
  const std::string file = seal_identity(key, "", KdfCost::kFast);
  EXPECT_TRUE(unlock_identity(file, "").key.has_value());
  EXPECT_EQ(unlock_identity(file, "x").error->kind, Kind::kWrongPassword);
}

TEST(DevnodeIdentityFile, DamagedFilesAreUnreadableNotWrongPasswords) {
  const KeyPair key = KeyPair::generate();
  const std::string good = seal_identity(key, "pw", KdfCost::kFast);
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  std::string unknown_format = good;
  unknown_format[4] = 9;
  std::string swapped_key = good;
  swapped_key[10] ^= 1;  // the header no longer matches the sealed seed
  // 36 bytes is one short of the smallest header, format 9 is neither 1 nor 2, and 124 and 126
  // bytes miss the exact size of 125. Only swapped_key gets as far as opening the seal.
  const std::string cases[] = {
      "",
      std::string("VXID") + std::string(32, '\0'),  // 36 bytes: too short
      bad_magic,
      unknown_format,
      good.substr(0, good.size() - 1),
      good + "x",
      swapped_key,
  };
  for (const auto& c : cases) {
    auto r = unlock_identity(c, "pw");
    ASSERT_TRUE(r.error.has_value()) << c.size();
    EXPECT_EQ(r.error->kind, Kind::kUnreadable) << r.error->message;
  }
  // A changed sealed byte cannot be told from a wrong password.
  std::string sealed = good;
  // Offset 122 falls inside the box, which starts at 77, so its MAC check fails.
  sealed[good.size() - 3] ^= 1;
  EXPECT_EQ(unlock_identity(sealed, "pw").error->kind, Kind::kWrongPassword);
}

}  // namespace
}  // namespace devnode
