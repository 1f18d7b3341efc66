// Private spaces with browser-held keys against the real qn: creation with
// the creator's own key box, invitations in each client's proof form,
// acceptance with and without the acceptor in the text, members-only
// content, kicks that rotate the key for every member who stays, leaving;
// follows and saves tied to the caller. Key boxes are sealed and opened
// here with libsodium, envelopes with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

// Each identity comes from its own fixed byte, so the four keys are the same on every run and
// differ from one another. kPrivateStranger never becomes a member of a space here; it stands for
// a caller who signs correctly but has no rights.
const TestKey kAdmin = TestKey::from_byte(0x51);
const TestKey kBob = TestKey::from_byte(0x52);
const TestKey kCarol = TestKey::from_byte(0x53);
const TestKey kPrivateStranger = TestKey::from_byte(0x54);

// The length must stay 32: gcm() hands the bytes to AES-256 as a bare pointer, so a shorter key
// would be read past its end.
Bytes random_key() {
  Bytes k(32);
  randombytes_buf(k.data(), k.size());
  return k;
}

// iv | ciphertext | tag under `key`.
Bytes gcm(const Bytes& key, const std::string& plain) {
  // GCM in OpenSSL expects a 12-byte iv unless told otherwise, so no control call sets the length.
  // The iv is fresh on each call, so sealing the same text twice gives different bytes.
  Bytes iv(12);
  randombytes_buf(iv.data(), iv.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // GCM ciphertext is as long as the plain text, and the 16 bytes more are for the tag. "hello"
  // gives 5 + 16 = 21 bytes here and 33 once the iv is put in front.
  Bytes out(plain.size() + 16);
  int len = 0, fin = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const uint8_t*>(plain.data()),
                    static_cast<int>(plain.size()));
  // GCM has no padding, so this writes no further bytes, but it must run before the tag can be
  // fetched.
  EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
  // The tag goes straight after the ciphertext, which ends at plain.size().
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return concat({iv, out});
}

// The text form of a sealed item: the base64 of iv, ciphertext and tag between a fixed marker and
// a closing bracket. open_envelope() is used below to reverse it.
std::string envelope(const Bytes& key, const std::string& plain) {
  return "[PRIVATE:v1:" + base64(gcm(key, plain)) + "]";
}

// The node gets the name only as ciphertext and the key only inside a box the creator sealed to
// itself, so nothing in these parameters shows it the key. The creator and the time are bound by
// the signed text.
Json create_params(const TestKey& creator, const Bytes& key, const std::string& name, uint64_t ts) {
  const std::string text = "create_private_space:" + creator.pk_hex() + ":" + std::to_string(ts);
  Json p = {{"name", hex(gcm(key, name))},
            {"creator", creator.pk_hex()},
            {"creator_encrypted_key", hex(seal_key_box(key, creator, creator.pk()))},
            {"signature", creator.sign_text(text)}};
  // The proof is mined over the hash of the very text that is signed, with the same time, so a
  // change to the text or to ts must reach both.
  put_proof(p, mine_action(kSpaceCreation, sha256(text), creator.pk(), ts, 0));
  return p;
}

// Builds either of two signed texts: "accept_invite:<hash>:<acceptor>:<ts>" when with_acceptor is
// set, otherwise "accept_invite:<hash>:<ts>". The acceptor field is sent in both cases, so the
// node can tell whose key to check the signature with.
Json accept_params(const TestKey& who, const std::string& hash, bool with_acceptor, uint64_t ts) {
  const std::string text = "accept_invite:" + hash + ":" +
                           (with_acceptor ? who.pk_hex() + ":" : std::string()) +
                           std::to_string(ts);
  return {{"invite_hash", hash},
          {"acceptor", who.pk_hex()},
          {"signature", who.sign_text(text)},
          {"timestamp", ts}};
}

// Finds a space in the caller's own listing by its hex id, not its bech32 form. The result is JSON
// null when the space is not listed, which is how the tests below check that a membership has
// ended.
Json my_space(Node& node, const TestKey& who, const std::string& space_hex) {
  const Json list = node.result_as(who, "get_my_private_spaces", {{"user", who.pk_hex()}});
  for (const auto& s : list["spaces"]) {
    if (s["space_id"] == space_hex) return s;
  }
  return nullptr;
}

