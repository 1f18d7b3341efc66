// Posts and replies against the real qn: the content record and the action
// challenge laid out independently, reads in every shape the clients use,
// the reply tree, events, and the refusals.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

const TestKey kAuthor = TestKey::from_byte(0xc1);
const TestKey kOther = TestKey::from_byte(0xc2);
// Left out of the genesis keys below, so its posts are refused however well they are signed.
const TestKey kStranger = TestKey::from_byte(0x5f);  // never sponsored

// One node and one space serve the whole suite, so posts of earlier tests are still there in later
// ones. Tests therefore look for their own ids, compare totals with an earlier reading or use
// lower bounds, and don't assume an empty space.
class QnContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both keys are named at genesis so that they may post without being sponsored first.
    node_ = new Node({"--genesis", kAuthor.pk_hex(), "--genesis", kOther.pk_hex()});
    const auto s = node_->result("create_space",
                                 create_space_params(kAuthor, "Content Tests", unix_now(), true));
    // The same space in its two written forms. The tests pass either one, and check which form
    // each answer uses.
    space_sp_ = s["space_id"];
    space_hex_ = s["space_id_hex"];
  }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // Submits a post dated now and returns the id the node gave it, which is what replies and reads
  // refer to.
  static std::string post(const std::string& title, const std::string& body,
                          const TestKey& key = kAuthor) {
    return node_->result("submit_post",
                         post_params(key, space_sp_, title, body, unix_now()))["content_id"];
  }
  // The parent may be a post or another reply, which is how the tests build nested threads. The
  // author is kOther throughout.
  static std::string reply(const std::string& parent, const std::string& body) {
    return node_->result("submit_reply",
                         reply_params(kOther, parent, body, unix_now()))["content_id"];
  }
  static Node* node_;
  static std::string space_sp_, space_hex_;
};
Node* QnContent::node_ = nullptr;
std::string QnContent::space_sp_, QnContent::space_hex_;

TEST_F(QnContent, ThePostRecordAndChallengeLayoutsAreTheOnesTheNodeChecks) {
  // The T / B example: content "T\n\nB", the record's time little-endian,
  // the challenge's big-endian; both carry the same seconds.
  const uint64_t ts = unix_now();
  const std::string content = "T\n\nB";
  // SHA-256 of the four bytes T, LF, LF, B.
  const Bytes record = content_record(content, 0x0102030405060708ull, false);
  // 32 bytes of hash, 8 of time and 1 of flag.
  ASSERT_EQ(record.size(), 41u);
  // Eight different bytes in the time make its order visible: 0x01 is the highest byte and must
  // come last before the flag.
  EXPECT_EQ(hex(record),
            "c467a8e4991deeb4a45eda82181eeb4bf23107e7798dd197cb5432cf9df3f268"
            "0807060504030201"
            "00");
  // One action byte, the 32-byte hash and the 32-byte key put the time at offset 65, which the
  // wrong challenge below relies on.
  const Bytes ch = challenge(kPostAction, sha256(content), kAuthor.pk(), ts, 0, Bytes(8, 0x11));
  ASSERT_EQ(ch.size(), 82u);

  struct Case {
    const char* what;
    Json params;
    bool accepted;
    const char* message;
  };
  // Swaps only the signature of an otherwise valid post, so a refusal can be blamed on the
  // record's layout alone.
  auto with_record = [&](Bytes record) {
    Json p = post_params(kAuthor, space_sp_, "T", "B", ts);
    p["signature"] = kAuthor.sign_hex(record);
    return p;
  };
  // Same hash, time and flag as the right record; only the order of the time's bytes differs.
  Bytes big_endian_time = sha256(content);
  put_be64(big_endian_time, ts);
  big_endian_time.push_back(0);
  // Hashes "B" where the node hashes the title, a blank line and the body.
  Bytes body_only = content_record("B", ts, false);
  Bytes flagged = content_record(content, ts, true);
  Json le_challenge = post_params(kAuthor, space_sp_, "T", "B", ts);
  {
    // A proof mined over a challenge with the time little-endian.
    Bytes wrong = ch;
    // Overwrites bytes 65 to 72, lowest byte of the time first, and leaves the rest of the
    // challenge as it was.
    for (int i = 0; i < 8; ++i) wrong[65 + i] = static_cast<uint8_t>(ts >> (8 * i));
    // Must equal the nonce space that went into the challenge above, so that the time is the only
    // difference.
    const Bytes space(8, 0x11);
    le_challenge["pow_nonce_space"] = hex(space);
    // No search for a good nonce: the refusal expected is about the hash not matching the
    // challenge, not about too little work.
    le_challenge["pow_nonce"] = 0;
    le_challenge["pow_hash"] = hex(action_hash(wrong, space, 0));
  }
  // The accepted case comes last and carries the same content and time as the refused ones, so it
  // also shows that a refusal doesn't use up a post.
  const Case cases[] = {
      {"big-endian record time", with_record(big_endian_time), false, "invalid signature"},
      {"record over the body alone", with_record(body_only), false, "invalid signature"},
      {"private flag on a plain body", with_record(flagged), false, "invalid signature"},
      {"challenge time little-endian", le_challenge, false, "does not match the challenge"},
      {"the layouts as specified", post_params(kAuthor, space_sp_, "T", "B", ts), true, ""},
  };
  for (const auto& c : cases) {
    // Takes the raw answer because both a result and an error are expected along the table.
    const auto a = node_->call("submit_post", c.params.dump());
    const auto j = Json::parse(a.body);
    EXPECT_EQ(j.contains("result"), c.accepted) << c.what << ": " << a.body;
    if (!c.accepted) {
      EXPECT_NE(j["error"]["message"].get<std::string>().find(c.message), std::string::npos)
          << c.what << ": " << a.body;
    }
  }
}

