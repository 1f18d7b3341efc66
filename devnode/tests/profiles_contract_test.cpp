// Profiles decoded from profile posts, and media objects, against the
// real qn.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "action_builder.h"
#include "qn_node.h"
#include "verify/address.h"

namespace devnode::testing {
namespace {

const TestKey kProfileMember = TestKey::from_byte(0xb1);

class QnProfiles : public ::testing::Test {
 protected:
  // One node serves the whole suite, so what one test writes is still there in the next. The key
  // given to --genesis is the same one that signs the posts and the space in these tests.
  static void SetUpTestSuite() { node_ = new Node({"--genesis", kProfileMember.pk_hex()}); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // Posts with an empty title into the profile space worked out from the key. result() throws on a
  // refusal, so a body the node turns down ends the test here and not at some later check.
  static void profile_post(const std::string& body, uint64_t ts) {
    node_->result(
        "submit_post",
        post_params(kProfileMember, profile_space_hex(kProfileMember.pk_hex()), "", body, ts));
  }
  static Node* node_;
};
Node* QnProfiles::node_ = nullptr;

TEST_F(QnProfiles, ProfilePostsDecodeNewestSegmentFirstInEitherIdForm) {
  const std::string pk = kProfileMember.pk_hex();
  PublicKey key{};
  // encode_address takes a PublicKey, so the key bytes are copied over. std::copy checks no
  // bounds: PublicKey must be at least as long as pk().
  std::copy(kProfileMember.pk().begin(), kProfileMember.pk().end(), key.begin());
  const std::string address = encode_address(key);
  // A key without a profile gives a JSON null result, not an error, which would make result()
  // throw. This must run before the first profile_post below.
  EXPECT_TRUE(node_->result("get_user_profile", Json{{"user_id", pk}}).is_null());

  // The base lies 100 s back, so the latest offset used, ts + 5, is still in the past when it is
  // sent.
  const uint64_t ts = unix_now() - 100;
  // The forum's two posts, avatar first.
  profile_post(R"([PROFILE_AVATAR]{"contentId":"ab12","format":"png","updatedAt":1})", ts);
  profile_post(
      R"([PROFILE_INFO]{"displayName":"Mia","bio":"Hi","website":"mia.example","updatedAt":2})",
      ts + 1);
  for (const std::string& id : {pk, address}) {
    const auto p = node_->result("get_user_profile", Json{{"user_id", id}});
    EXPECT_EQ(p["display_name"], "Mia") << id;
    EXPECT_EQ(p["bio"], "Hi");
    EXPECT_EQ(p["website"], "mia.example");
    EXPECT_EQ(p["avatar_content_id"], "ab12");
    // The time comes from the newer post, not from the updatedAt inside its body, which is 2 here.
    EXPECT_EQ(p["updated_at"], ts + 1);
  }
  // The profile space is the shared id of the key, listed as a profile space.
  bool listed = false;
  const Json spaces = node_->result("list_spaces", Json{{"limit", 500}});
  for (const auto& s : spaces["spaces"]) {
    // A space with the right id but another class leaves the flag false, so this checks both at
    // once.
    if (s["space_id_hex"] == profile_space_hex(pk)) listed = s["class"] == "profile";
  }
  EXPECT_TRUE(listed);

  // The feed's one post with both segments replaces both; an older post
  // arriving later changes nothing.
  profile_post(
      "[PROFILE_AVATAR]{\"contentId\":\"cd34\",\"format\":\"jpeg\",\"updatedAt\":3}\n---\n"
      "[PROFILE_INFO]{\"displayName\":\"Mia R\",\"updatedAt\":3}",
      ts + 5);
  // ts + 2 is newer than the first info post (ts + 1) but older than the one in force (ts + 5), so
  // "Old" must lose although it arrives last.
  profile_post(R"([PROFILE_INFO]{"displayName":"Old","updatedAt":0})", ts + 2);
  const auto p = node_->result("get_user_profile", Json{{"user_id", pk}});
  EXPECT_EQ(p["display_name"], "Mia R");
  // A segment is replaced as a whole: the new info has no bio, and the "Hi" from ts + 1 is not
  // carried over.
  EXPECT_TRUE(p["bio"].is_null());
  EXPECT_EQ(p["avatar_content_id"], "cd34");

  // Content results carry the author's display name.
  const auto space = node_->result(
      "create_space", create_space_params(kProfileMember, "Profiles", unix_now(), true));
  const std::string id = node_->result(
      "submit_post",
      post_params(kProfileMember, space["space_id"], "t", "b", unix_now()))["content_id"];
  EXPECT_EQ(node_->result("get_content", Json{{"content_id", id}})["display_name"], "Mia R");
  // The profile posts are records, not posts of the member's page.
  const auto mine = node_->result("get_user_posts", Json{{"user_id", pk}});
  // Five posts by this key exist by now, four of them profile posts, and only the fifth counts.
  // ASSERT, because the next line indexes items[0] and a const Json array does no bounds check.
  ASSERT_EQ(mine["total"], 1);
  EXPECT_EQ(mine["items"][0]["content_id"], id);
  EXPECT_EQ(node_->result("get_achievements", Json{{"user_id", address}})["achievements"],
            Json::array());
}

TEST_F(QnProfiles, TheNodesOwnProfileCarriesItsIdentityName) {
  // The raw literal picks the const char* overload, which sends the text as it stands instead of
  // quoting it as a JSON string.
  node_->result("set_identity_name", R"({"name":"Home Node"})", "cookie");
  const auto p = node_->result("get_user_profile", Json{{"user_id", node_->public_key()}});
  EXPECT_EQ(p["name"], "Home Node");
  // The identity name and the display name are separate fields: the node's key has posted no
  // profile, so only the first is set.
  EXPECT_TRUE(p["display_name"].is_null());
}

TEST_F(QnProfiles, MediaRoundTripsByHashWithinTheCap) {
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3};
  const auto up = node_->result("upload_media",
                                Json{{"data", base64(png)}, {"media_type", "image/png"}}, "cookie");
  EXPECT_TRUE(up["success"].get<bool>());
  EXPECT_EQ(up["media_hash"], hex(sha256(png)));
  // Hash and size are those of the decoded bytes: 11 here, not the 16 characters of the base64
  // text.
  EXPECT_EQ(up["size_bytes"], png.size());
  std::string upper = hex(sha256(png));
  // Lookup must ignore the case of the hash. The cast to unsigned char is needed since toupper is
  // undefined for negative char values.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const auto got = node_->result("get_media", Json{{"media_hash", upper}});
  EXPECT_EQ(got["media_type"], "image/png");
  EXPECT_EQ(got["data"], base64(png));
  EXPECT_EQ(got["size_bytes"], png.size());