TEST(QnPrivateSpaces, CreateInviteAcceptPostKickAndLeave) {
  Node node({"--auto-sponsor"});
  // One time serves the whole test, so two calls built from the same arguments sign the same text.
  // Where a distinct request is wanted, the time is changed on purpose.
  const uint64_t now = unix_now();
  const Bytes key = random_key();

  const Json created =
      node.result("create_private_space", create_params(kAdmin, key, "Team room", now));
  const std::string space = created["space_id"];
  // The id is 16 bytes written as 32 hex digits, and a private space's id starts with the byte 04.
  ASSERT_EQ(space.size(), 32u);
  EXPECT_EQ(space.substr(0, 2), "04");
  // rfind with position 0 is a prefix test. The response carries the id in two forms, and both are
  // used below: the hex one in signed texts, the bech32 one for content.
  EXPECT_EQ(created["space_id_bech32"].get<std::string>().rfind("sp1", 0), 0u);

  // The listing hands the creator its own box back; it opens to the key.
  Json mine = my_space(node, kAdmin, space);
  // This must stop the test on failure, as the checks below index into the entry and a space that
  // is not listed comes back as null.
  ASSERT_TRUE(mine.is_object());
  EXPECT_EQ(mine["role"], "admin");
  // Versions count from 0, which is why the first kick below has to announce version 1.
  EXPECT_EQ(mine["key_version"], 0);
  EXPECT_EQ(mine["member_count"], 1);
  // The inviter field names whoever sealed the box, as its public key is needed to open it. For
  // the creator that is the creator itself.
  EXPECT_EQ(mine["inviter"], kAdmin.pk_hex());
  EXPECT_EQ(
      open_key_box(unhex(mine["encrypted_space_key"].get<std::string>()), kAdmin, kAdmin.pk()),
      key);

  // Per-user lists belong to their user.
  EXPECT_EQ(node.call("get_my_private_spaces", Json{{"user", kAdmin.pk_hex()}}.dump()).status, 401);
  EXPECT_EQ(node.failure_as(kBob, "get_my_private_spaces", {{"user", kAdmin.pk_hex()}}).code,
            -32001);

  // Bob is invited in the forum's form and accepts with the acceptor in
  // the text; Carol in the chat's and accepts without.
  const std::string bob_hash =
      node.result("invite_to_space",
                  invite_params(kAdmin, space, kBob, key, InviteForm::kForum, now))["invite_hash"];
  const std::string carol_hash =
      node.result("invite_to_space",
                  invite_params(kAdmin, space, kCarol, key, InviteForm::kChat, now))["invite_hash"];
  // Bob's list holds one entry although two invitations are open, because Carol's is not his to
  // see.
  const Json invites = node.result_as(kBob, "get_my_invites", {{"user", kBob.pk_hex()}})["invites"];
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0]["space_id"], space);
  EXPECT_EQ(invites[0]["inviter"], kAdmin.pk_hex());
  // The box was sealed by the admin for Bob, so it takes Bob's secret key and the admin's public
  // key to open it.
  EXPECT_EQ(
      open_key_box(unhex(invites[0]["encrypted_space_key"].get<std::string>()), kBob, kAdmin.pk()),
      key);

  // Each row holds a label, the parameters, the expected code and a part of the message. The rows
  // run before Bob accepts, so they meet an open invitation, and his acceptance afterwards shows
  // that a refused attempt does not use it up.
  const Refusal accept_cases[] = {
      {"another's invitation", accept_params(kCarol, bob_hash, true, now), -32602,
       "addressed to another identity"},
      {"forged",
       [&] {
         // Only the signer is wrong here: the acceptor is still Bob, and the text is the form
         // without the acceptor, which the node takes from Carol below.
         Json p = accept_params(kBob, bob_hash, true, now);
         p["signature"] =
             kPrivateStranger.sign_text("accept_invite:" + bob_hash + ":" + std::to_string(now));
         return p;
       }(),
       -32602, "not a signature by acceptor"},
      {"unknown", accept_params(kBob, std::string(64, 'e'), true, now), -32004,
       "Invitation not found"},
  };
  expect_refusals(node, "accept_invite", accept_cases);
  EXPECT_EQ(node.result("accept_invite", accept_params(kBob, bob_hash, true, now))["space_id"],
            space);
  // The time is moved by one so that this is a newly signed request and not the same one sent
  // twice; the refusal is then about the state of the invitation.
  EXPECT_NE(node.failure("accept_invite", accept_params(kBob, bob_hash, true, now + 1))
                .message.find("answered already"),
            std::string::npos);
  node.result("accept_invite", accept_params(kCarol, carol_hash, false, now));
  // Three members: the admin, Bob and Carol. Bob may read the list although he is not an admin.
  const Json members = node.result_as(kBob, "get_space_members", {{"space_id", space}});
  EXPECT_EQ(members["count"], 3);

  // Content: members write and read; nobody else does.
  const std::string sp = created["space_id_bech32"];
  // The body is sealed on the client under the space key, and the post is addressed by the bech32
  // id.
  const Json post =
      node.result("submit_post", post_params(kBob, sp, "", envelope(key, "hello"), now));
  const std::string post_id = post["content_id"];
  EXPECT_EQ(node.result_as(kCarol, "list_space_content", {{"space_id", sp}})["total"], 1);
  EXPECT_EQ(node.call("list_space_content", Json{{"space_id", sp}}.dump()).status, 401);
  // A signed caller who is no member gets -32004, the code an unknown space gets in the invitation
  // test, so the code alone does not tell the two apart. The listing, the single item, its replies
  // and posting must all agree on this.
  EXPECT_EQ(node.failure_as(kPrivateStranger, "list_space_posts", {{"space_id", space}}).code,
            -32004);
  EXPECT_EQ(node.failure_as(kPrivateStranger, "get_content", {{"content_id", post_id}}).code,
            -32004);
  EXPECT_EQ(node.failure_as(kPrivateStranger, "get_replies", {{"content_id", post_id}}).code,
            -32004);
  EXPECT_EQ(
      node.failure("submit_post", post_params(kPrivateStranger, sp, "", envelope(key, "x"), now))
          .code,
      -32004);

  // The kick of Carol: refused while wrong, then the key turns for the
  // admin and Bob only.
  const Bytes next = random_key();
  // Maps each staying member's public key in hex to the new key sealed for that member. The admin
  // needs an entry too, or it would be left without the new key, and Carol must have none.
  const Json boxes = {{kAdmin.pk_hex(), hex(seal_key_box(next, kAdmin, kAdmin.pk()))},
                      {kBob.pk_hex(), hex(seal_key_box(next, kAdmin, kBob.pk()))}};
  // The admin's box alone. With Bob staying, this set is incomplete and the kick has to be refused
  // as a whole.
  const Json missing_bob = {{kAdmin.pk_hex(), boxes[kAdmin.pk_hex()]}};
  // Names Carol as the member, but the proof put in is mined over the hash of Bob's key. The other
  // arguments are those of the valid kick, which leaves the proof as the reason for refusal.
  Json over_other_bytes = kick_params(kAdmin, space, kCarol, boxes, 1, now, 7);
  put_proof(over_other_bytes, mine_action(7, sha256(kBob.pk()), kAdmin.pk(), now, 0));
  // These run while the space is still at version 0, so the only version accepted is 1 and the
  // stale row sends 0. None of them may change anything, since the kick after them still has to
  // succeed with version 1.
  const Refusal kick_cases[] = {
      {"not admin", kick_params(kBob, space, kCarol, boxes, 1, now), -32602, "may not kick"},
      {"oneself", kick_params(kAdmin, space, kAdmin, boxes, 1, now), -32602, "cannot kick itself"},
      {"stale version", kick_params(kAdmin, space, kCarol, boxes, 0, now), -32602,
       "key_version must be"},
      {"a member left out", kick_params(kAdmin, space, kCarol, missing_bob, 1, now), -32602,
       "lacks a key box"},
      {"a non-member", kick_params(kAdmin, space, kPrivateStranger, boxes, 1, now), -32602,
       "member is not a member"},
      {"a proof over another key", over_other_bytes, -32602, "proof"},
  };
  expect_refusals(node, "kick_member", kick_cases);
  const Json kicked = node.result("kick_member", kick_params(kAdmin, space, kCarol, boxes, 1, now));
  EXPECT_EQ(kicked["key_version"], 1);
  // Bob did nothing to get the new key: his listing now carries the box from the kick, with the
  // admin as its sealer, and it opens to the new key.
  const Json bob_view = my_space(node, kBob, space);
  EXPECT_EQ(bob_view["key_version"], 1);
  EXPECT_EQ(bob_view["inviter"], kAdmin.pk_hex());
  EXPECT_EQ(
      open_key_box(unhex(bob_view["encrypted_space_key"].get<std::string>()), kBob, kAdmin.pk()),
      next);
  // The kicked member loses both the listing entry and the content, and is answered like any other
  // non-member.
  EXPECT_TRUE(my_space(node, kCarol, space).is_null());
  EXPECT_EQ(node.failure_as(kCarol, "list_space_content", {{"space_id", sp}}).code, -32004);
  EXPECT_EQ(node.result_as(kBob, "get_space_members", {{"space_id", space}})["count"], 2);

  // Leaving.
  EXPECT_TRUE(node.result("leave_space", leave_params(kBob, space, now))["success"]);
  EXPECT_TRUE(my_space(node, kBob, space).is_null());
}