TEST_F(QnContent, PostsReadBackJoinedInEveryShape) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open());
  // Subscribed before the post is submitted, so that its event can't be missed.
  ws.subscribe({"content_new"});
  const uint64_t ts = unix_now();
  // Sent with the hex form of the space; the event and the lists must still name it in the other
  // form.
  const Json params = post_params(kAuthor, space_hex_, "Hello", "World body", ts);
  const auto submitted = node_->result("submit_post", params);
  const std::string id = submitted["content_id"];
  // The prefix "sha256:" has 7 characters and the digest 64.
  ASSERT_EQ(id.size(), 71u);
  EXPECT_EQ(id.rfind("sha256:", 0), 0u);
  EXPECT_FALSE(submitted["broadcast"].get<bool>());

  auto ev = ws.next_event("content_new");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["data"]["content_id"], id);
  EXPECT_EQ((*ev)["data"]["space_id"], space_sp_);
  EXPECT_EQ((*ev)["data"]["author_id"], kAuthor.pk_hex());
  // A post is the root of its own thread, so both ids are equal.
  EXPECT_EQ((*ev)["data"]["thread_id"], id);

  const auto got = node_->result("get_content", Json{{"content_id", id}});
  EXPECT_EQ(got["content_type"], "Post");
  EXPECT_EQ(got["title"], "Hello");
  // The title is given on its own and also stays at the head of the body, joined by a blank line
  // as in the signed content.
  EXPECT_EQ(got["body"], "Hello\n\nWorld body");
  EXPECT_EQ(got["space_id"], space_hex_);
  EXPECT_EQ(got["space_id_bech32"], space_sp_);
  EXPECT_EQ(got["author_id"], kAuthor.pk_hex());
  EXPECT_TRUE(got["parent_id"].is_null());
  // Times are submitted in seconds and read in milliseconds. With no reply yet, the last
  // engagement equals the creation time.
  EXPECT_EQ(got["created_at"], ts * 1000);
  EXPECT_EQ(got["last_engagement"], ts * 1000);
  EXPECT_EQ(got["decay_state"], "protected");
  EXPECT_EQ(got["survival_probability"], 1.0);
  EXPECT_EQ(got["media_refs"], Json::array());

  const Json page = {{"space_id", space_sp_}, {"limit", 10}, {"offset", 0}, {"sort", "recent"}};
  const auto posts = node_->result("list_space_posts", page);
  ASSERT_FALSE(posts["items"].empty());
  // Other tests may have posted here before, so being first shows that "recent" puts the newest on
  // top.
  EXPECT_EQ(posts["items"][0]["content_id"], id);
  EXPECT_EQ(posts["items"][0]["space_id"], space_sp_);
  EXPECT_EQ(posts["items"][0]["body"], "Hello\n\nWorld body");
  const auto mine =
      node_->result("get_user_posts", Json{{"user_id", kAuthor.pk_hex()}, {"limit", 50}});
  EXPECT_EQ(mine["items"][0]["content_id"], id);
  const auto chat = node_->result("list_posts_for_space",
                                  Json{{"space_id", space_sp_}, {"include_replies", true}});
  // This list gives the author under two keys, and both must hold the same value.
  EXPECT_EQ(chat["items"][0]["author"], kAuthor.pk_hex());
  EXPECT_EQ(chat["items"][0]["author_id"], kAuthor.pk_hex());
  EXPECT_EQ(chat["items"][0]["created_at"], ts * 1000);

  const auto spaces = node_->result("list_spaces", "{}");
  // Stays false if the space is missing from the list, so that fails too. The count is a lower
  // bound because the space is shared.
  bool counted = false;
  for (const auto& s : spaces["spaces"]) {
    if (s["space_id"] == space_sp_) counted = s["post_count"].get<int>() >= 1;
  }
  EXPECT_TRUE(counted);
}

