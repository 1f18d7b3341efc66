/*
 * Tests the identity code against real files in temporary folders and real child processes.
 * identity_bytes builds files of a chosen length and magic for the reader, while write_script puts
 * a shell script in the place of the program that creates identities. The scripts record what they
 * were given, or fail or hang on purpose, so the tests can check arguments, environment, error
 * texts and the time limit.
 */
#include "identity.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <array>

#include "test_support.h"

namespace lanternhub {
namespace {

namespace fs = std::filesystem;
using testing::list_dir;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Lays out the magic, one byte and 32 equal key bytes, then cuts or pads to total: 36 loses the
// last key byte, 500 adds 463 filler bytes.
std::string identity_bytes(uint8_t key_byte, size_t total = 37, std::string magic = "VXID") {
  std::string bytes = magic;
  bytes.push_back('\x01');
  for (size_t i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(key_byte));
  bytes.resize(total, '\x7f');
  return bytes;
}

TEST(IdentityTest, AccountAddresses) {
  std::array<uint8_t, 32> key{};
  // Reference values from the BIP 350 reference encoder.
  EXPECT_EQ(*account_address(key),
            "vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq33r6u0");
  key.fill(0xff);
  EXPECT_EQ(*account_address(key),
            "vx1qrllllllllllllllllllllllllllllllllllllllllllllllllll79mhd7v");
  // The bytes 1 to 32 all differ, so a shifted or reordered key would give another address, which
  // the uniform keys above cannot show.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(*account_address(key),
            "vx1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqct07sv");
  EXPECT_EQ(account_address(key)->size(), 62u);
}

TEST(IdentityTest, ReadsTheFileByItsLayout) {
  struct Case {
    std::string bytes;
    std::string result;  // the address, or the error text
  };
  const std::string zero_key_address =
      "vx1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq33r6u0";
  std::string other_byte4 = identity_bytes(0, 60);
  // Index 4 lies between the magic and the key; the address must not depend on it.
  other_byte4[4] = '\x55';
  // The ten X bytes are both too short and wrong in their magic, which pins the order of the
  // checks: length first.
  const Case cases[] = {
      {identity_bytes(0), zero_key_address},
      {identity_bytes(0, 500), zero_key_address},  // bytes from 37 on are qn's
      {other_byte4, zero_key_address},
      {identity_bytes(0, 36), "Invalid identity file: too short"},
      {std::string("XXXXXXXXXX"), "Invalid identity file: too short"},
      {std::string(), "Invalid identity file: too short"},
      {identity_bytes(0, 37, "VXIE"), "Invalid identity file: bad magic"},
      {identity_bytes(0, 37, "vxid"), "Invalid identity file: bad magic"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "identity.enc", c.bytes);
    auto status = read_identity_file(dir.path());
    // A case does not say whether it should succeed. Its result is compared with the address or
    // the error, and the two kinds of text cannot be confused.
    if (status.ok()) {
      EXPECT_TRUE(status->exists);
      EXPECT_EQ(status->address.value_or(""), c.result);
    } else {
      EXPECT_EQ(status.error(), c.result);
    }
  }
}

TEST(IdentityTest, MissingAndUnreadableFiles) {
  TempDir dir;
  auto none = read_identity_file(dir.path());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, IdentityStatus{});
  EXPECT_EQ(none->to_json().dump(), R"({"exists":false,"address":null})");
  // A missing folder counts as a missing file.
  EXPECT_TRUE(read_identity_file(dir / "no-such-folder")->exists == false);

  // A directory of that name passes the existence check and can be opened for reading; it is the
  // read that fails.
  fs::create_directories(dir / "identity.enc");
  auto is_dir = read_identity_file(dir.path());
  ASSERT_FALSE(is_dir.ok());
  EXPECT_EQ(is_dir.error(), "Failed to read identity: Is a directory");
}

TEST(IdentityTest, ArchivesNeverReplaceAnEarlierArchive) {
  TempDir dir;
  ASSERT_TRUE(archive_identity(dir.path(), 1700000000).ok());  // nothing to archive
  EXPECT_TRUE(list_dir(dir.path()).empty());

  write_file(dir / "identity.enc", "one");
  ASSERT_TRUE(archive_identity(dir.path(), 1700000000).ok());
  // The second archive uses the same seconds, so its name is taken and it gets "-2"; the third has
  // a new second and needs no suffix.
  write_file(dir / "identity.enc", "two");
  ASSERT_TRUE(archive_identity(dir.path(), 1700000000).ok());
  write_file(dir / "identity.enc", "three");
  ASSERT_TRUE(archive_identity(dir.path(), 1700000001).ok());

  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"identity.enc.bak-1700000000",
                                                            "identity.enc.bak-1700000000-2",
                                                            "identity.enc.bak-1700000001"}));
  EXPECT_EQ(read_file(dir / "identity.enc.bak-1700000000"), "one");
  EXPECT_EQ(read_file(dir / "identity.enc.bak-1700000000-2"), "two");
  EXPECT_EQ(read_identity_file(dir.path())->exists, false);
}