TEST(QnPrivateSpaces, InvitationFormsAndRefusals) {
  Node node({"--auto-sponsor"});
  const uint64_t now = unix_now();
  const Bytes key = random_key();
  const std::string space =
      node.result("create_private_space", create_params(kAdmin, key, "Forms", now))["space_id"];
  // This invitation stays open while the refusals run. The replayed row repeats it, and the
  // decline further down answers it.
  node.result("invite_to_space", invite_params(kAdmin, space, kBob, key, InviteForm::kFeed, now));
  Json expired = invite_params(kAdmin, space, kCarol, key, InviteForm::kForum, now);
  // Ten seconds before now, so the invitation has already run out when it arrives.
  expired["expires_at"] = now - 10;
  // Signed correctly by its own inviter, so the refusal rests on the stranger not being a member
  // and not on a bad signature.
  Json by_stranger = invite_params(kPrivateStranger, space, kCarol, key, InviteForm::kForum, now);
  Json bad_box = invite_params(kAdmin, space, kCarol, key, InviteForm::kForum, now);
  // Two bytes of valid hex, where a box takes 72, so the size is what gets refused.
  bad_box["encrypted_space_key"] = "abcd";
  // The unknown space has an id of the right length and first byte, so it passes for well formed
  // and fails on lookup, with the same answer as the stranger. The replayed row uses the same
  // arguments and time as the call that succeeded above.
  const Refusal cases[] = {
      {"self", invite_params(kAdmin, space, kAdmin, key, InviteForm::kForum, now), -32602,
       "cannot invite itself"},
      {"expired", expired, -32602, "expires_at"},
      {"not a member", by_stranger, -32004, "Space not found"},
      {"bad box", bad_box, -32602, "key box"},
      {"unknown space",
       invite_params(kAdmin, "04" + std::string(30, 'b'), kCarol, key, InviteForm::kForum, now),
       -32004, "Space not found"},
      {"replayed", invite_params(kAdmin, space, kBob, key, InviteForm::kFeed, now), -32602, ""},
  };
  expect_refusals(node, "invite_to_space", cases);

  // Declining, then the answer is final.
  const std::string hash = node.result_as(kBob, "get_my_invites",
                                          {{"user", kBob.pk_hex()}})["invites"][0]["invite_hash"];
  // The decliner is not part of this text; it goes only in its own field, next to the signature it
  // is checked against.
  const std::string text = "decline_invite:" + hash + ":" + std::to_string(now);
  const Json decline = {{"invite_hash", hash},
                        {"decliner", kBob.pk_hex()},
                        {"signature", kBob.sign_text(text)},
                        {"timestamp", now}};
  EXPECT_TRUE(node.result("decline_invite", decline)["success"]);
  EXPECT_TRUE(node.result_as(kBob, "get_my_invites", {{"user", kBob.pk_hex()}})["invites"].empty());
  // The acceptance is properly signed by the invitee, so it is the earlier decline that makes it
  // fail.
  EXPECT_EQ(node.failure("accept_invite", accept_params(kBob, hash, true, now)).code, -32602);
}