TEST_F(QnContent, RepliesFormAFlatTreeWithDepthsAndCounts) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open());
  ws.subscribe({"content_new"});
  const std::string root = post("Thread", "root");
  // Takes the root's own event off the stream; otherwise the next read would return it in place of
  // the reply's.
  ASSERT_TRUE(ws.next_event("content_new"));
  const std::string a = reply(root, "first");
  auto ev = ws.next_event("content_new");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["data"]["thread_id"], root);
  EXPECT_EQ((*ev)["data"]["content_id"], a);
  const std::string a1 = reply(a, "nested");
  const std::string b = reply(root, "second");

  const auto all = node_->result("get_replies", Json{{"content_id", root}});
  EXPECT_EQ(all["parent_id"], root);
  EXPECT_EQ(all["total_count"], 3);
  ASSERT_EQ(all["replies"].size(), 3u);
  // Looked up by id, since the order of replies isn't what this test is about.
  std::map<std::string, Json> by_id;
  for (const auto& r : all["replies"]) by_id[r["content_id"]] = r;
  // Depth counts from the content asked about: direct replies are 0, and the nested one is 1.
  EXPECT_EQ(by_id[a]["depth"], 0);
  EXPECT_EQ(by_id[a]["child_count"], 1);
  EXPECT_EQ(by_id[a]["parent_id"], root);
  EXPECT_EQ(by_id[a1]["depth"], 1);
  EXPECT_EQ(by_id[a1]["parent_id"], a);
  EXPECT_EQ(by_id[a1]["body"], "nested");
  EXPECT_EQ(by_id[b]["depth"], 0);

  // A depth limit of 0 keeps the direct replies a and b and drops a1, so the total falls from 3 to
  // 2.
  const auto direct = node_->result("get_replies", Json{{"content_id", root}, {"depth_limit", 0}});
  EXPECT_EQ(direct["total_count"], 2);
  const auto below_a = node_->result("get_replies", Json{{"content_id", a}});
  ASSERT_EQ(below_a["replies"].size(), 1u);
  // The same reply had depth 1 when read from the root; read from its parent it has depth 0.
  EXPECT_EQ(below_a["replies"][0]["depth"], 0);

  const auto thread = node_->result("get_content", Json{{"content_id", root}});
  // Counts the nested reply too, so it matches the full tree and not the direct replies.
  EXPECT_EQ(thread["reply_count"], 3);
  const auto nested = node_->result("get_content", Json{{"content_id", a1}});
  EXPECT_EQ(nested["content_type"], "Reply");
  EXPECT_EQ(nested["parent_id"], a);
  EXPECT_TRUE(nested["title"].is_null());

  const auto replies_only =
      node_->result("list_space_content",
                    Json{{"space_id", space_hex_}, {"content_type", "Reply"}, {"limit", 200}});
  // The loop would pass on an empty list; the total below makes sure that at least this test's
  // three replies were there.
  for (const auto& item : replies_only["items"]) EXPECT_EQ(item["content_type"], "Reply");
  EXPECT_GE(replies_only["total"].get<int>(), 3);
  const auto posts_only = node_->result("list_space_posts", Json{{"space_id", space_sp_}});
  // This method leaves replies out without being asked to.
  for (const auto& item : posts_only["items"]) EXPECT_EQ(item["content_type"], "Post");
}