  // Exactly 1024 * 1024 bytes must pass, and one more is refused below. The cap counts decoded
  // bytes, as the base64 text of this upload is already 1398104 characters long.
  const Bytes cap(1048576, 0x42);
  EXPECT_EQ(node_->result("upload_media",
                          Json{{"data", base64(cap)}, {"media_type", "encrypted:image/jpeg"}},
                          "cookie")["size_bytes"],
            1048576);
  const Refusal cases[] = {
      {"one byte over the cap",
       {{"data", base64(Bytes(1048577, 1))}, {"media_type", "image/png"}},
       -32602,
       "cap"},
      {"another type",
       {{"data", base64(png)}, {"media_type", "image/svg+xml"}},
       -32602,
       "media_type"},
      {"not base64", {{"data", "***"}, {"media_type", "image/png"}}, -32602, "base64"},
  };
  expect_refusals(*node_, "upload_media", cases, "cookie");
  // A well-formed hash that was never uploaded, so the answer is "not found" and not a parameter
  // error.
  EXPECT_EQ(node_->failure("get_media", Json{{"media_hash", std::string(64, 'f')}}).code, -32004);
  // Sealing into a private space acts with the node's keys.
  const Json into_space = {{"data", base64(png)},
                           {"media_type", "image/png"},
                           {"space_id", "04" + std::string(30, '1')}};
  // Without the cookie the call stops at authorization with 401. With it, the call gets further
  // and fails because the node holds no key for that space.
  EXPECT_EQ(node_->failure("upload_media", into_space).status, 401);
  EXPECT_NE(node_->failure("upload_media", into_space, "cookie").message.find("no key"),
            std::string::npos);
}

}  // namespace
}  // namespace devnode::testing