TEST(QnFollows, FollowsAndSavesBelongToTheCaller) {
  Node node({"--auto-sponsor"});
  const uint64_t now = unix_now();
  const std::string space =
      node.result("create_space", create_space_params(kAdmin, "Follow me", now, true))["space_id"];
  const std::string post =
      node.result("submit_post", post_params(kAdmin, space, "T", "B", now))["content_id"];
  const std::string me = kBob.pk_hex();
  node.result_as(kBob, "follow_space", {{"user", me}, {"space_id", space}});
  // Following again (a new request, signed at another time) keeps the first.
  const std::string again = Json{{"user", me}, {"space_id", space}}.dump();
  // This looks only for a result instead of an error. That the repeat adds no second entry is
  // shown by the list size of one further down.
  EXPECT_TRUE(Json::parse(node.post(Node::body("follow_space", again),
                                    signed_request(kBob, "follow_space", again, unix_now() + 2))
                              .body)
                  .contains("result"));
  node.result_as(kBob, "follow_user", {{"user", me}, {"target", kAdmin.pk_hex()}});
  node.result_as(kBob, "save_post", {{"user", me}, {"content_id", post}});

  const Json spaces = node.result_as(kBob, "list_followed_spaces", {{"user", me}})["spaces"];
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0]["space_id"], space);
  // The listing gives the id as create_space returned it and also as 32 hex digits.
  EXPECT_EQ(spaces[0]["space_id_hex"].get<std::string>().size(), 32u);
  // The time is set by the node, so the margin of 60 seconds covers the time the test itself
  // takes.
  EXPECT_NEAR(spaces[0]["followed_at"].get<double>(), static_cast<double>(now), 60);
  const Json users = node.result_as(kBob, "list_followed_users", {{"user", me}})["users"];
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["user"], kAdmin.pk_hex());
  // The followed user comes back twice as well: as the hex key and as an address with the prefix
  // vx1.
  EXPECT_EQ(users[0]["address"].get<std::string>().rfind("vx1", 0), 0u);
  EXPECT_EQ(node.result_as(kBob, "list_saved_posts", {{"user", me}})["posts"][0]["content_id"],
            post);

  // Another caller neither reads nor writes them; unknown spaces are refused.
  EXPECT_EQ(node.call("list_followed_spaces", Json{{"user", me}}.dump()).status, 401);
  EXPECT_EQ(node.failure_as(kCarol, "list_saved_posts", {{"user", me}}).code, -32001);
  // Carol signs for herself but names Bob as the user. Writes are tied to the caller in the same
  // way as reads.
  EXPECT_EQ(node.failure_as(kCarol, "unfollow_space", {{"user", me}, {"space_id", space}}).code,
            -32001);
  // Neither this id nor the next exists. One starts with 01 and the other with the private 04, and
  // both must give the same code.
  EXPECT_EQ(node.failure_as(kBob, "follow_space",
                            {{"user", me}, {"space_id", "01" + std::string(30, 'c')}})
                .code,
            -32004);
  EXPECT_EQ(node.failure_as(kBob, "follow_space",
                            {{"user", me}, {"space_id", "04" + std::string(30, 'c')}})
                .code,
            -32004);
  // Carol's own list is empty, so Bob's follows did not end up in a list shared between callers.
  EXPECT_TRUE(node.result_as(kCarol, "list_followed_spaces", {{"user", kCarol.pk_hex()}})["spaces"]
                  .empty());

  node.result_as(kBob, "unfollow_space", {{"user", me}, {"space_id", space}});
  node.result_as(kBob, "unsave_post", {{"user", me}, {"content_id", post}});
  EXPECT_TRUE(node.result_as(kBob, "list_followed_spaces", {{"user", me}})["spaces"].empty());
  EXPECT_TRUE(node.result_as(kBob, "list_saved_posts", {{"user", me}})["posts"].empty());
}