TEST_F(QnContent, AReplyIsLastEngagementOfEverythingAboveIt) {
  // Read once, so that the offsets of 100, 50 and 80 seconds and the expected values share one
  // base.
  const uint64_t ts = unix_now();
  const std::string root = node_->result(
      "submit_post", post_params(kAuthor, space_sp_, "Channel", "", ts - 100))["content_id"];
  const std::string a =
      node_->result("submit_reply", reply_params(kOther, root, "first", ts - 50))["content_id"];
  node_->result("submit_reply", reply_params(kOther, a, "nested", ts));
  // The nested reply must lift its parent and also the root two levels up, from ts - 50 and ts -
  // 100 to ts.
  for (const std::string& id : {root, a}) {
    EXPECT_EQ(node_->result("get_content", Json{{"content_id", id}})["last_engagement"], ts * 1000)
        << id;
  }
  // An older reply arriving late moves nothing back.
  node_->result("submit_reply", reply_params(kOther, root, "late", ts - 80));
  // The late reply is dated ts - 80, newer than the root itself but older than the nested reply,
  // so the maximum stays at ts.
  EXPECT_EQ(node_->result("get_content", Json{{"content_id", root}})["last_engagement"], ts * 1000);
}

// A thread past any one page: its replies newest first when asked, and a
// page at a time in either order, so that the newest is never out of reach.
TEST_F(QnContent, RepliesReadNewestFirstAndAPageAtATime) {
  const std::string root = post("Long thread", "root");
  std::vector<std::string> oldest_first;
  // The five may well fall within the same second, so the order expected is the order in which
  // they were submitted.
  for (int i = 0; i < 5; ++i) oldest_first.push_back(reply(root, "reply " + std::to_string(i)));
  // Were it counted, the totals below would be 6 instead of 5.
  reply(oldest_first[0], "nested, left out at depth 0");
  const auto ids = [](const Json& answer) {
    std::vector<std::string> out;
    for (const auto& r : answer["replies"]) out.push_back(r["content_id"]);
    return out;
  };
  const std::vector<std::string> newest_first(oldest_first.rbegin(), oldest_first.rend());
  // Adds a case's params to the common ones, so that each case states only what it is about.
  const auto direct = [&](Json extra) {
    Json p{{"content_id", root}, {"depth_limit", 0}};
    p.update(extra);
    return node_->result("get_replies", p);
  };
  struct Case {
    const char* what;
    Json params;
    std::vector<std::string> expected;
  };
  // Newest first the replies run 4, 3, 2, 1, 0, so an offset of 2 and a limit of 2 give replies 2
  // and 1. Oldest first, an offset of 4 leaves just the fifth. An offset past the end is an empty
  // page, not an error.
  const Case cases[] = {
      {"no order: oldest first", Json::object(), oldest_first},
      {"oldest", {{"order", "oldest"}}, oldest_first},
      {"newest", {{"order", "newest"}}, newest_first},
      {"the newest alone", {{"order", "newest"}, {"limit", 1}}, {newest_first[0]}},
      {"a middle page, newest first",
       {{"order", "newest"}, {"limit", 2}, {"offset", 2}},
       {newest_first[2], newest_first[3]}},
      {"the last page, oldest first", {{"limit", 2}, {"offset", 4}}, {oldest_first[4]}},
      {"past the end", {{"limit", 2}, {"offset", 9}}, {}},
  };
  for (const auto& c : cases) {
    const auto answer = direct(c.params);
    EXPECT_EQ(ids(answer), c.expected) << c.what;
    // The total is the whole thread's, whatever page was asked for.
    EXPECT_EQ(answer["total_count"], 5) << c.what;
  }
  // An unknown word, a wrong type and a negative number are each refused, rather than quietly read
  // as the default.
  for (const Json& bad : {Json{{"order", "top"}}, Json{{"order", 1}}, Json{{"offset", -1}}}) {
    Json p{{"content_id", root}};
    p.update(bad);
    EXPECT_EQ(node_->failure("get_replies", p).code, -32602) << bad.dump();
  }
}