TEST(IdentityTest, CreateArguments) {
  const fs::path base = "/home/u/.config/korvalent";
  using V = std::vector<std::string>;
  // Mainnet is the network without a flag.
  EXPECT_EQ(identity_create_args("mainnet", base),
            (V{"identity", "create", "--data-dir", base.string()}));
  EXPECT_EQ(identity_create_args("testnet", base),
            (V{"--testnet", "identity", "create", "--data-dir", base.string()}));
  EXPECT_EQ(identity_create_args("regtest", base),
            (V{"--regtest", "identity", "create", "--data-dir", base.string()}));
}

// A stand-in for `qn` written as a shell script, so the host runs a real
// child process with real pipes.
fs::path write_script(const fs::path& dir, const std::string& body) {
  const fs::path path = dir / "qn";
  write_file(path, "#!/bin/sh\n" + body + "\n");
  // The script is started directly as a program, so it needs the execute permission as well as its
  // #! line.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(IdentityTest, CreateRunsQnWithThePasswordOnlyInItsEnvironment) {
  TempDir dir;
  // The script saves its arguments one to a line, and the password next to them.
  // "${KORVALENT_PASSWORD-unset}" yields "unset" only when the variable is missing, so an empty
  // password can be told from none.
  const auto exe = write_script(dir.path(), R"(
printf '%s\n' "$@" > "$(dirname "$0")/args"
printf '%s' "${KORVALENT_PASSWORD-unset}" > "$(dirname "$0")/password"
echo "created"; echo "warning" >&2
exit 0)");
  ASSERT_TRUE(run_identity_create(exe, identity_create_args("testnet", dir / "korvalent"),
                                  "s3cret pass", std::chrono::seconds(30))
                  .ok());
  EXPECT_EQ(read_file(dir / "args"),
            "--testnet\nidentity\ncreate\n--data-dir\n" + (dir / "korvalent").string() + "\n");
  EXPECT_EQ(read_file(dir / "password"), "s3cret pass");

  // An empty password must still be set in the environment, not dropped.
  ASSERT_TRUE(run_identity_create(exe, {}, "", std::chrono::seconds(30)).ok());
  EXPECT_EQ(read_file(dir / "password"), "");
}

TEST(IdentityTest, CreateFailures) {
  struct Case {
    const char* script;
    const char* error;
  };
  // The two spaces after the colon are the one in the message and the one between two empty
  // outputs. In the second case the error output comes first although it was printed last, and its
  // byte \377 becomes the three-byte replacement character. A child killed by a signal counts as
  // failed too.
  const Case cases[] = {
      {"exit 1", "Failed to create identity:  "},
      {"printf 'out\\n'; printf 'bad \\377 pass' >&2; exit 5",
       "Failed to create identity: bad \xEF\xBF\xBD pass out\n"},
      {"kill -9 $$", "Failed to create identity:  "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r =
        run_identity_create(write_script(dir.path(), c.script), {}, "pw", std::chrono::seconds(30));
    ASSERT_FALSE(r.ok()) << c.script;
    EXPECT_EQ(r.error(), c.error);
  }

  TempDir dir;
  auto missing = run_identity_create(dir / "binaries/qn", {}, "pw", std::chrono::seconds(30));
  ASSERT_FALSE(missing.ok());
  // Only the start is compared, as the rest is the cause reported by the spawn.
  EXPECT_EQ(missing.error().rfind("Failed to run identity create: ", 0), 0u) << missing.error();
}

TEST(IdentityTest, AQnThatHangsIsKilledAtTheLimit) {
  TempDir dir;
  // With exec, sleep takes over the shell's process, so the recorded pid is that of the process
  // that hangs and must be killed.
  const auto exe = write_script(dir.path(), "echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
  auto r = run_identity_create(exe, {}, "pw", std::chrono::milliseconds(500));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to run identity create: qn did not finish within 500 ms");
  const int pid = std::stoi(read_file(dir / "pid"));
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for would
  // still be found, so this checks the wait as well as the kill.
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

}  // namespace
}  // namespace lanternhub