// Two stand-ins with their own identities over one store: the second's
// identity is invited by a browser-held admin, accepts through its node,
// and its node then encrypts and decrypts with the key from the box, and
// with the rotated key after a kick.
TEST(QnPrivateSpaces, TwoNodesOverOneStoreHoldTheirOwnKeys) {
  // Declared before the nodes and so destroyed after them, which keeps the directory in place for
  // as long as either node has the store open.
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--auto-sponsor", "--store", store});
  Node second({"--auto-sponsor", "--store", store});
  const std::string second_pk = second.public_key();
  const uint64_t now = unix_now();
  const Bytes key = random_key();
  const std::string space =
      first.result("create_private_space", create_params(kAdmin, key, "Shared", now))["space_id"];

  // Built by hand because the invitee's secret key lives inside the second node and only its
  // public key is at hand here. The signed text is "invite:<space>:<inviter>:<invitee>:<ts>".
  Json invite = {{"space_id", space},
                 {"inviter", kAdmin.pk_hex()},
                 {"invitee", second_pk},
                 {"encrypted_space_key", hex(seal_key_box(key, kAdmin, unhex(second_pk)))},
                 {"signature", kAdmin.sign_text("invite:" + space + ":" + kAdmin.pk_hex() + ":" +
                                                second_pk + ":" + std::to_string(now))}};
  // The proof covers the hash of the 32 raw key bytes, not of their hex text.
  put_proof(invite, mine_action(7, sha256(unhex(second_pk)), kAdmin.pk(), now, 0));
  const std::string hash = first.result("invite_to_space", invite)["invite_hash"];
  // The second node sees the invitation the first stored, and accepts.
  ASSERT_EQ(second.result("get_my_invites", Json{{"user", second_pk}}, "cookie")["invites"].size(),
            1u);
  const std::string text = "accept_invite:" + hash + ":" + second_pk + ":" + std::to_string(now);
  // The node signs with its own identity and takes the message as the hex of its bytes. The
  // acceptance itself then needs no cookie, as the signature in its parameters speaks for the
  // acceptor.
  const std::string sig =
      second.result("sign_message", Json{{"message", hex(utf8(text))}}, "cookie")["signature"];
  second.result(
      "accept_invite",
      Json{{"invite_hash", hash}, {"acceptor", second_pk}, {"signature", sig}, {"timestamp", now}});
  // The acceptance went through the second node and is read through the first, so both work on the
  // same membership: the admin and the second node.
  EXPECT_EQ(first.result_as(kAdmin, "get_space_members", {{"space_id", space}})["count"], 2);

  // The second node holds the key; the first, not a member, holds none.
  const Json mine = second.result("get_my_private_spaces", Json{{"user", second_pk}}, "cookie");
  // The name was sent only as ciphertext, so seeing it in plain shows that the second node opened
  // its box and used the key.
  EXPECT_EQ(mine["spaces"][0]["name"], "Shared");
  const std::string sealed =
      second.result("encrypt_private_content", Json{{"space_id", space}, {"content", "from two"}},
                    "cookie")["content"];
  EXPECT_EQ(open_envelope(key, sealed), "from two");
  EXPECT_EQ(
      first
          .failure("encrypt_private_content", Json{{"space_id", space}, {"content", "x"}}, "cookie")
          .code,
      -32004);
  // Images go up sealed under the key from the box, for the member only.
  const Json image = {
      {"data", base64(utf8("pixels"))}, {"media_type", "image/webp"}, {"space_id", space}};
  const std::string media = second.result("upload_media", image, "cookie")["media_hash"];
  // Fetched from the first node without a cookie: the stored bytes can be had there, but only
  // sealed, and the media type says so with its prefix.
  const Json stored = first.result("get_media", Json{{"media_hash", media}});
  EXPECT_EQ(stored["media_type"], "encrypted:image/webp");
  // The data is the same base64 of iv, ciphertext and tag that an envelope carries, so putting the
  // marker around it lets open_envelope() read it.
  EXPECT_EQ(open_envelope(key, "[PRIVATE:v1:" + std::string(stored["data"]) + "]"), "pixels");
  // The first node is no member and cannot seal for the space. An upload answers this with -32602,
  // while encryption above answers with -32004.
  EXPECT_EQ(first.failure("upload_media", image, "cookie").code, -32602);

  // The admin kicks a third member; the second node reads the new key.
  const TestKey& third = kCarol;
  Json invite3 = invite_params(kAdmin, space, third, key, InviteForm::kForum, now);
  const std::string hash3 = first.result("invite_to_space", invite3)["invite_hash"];
  first.result("accept_invite", accept_params(third, hash3, true, now));
  const Bytes next = random_key();
  // Boxes for the two who stay, the admin and the second node, both sealed by the admin.
  const Json boxes = {{kAdmin.pk_hex(), hex(seal_key_box(next, kAdmin, kAdmin.pk()))},
                      {second_pk, hex(seal_key_box(next, kAdmin, unhex(second_pk)))}};
  first.result("kick_member", kick_params(kAdmin, space, third, boxes, 1, now, 7));
  const std::string after =
      second.result("encrypt_private_content", Json{{"space_id", space}, {"content", "rotated"}},
                    "cookie")["content"];
  EXPECT_EQ(open_envelope(next, after), "rotated");
  // The envelope has a tag, so the wrong key gives no value instead of garbage. This proves that
  // the node switched to the new key.
  EXPECT_FALSE(open_envelope(key, after).has_value());
  // Old items still open with the key of their time; the kicked member
  // no longer reads the space.
  EXPECT_EQ(second.result("decrypt_private_content", Json{{"space_id", space}, {"content", sealed}},
                          "cookie")["content"],
            "from two");
  EXPECT_EQ(first.failure_as(third, "list_space_content", {{"space_id", space}}).code, -32004);
}