TEST_F(QnContent, PrivateBodiesSignTheFlagAsEachClientSetsIt) {
  const std::string envelope = "[PRIVATE:v1:AAAA]";
  // Forum and chat: the body itself begins with the envelope.
  node_->result("submit_post", post_params(kAuthor, space_sp_, "", envelope, unix_now()));
  // The feed tests the body after its first blank line.
  const uint64_t ts = unix_now();
  // The envelope follows a blank line inside the body, so the body doesn't begin with it and the
  // two ways of testing for it disagree.
  const std::string body = "x\n\n" + envelope;
  // Because clients disagree on such a body, the node must take a signature over either flag. For
  // a plain body, the layout test above expects a set flag to be refused.
  for (const bool flag : {true, false}) {
    // The flag goes into the title as "1" or "0", which makes the two posts different content
    // although they share a body and a time.
    Json p = post_params(kAuthor, space_sp_, "Feed" + std::to_string(flag), body, ts);
    // Only the signature is replaced. The flag is part of the record and not of the challenge, so
    // the proof of work still holds.
    p["signature"] =
        kAuthor.sign_hex(content_record("Feed" + std::to_string(flag) + "\n\n" + body, ts, flag));
    EXPECT_TRUE(node_->result("submit_post", p).contains("content_id")) << flag;
  }
}

TEST_F(QnContent, RefusalsLeaveNothingStored) {
  // The space is shared with the other tests, so the count is compared with this reading and not
  // with a fixed number.
  const int64_t before = node_->result("list_space_posts", Json{{"space_id", space_sp_}})["total"];
  const uint64_t ts = unix_now();
  // Starts from a valid post and applies one change, so each such case has a single reason to be
  // refused.
  auto tamper = [&](auto&& change) {
    Json p = post_params(kAuthor, space_sp_, "Bad", "bad", ts);
    change(p);
    return p;
  };
  // Kept and sent twice unchanged: accepted here, then refused as the first case.
  const Json replayed = post_params(kAuthor, space_sp_, "Once", "only once", ts);
  node_->result("submit_post", replayed);
  const int64_t after_one = before + 1;

  // The sizes sit one past their limits: 257 characters for a title limit of 256, and 65537 bytes
  // for a body limit of 65536.
  const Refusal cases[] = {
      {"a replay", replayed, -32602, "already accepted"},
      {"an unknown space", post_params(kAuthor, "01" + std::string(30, 'e'), "t", "b", ts), -32004,
       "not found"},
      {"another's profile space",
       post_params(kAuthor, profile_space_hex(kOther.pk_hex()), "", "[PROFILE_INFO]{}", ts), -32602,
       "owner only"},
      {"an unsponsored author", post_params(kStranger, space_sp_, "t", "b", ts), -32010,
       "not sponsored"},
      {"a wrong nonce", tamper([](Json& p) { p["pow_nonce"] = p["pow_nonce"].get<int>() + 1; }),
       -32602, "invalid proof of work"},
      {"a title over 256", post_params(kAuthor, space_sp_, std::string(257, 't'), "b", ts), -32602,
       "title"},
      {"a title with a line break", post_params(kAuthor, space_sp_, "a\nb", "b", ts), -32602,
       "line breaks"},
      {"a body over 64 KiB", post_params(kAuthor, space_sp_, "t", std::string(65537, 'b'), ts),
       -32602, "body"},
      {"a future time", post_params(kAuthor, space_sp_, "t", "b", ts + 900), -32602, "ahead"},
      {"a malformed media ref", tamper([](Json& p) {
         p["media_refs"] = Json::array({{{"media_hash", "xyz"}}});
       }),
       -32602, "media_hash"},
      {"a missing signature", tamper([](Json& p) { p.erase("signature"); }), -32602, "signature"},
  };
  expect_refusals(*node_, "submit_post", cases);
  // Only the post accepted before the table was added; a single refused post stored in this space
  // would raise the total.
  EXPECT_EQ(node_->result("list_space_posts", Json{{"space_id", space_sp_}})["total"], after_one);

  // A well-formed id that names nothing: a reply can't be stored ahead of its parent.
  const auto orphan = node_->failure(
      "submit_reply", reply_params(kOther, "sha256:" + std::string(64, 'a'), "lost", ts));
  EXPECT_EQ(orphan.code, -32004);
}

TEST_F(QnContent, RepliesDatedFarAheadAreRefused) {
  // A reply the readers order by time (a wiki revision) must not be able to
  // stay the newest for ever: a time well ahead of the clock, or one given
  // in milliseconds, is refused, and the page keeps its replies unchanged.
  const std::string page = post("Dated page", "body");
  const uint64_t ts = unix_now();
  // The first two are refused for being ahead of the clock. Milliseconds passed as seconds are
  // about a thousand times too large and are refused with a message about the timestamp itself.
  const Refusal cases[] = {
      {"fifteen minutes ahead", reply_params(kOther, page, "ahead", ts + 900), -32602, "ahead"},
      {"a year ahead", reply_params(kOther, page, "a year on", ts + 365 * 86400), -32602, "ahead"},
      {"milliseconds", reply_params(kOther, page, "in ms", ts * 1000), -32602, "timestamp"},
  };
  expect_refusals(*node_, "submit_reply", cases);
  EXPECT_EQ(node_->result("get_replies", Json{{"content_id", page}})["replies"].size(), 0u);
  // Within the clock's allowance the reply is taken.
  node_->result("submit_reply", reply_params(kOther, page, "near now", ts + 60));
  // 60 seconds ahead passes and 900 doesn't, so the allowance lies somewhere between. The count of
  // 1 is that reply alone.
  EXPECT_EQ(node_->result("get_replies", Json{{"content_id", page}})["replies"].size(), 1u);
}

TEST_F(QnContent, ReadsRefuseUnknownAndMalformedIds) {
  const std::string unknown = "sha256:" + std::string(64, 'b');
  struct Case {
    const char* method;
    Json params;
    int code;
  };
  // The first two cases use the same 64 digits: with the prefix the id is valid but unknown,
  // without it the id is malformed, and the codes differ.
  const Case cases[] = {
      {"get_content", {{"content_id", unknown}}, -32004},
      {"get_content", {{"content_id", std::string(64, 'b')}}, -32006},
      {"get_replies", {{"content_id", unknown}}, -32004},
      {"list_space_posts", {{"space_id", "01" + std::string(30, 'd')}}, -32004},
      {"list_space_content", {{"space_id", "not-a-space"}}, -32602},
      {"list_space_content", {{"space_id", space_sp_}, {"sort", "top"}}, -32602},
  };
  for (const auto& c : cases) {
    const auto f = node_->failure(c.method, c.params);
    EXPECT_EQ(f.code, c.code) << c.method << " " << c.params.dump() << ": " << f.message;
    if (c.code == -32004) {
      EXPECT_NE(f.message.find("not found"), std::string::npos);
    }
  }
  // Implicit spaces read as empty until their first post.
  const auto empty =
      node_->result("list_space_content", Json{{"space_id", profile_space_hex(kOther.pk_hex())}});
  // The profile space was never created by a call, yet it answers with a total of 0 where an
  // unknown space gives -32004.
  EXPECT_EQ(empty["total"], 0);
  // An unknown id is a normal answer with a status here, while get_content treats it as an error.
  EXPECT_EQ(node_->result("request_content", Json{{"content_id", unknown}})["status"], "not_found");
  const std::string id = post("Local", "here");
  EXPECT_EQ(node_->result("request_content", Json{{"content_id", id}})["status"], "found_locally");
  // A direct-message space lists to its members only.
  const auto dm = node_->failure(
      "list_posts_for_space",
      Json{{"space_id", dm_space_hex(kAuthor.pk_hex(), kOther.pk_hex())}, {"limit", 10}});
  // One of the two members is the suite's author, but the call carries no credentials to show it.
  // The refusal is an HTTP status, so that is checked instead of an error code.
  EXPECT_EQ(dm.status, 401);
}

}  // namespace
}  // namespace devnode::testing