TEST(QnPrivateSpaces, ManagedCreationHoldsTheKeyAndTheName) {
  Node node({"--auto-sponsor"});
  // The caller sends a plain name and no key, box or signature: the node creates the space under
  // its own identity. A null description is accepted.
  const Json created = node.result("create_private_space_managed",
                                   Json{{"name", "Node room"}, {"description", nullptr}}, "cookie");
  const std::string space = created["space_id"];
  EXPECT_EQ(node.call("create_private_space_managed", Json{{"name", "x"}}.dump()).status, 401);
  const Json mine =
      node.result("get_my_private_spaces", Json{{"user", node.public_key()}}, "cookie");
  EXPECT_EQ(mine["spaces"][0]["name"], "Node room");
  EXPECT_EQ(mine["spaces"][0]["role"], "admin");
  // The caller never handles the key; encrypting and decrypting by space id is all it needs.
  const std::string sealed = node.result(
      "encrypt_private_content", Json{{"space_id", space}, {"content", "hi"}}, "cookie")["content"];
  EXPECT_EQ(node.result("decrypt_private_content", Json{{"space_id", space}, {"content", sealed}},
                        "cookie")["content"],
            "hi");
}

// A code minted by one node for the other's identity, over one store; its
// layout is read here and its signature checked with libsodium.
TEST(QnPrivateSpaces, InviteCodesJoinTheInviteeOnly) {
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--auto-sponsor", "--store", store});
  Node second({"--auto-sponsor", "--store", store});
  const std::string space =
      first.result("create_private_space_managed", Json{{"name", "Coded"}}, "cookie")["space_id"];
  const std::string blob =
      first.result("create_space_invite_blob",
                   Json{{"space_id", space}, {"invitee", second.public_key()}}, "cookie")["blob"];
  ASSERT_EQ(blob.rfind("korvinv1:", 0), 0u);
  // Skips the 9 characters of "korvinv1:".
  const std::string b = blob.substr(9);
  // Base64 turns every 4 characters into 3 bytes, which is the room EVP_DecodeBlock needs, padding
  // included.
  Bytes raw(b.size() / 4 * 3);
  const int n = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(b.data()),
                                static_cast<int>(b.size()));
  // The decoder returns -1 on bad input, and the size computed below would be meaningless then.
  ASSERT_GE(n, 0);
  // EVP_DecodeBlock counts each '=' as a decoded zero byte, so these are taken off again. A code
  // of 228 bytes divides evenly by 3 and gives 304 characters with no padding.
  raw.resize(static_cast<size_t>(n) - static_cast<size_t>(std::count(b.end() - 2, b.end(), '=')));
  // The parts add up to 228 bytes. The space id is at 0, the invitee's key at 48, and the
  // signature fills the last 64 bytes from 164 on.
  ASSERT_EQ(raw.size(), 16u + 32 + 32 + 4 + 8 + 72 + 64);
  EXPECT_EQ(hex(Bytes(raw.begin(), raw.begin() + 16)), space);
  EXPECT_EQ(hex(Bytes(raw.begin() + 48, raw.begin() + 80)), second.public_key());
  const Bytes body(raw.begin(), raw.end() - 64);
  // The signature covers the word "korvinv1" without its colon, followed by the first 164 bytes.
  // Leaving the word out would make the check below fail.
  const Bytes signed_bytes = concat({utf8("korvinv1"), body});
  // The return value is 0 when the signature holds. The signer is the node that minted the code.
  EXPECT_EQ(crypto_sign_verify_detached(raw.data() + body.size(), signed_bytes.data(),
                                        signed_bytes.size(), unhex(first.public_key()).data()),
            0);

  Bytes damaged = raw;
  // Byte 100 lies in the 72-byte part, which runs from 92 to 163, so the flipped bit is under the
  // signature.
  damaged[100] ^= 1;
  // The first node minted the code but is not its invitee, so even it cannot redeem it. "AAAA"
  // decodes to 3 bytes, far short of a full code.
  const Refusal cases[] = {
      {"another invitee", Json{{"blob", blob}}, -32602, "for another identity"},
      {"not a code", Json{{"blob", "korvinv1:AAAA"}}, -32602, "not a korvinv1 invite code"},
  };
  expect_refusals(first, "redeem_space_invite", cases, "cookie");
  EXPECT_EQ(
      second.failure("redeem_space_invite", Json{{"blob", "korvinv1:" + base64(damaged)}}, "cookie")
          .code,
      -32602);
  // The spaces in front and the newline at the end are there on purpose: a pasted code with stray
  // whitespace must still work.
  const Json joined =
      second.result("redeem_space_invite", Json{{"blob", "  " + blob + "\n"}}, "cookie");
  EXPECT_EQ(joined["space_id"], space);
  EXPECT_EQ(joined["name"], "Coded");
  EXPECT_EQ(second.failure("redeem_space_invite", Json{{"blob", blob}}, "cookie").code, -32602);
  const std::string sealed = second.result(
      "encrypt_private_content", Json{{"space_id", space}, {"content", "in"}}, "cookie")["content"];
  // The first node reads what the second one sealed, so the code carried the real space key and
  // not just a membership.
  EXPECT_EQ(first.result("decrypt_private_content", Json{{"space_id", space}, {"content", sealed}},
                         "cookie")["content"],
            "in");
}

// The node signs a text with its own identity, as its own clients do.
std::string node_signs(Node& node, const std::string& text) {
  // sign_message takes the text as the hex of its UTF-8 bytes.
  return node.result("sign_message", Json{{"message", hex(utf8(text))}}, "cookie")["signature"];
}

// Signs "leave_space:<space>:<member>:<ts>" through the node itself. The time is a parameter so
// that a second attempt can be a different request.
Json node_leaves(Node& node, const std::string& space, uint64_t ts) {
  const std::string me = node.public_key();
  return {
      {"space_id", space},
      {"member", me},
      {"signature", node_signs(node, "leave_space:" + space + ":" + me + ":" + std::to_string(ts))},
      {"timestamp", ts}};
}

// A code is spent by its redemption or by a decline of its invitation, and
// a leave does not revive it; the last admin stays while others do.
TEST(QnPrivateSpaces, InviteCodesAreSpentOnceAndTheLastAdminStays) {
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--auto-sponsor", "--store", store});
  Node second({"--auto-sponsor", "--store", store});
  const uint64_t now = unix_now();
  const std::string space =
      first.result("create_private_space_managed", Json{{"name", "Once"}}, "cookie")["space_id"];
  // Each call mints a fresh code for the same invitee. The answer holds the blob and the hash of
  // the invitation behind it, so a code can be declined like any other invitation.
  const auto mint = [&] {
    return first.result("create_space_invite_blob",
                        Json{{"space_id", space}, {"invitee", second.public_key()}}, "cookie");
  };

  const Json declined = mint();
  const std::string hash = declined["invite_hash"];
  second.result(
      "decline_invite",
      Json{{"invite_hash", hash},
           {"decliner", second.public_key()},
           {"signature", node_signs(second, "decline_invite:" + hash + ":" + std::to_string(now))},
           {"timestamp", now}});
  // The code itself is intact and addressed to this node, so the refusal has to come from the
  // decline, and the message must say so.
  const auto refused =
      second.failure("redeem_space_invite", Json{{"blob", declined["blob"]}}, "cookie");
  EXPECT_NE(refused.message.find("declined"), std::string::npos) << refused.message;

  // A new code works after the decline, so declining spends that one invitation and does not bar
  // the invitee.
  const Json code = mint();
  EXPECT_EQ(
      second.result("redeem_space_invite", Json{{"blob", code["blob"]}}, "cookie")["space_id"],
      space);
  // The only admin may not leave a member behind without anyone to kick
  // or turn the key.
  const auto stays = first.failure("leave_space", node_leaves(first, space, now));
  EXPECT_EQ(stays.code, -32602);
  EXPECT_NE(stays.message.find("the last admin cannot leave while members remain"),
            std::string::npos)
      << stays.message;
  EXPECT_TRUE(second.result("leave_space", node_leaves(second, space, now))["success"]);
  // The second node has left and is no longer a member, so this is not refused for being one: the
  // code itself remembers that it was used.
  const auto again = second.failure("redeem_space_invite", Json{{"blob", code["blob"]}}, "cookie");
  EXPECT_NE(again.message.find("used already"), std::string::npos) << again.message;
  // One member is left, the first node. Its refused leave did not remove it, and the refused code
  // did not bring the second node back.
  EXPECT_EQ(first.result("get_space_members", Json{{"space_id", space}}, "cookie")["count"], 1);
  // Alone, the admin may go.
  EXPECT_TRUE(first.result("leave_space", node_leaves(first, space, now + 1))["success"]);
}

// A member whose key box does not open is told so, not that it is no member.
TEST(QnPrivateSpaces, AForgedKeyBoxIsReportedAsNotOpening) {
  Node node({"--auto-sponsor"});
  const uint64_t now = unix_now();
  const Bytes key = random_key();
  const std::string space =
      node.result("create_private_space", create_params(kAdmin, key, "Forged", now))["space_id"];
  // The node is invited with a box of the right size that nothing opens.
  const std::string me = node.public_key();
  // The invitation text without its time, which is added when it is signed.
  const std::string untimed = "invite:" + space + ":" + kAdmin.pk_hex() + ":" + me;
  // The box is 32 random bytes and 40 fixed ones, 72 in all, so it passes the size check that
  // "abcd" fails in the refusals test. The signature and proof are genuine, so the box is the only
  // thing wrong.
  Json invite = {{"space_id", space},
                 {"inviter", kAdmin.pk_hex()},
                 {"invitee", me},
                 {"encrypted_space_key", hex(random_key()) + hex(Bytes(40, 7))},
                 {"signature", kAdmin.sign_text(untimed + ":" + std::to_string(now))}};
  put_proof(invite, mine_action(7, sha256(unhex(me)), kAdmin.pk(), now, 0));
  const std::string hash = node.result("invite_to_space", invite)["invite_hash"];
  // The acceptance succeeds as well. The bad box comes to light only when the node needs the key
  // for content.
  node.result(
      "accept_invite",
      Json{{"invite_hash", hash},
           {"acceptor", me},
           {"signature", node_signs(node, "accept_invite:" + hash + ":" + std::to_string(now))},
           {"timestamp", now}});
  // Both directions need the key, so both must name the box as the cause. Reporting a missing
  // membership would send the member looking in the wrong place.
  for (const char* method : {"encrypt_private_content", "decrypt_private_content"}) {
    const auto refused =
        node.failure(method, Json{{"space_id", space}, {"content", envelope(key, "x")}}, "cookie");
    EXPECT_NE(refused.message.find("does not open"), std::string::npos)
        << method << ": " << refused.message;
    EXPECT_EQ(refused.message.find("not a member"), std::string::npos) << refused.message;
  }
  // A space it is no member of is still said to be so.
  const std::string other =
      node.result("create_private_space", create_params(kCarol, key, "Other", now))["space_id"];
  EXPECT_NE(
      node.failure("encrypt_private_content", Json{{"space_id", other}, {"content", "x"}}, "cookie")
          .message.find("not a member"),
      std::string::npos);
}

// A post written through one node reaches the other node's event socket;
// each node announces its own write once.
TEST(QnPrivateSpaces, SharedStoreAnnouncesTheOtherNodesItems) {
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--auto-sponsor", "--store", store});
  Node second({"--auto-sponsor", "--store", store});
  const uint64_t now = unix_now();
  const std::string space = first.result(
      "create_space", create_space_params(kAdmin, "Shared feed", now, true))["space_id"];
  // The socket is opened on the second node, while the space and the post are written through the
  // first.
  WsClient ws(second.rpc_port());
  ASSERT_TRUE(ws.open());
  ASSERT_TRUE(ws.next());  // welcome
  ws.send(R"({"jsonrpc":"2.0","method":"subscribe","params":{"events":["content_new"]},"id":1})");
  // Waits for the answer to the subscription before posting, so that the event cannot come before
  // the node is listening for it.
  ASSERT_TRUE(ws.next());
  const std::string id = first.result(
      "submit_post", post_params(kAdmin, space, "T", "from the first", now))["content_id"];
  std::optional<Json> event;
  // Looks at up to five frames and waits at most 5 seconds for each, 25 in all. Frames that are
  // not events are skipped, and a timeout just uses up one round.
  for (int i = 0; i < 5 && !event; ++i) {
    auto frame = ws.next(std::chrono::seconds(5));
    if (frame && frame->value("method", "") == "event") event = frame;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["params"]["data"]["content_id"], id);
  EXPECT_EQ((*event)["params"]["data"]["space_id"], space);
  // Nothing more: the item is announced once.
  EXPECT_FALSE(ws.next(std::chrono::milliseconds(1500)));
}

}  // namespace
}  // namespace devnode::testing
