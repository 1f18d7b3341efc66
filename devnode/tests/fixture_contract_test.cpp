// The regtest fixture loader against the real qn: every section, bodies
// held back until request_content, names revealed by resolve_space_name,
// idempotent reloading, and all-or-nothing refusal of a bad file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

using namespace std::chrono_literals;

// The second identity of the base fixture. The node sponsors it there, which later lets it post a
// live reply.
const TestKey kWriter = TestKey::from_byte(0x31);

// The base document that several tests load as it is or extend. Entries refer to each other by
// "ref": the first reply hangs under "welcome", the second under "r1". Times are in seconds. An
// item with "held": "body" is listed without its text, one with "held": "item" is not listed at
// all until it is requested. Tests count on two posts known in General and on exactly two replies,
// so adding entries here shifts their totals and indexes.
Json fixture() {
  const std::string w = kWriter.pk_hex();
  // The raw string is closed and reopened wherever the writer's key is spliced in; the quotes
  // around the key belong to the raw parts on either side.
  return Json::parse(R"({
    "identity_name": "Fixture Node",
    "spaces": [{"name": "General"}, {"name": "@wiki:Help", "unresolved": true},
               {"name": "@wiki:Recipes"}],
    "sponsorships": [{"key": ")" +
                     w + R"(", "sponsor": "node"}],
    "profiles": [{"user": "node", "display_name": "Node Owner", "bio": "Runs things"},
                 {"user": ")" +
                     w + R"(", "display_name": "Writer"}],
    "posts": [
      {"ref": "welcome", "space": "General", "author": "node", "title": "Welcome",
       "body": "Hello everyone", "created_at": 1700000000},
      {"ref": "later", "space": "General", "author": ")" +
                     w + R"(", "title": "Held body",
       "body": "arrives later", "created_at": 1700000100, "held": "body"},
      {"ref": "remote", "space": "General", "author": ")" +
                     w + R"(", "title": "Remote",
       "body": "known to peers", "created_at": 1700000200, "held": "item"},
      {"ref": "page", "space": "@wiki:Recipes", "title": "Pancakes",
       "body": "Flour, eggs, milk", "created_at": 1700000300}],
    "replies": [
      {"ref": "r1", "parent": "welcome", "author": ")" +
                     w + R"(", "body": "Hi!",
       "created_at": 1700000400},
      {"parent": "r1", "body": "Welcome aboard", "created_at": 1700000500, "held": "body"}],
    "offers": [{"sponsor": "node", "slots": 3, "offer_type": "probationary", "expires_days": 30,
                "min_pow_difficulty": 8, "auto_approve": true}]
  })");
}

std::filesystem::path write_fixture(const std::filesystem::path& dir, const Json& doc) {
  const auto path = dir / "fixture.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // node is given the path.
  std::ofstream(path) << doc.dump(2);
  return path;
}

// Returns the first listed space of the class with this name, or null if there is none. An empty
// name asks for a space whose name is still null, which is how the unresolved one is found.
Json find_space(Node& node, const std::string& name_or_null, const std::string& cls) {
  const Json listed = node.result("list_spaces", Json{{"limit", 100}});
  for (const auto& s : listed["spaces"]) {
    if (s["class"] != cls) continue;
    if (name_or_null.empty() ? s["name"].is_null() : s["name"] == name_or_null) return s;
  }
  return nullptr;
}

TEST(QnFixture, LoadsEverySectionAndHoldsBodiesUntilRequested) {
  TempDir files;
  const auto path = write_fixture(files.path(), fixture());
  Node node({"--seed-fixture", path.string()});

  EXPECT_EQ(node.result("get_identity_name", "{}")["identity_name"], "Fixture Node");
  const auto general = find_space(node, "General", "social");
  ASSERT_FALSE(general.is_null());
  // The "@wiki:" prefix of the fixture's name is split off: the space is listed as "Recipes" with
  // class "app" and app "wiki".
  const auto recipes = find_space(node, "Recipes", "app");
  ASSERT_FALSE(recipes.is_null());
  EXPECT_EQ(recipes["app"], "wiki");

  // A space known by id only until its name is looked up.
  const auto unnamed = find_space(node, "", "app");
  ASSERT_FALSE(unnamed.is_null());
  EXPECT_TRUE(unnamed["name_unresolved"].get<bool>());
  EXPECT_EQ(node.result("resolve_space_name", Json{{"space_id", unnamed["space_id"]}})["status"],
            "queried");
  // The id has to be the one seen before the lookup: resolving puts a name on the existing space
  // and does not add another.
  EXPECT_EQ(find_space(node, "Help", "app")["space_id"], unnamed["space_id"]);

  const auto posts = node.result("list_space_posts", Json{{"space_id", general["space_id"]}});
  ASSERT_EQ(posts["total"], 2);  // the remote one is not known yet
  // Keyed by title so that the checks do not depend on the order of the list.
  std::map<std::string, Json> by_title;
  for (const auto& p : posts["items"]) by_title[p["title"]] = p;
  // The served body is the title, a blank line and the fixture's body joined together.
  EXPECT_EQ(by_title["Welcome"]["body"], "Welcome\n\nHello everyone");
  // The fixture gives seconds and the node answers in milliseconds, hence the three extra zeros.
  EXPECT_EQ(by_title["Welcome"]["created_at"], 1700000000000);
  // The count takes in the whole thread: r1 directly below the post and the reply under r1, even
  // though the body of the latter is held back.
  EXPECT_EQ(by_title["Welcome"]["reply_count"], 2);
  EXPECT_EQ(by_title["Welcome"]["display_name"], "Node Owner");
  ASSERT_TRUE(by_title["Held body"]["body"].is_null());

  // The id is known while the body is still missing, and that is what makes it possible to ask for
  // it.
  const std::string held = by_title["Held body"]["content_id"];
  EXPECT_EQ(node.result("request_content", Json{{"content_id", held}})["status"], "requested");
  EXPECT_EQ(node.result("get_content", Json{{"content_id", held}})["body"],
            "Held body\n\narrives later");
  // The first request brought the body in, so a second one finds it in the store.
  EXPECT_EQ(node.result("request_content", Json{{"content_id", held}})["status"], "found_locally");

  const std::string welcome = by_title["Welcome"]["content_id"];
  const auto replies = node.result("get_replies", Json{{"content_id", welcome}});
  ASSERT_EQ(replies["total_count"], 2);
  // A reply's missing body reads as an empty string here, while the post list above gives null for
  // one.
  EXPECT_EQ(replies["replies"][1]["body"], "");  // held back
  // Depth counts from zero at direct replies, so r1 has depth 0 and the reply beneath it depth 1.
  EXPECT_EQ(replies["replies"][1]["depth"], 1);

  const auto profile = node.result("get_user_profile", Json{{"user_id", node.public_key()}});
  EXPECT_EQ(profile["display_name"], "Node Owner");
  EXPECT_EQ(profile["bio"], "Runs things");
  // The identity name and the profile's display name are separate values, and the profile carries
  // both.
  EXPECT_EQ(profile["name"], "Fixture Node");
  const auto sponsored =
      node.result("get_sponsorship_info", Json{{"identity_pubkey", kWriter.pk_hex()}});
  EXPECT_TRUE(sponsored["is_sponsored"].get<bool>());
  EXPECT_EQ(sponsored["sponsor_pubkey"], node.public_key());
  // The writer is sponsored by the node directly, one step below it.
  EXPECT_EQ(sponsored["depth"], 1);

  const auto offers = node.result("list_sponsorship_offers", "{}");
  ASSERT_EQ(offers["total"], 1);
  EXPECT_EQ(offers["offers"][0]["offer_type"], "probationary");
  EXPECT_TRUE(offers["offers"][0]["auto_approve"].get<bool>());
  // The query is in lower case and the word stands only in the title "Pancakes", so this covers
  // both case folding and titles.
  EXPECT_EQ(node.result("search", Json{{"query", "pancakes"}})["total"], 1);
  // The fixture's writer is sponsored, so it can act at once.
  EXPECT_TRUE(node.result("submit_reply", reply_params(kWriter, welcome, "live", unix_now()))
                  .contains("content_id"));

  // Loading the file again on restart adds nothing, even a day later when
  // the items without a time of their own get another load time.
  ASSERT_EQ(node.stop(), 0);
  // The clock is moved a day ahead so that anything keyed by its load time would show up as a
  // second copy. The offer is such an entry, since the fixture gives it no time.
  node.start({"--seed-fixture", path.string(), "--clock", std::to_string(unix_now() + 86400)});
  EXPECT_EQ(node.result("list_space_posts", Json{{"space_id", general["space_id"]}})["total"], 2);
  EXPECT_EQ(node.result("list_sponsorship_offers", "{}")["total"], 1);
  // Two replies from the fixture and the live one sent before the restart.
  EXPECT_EQ(node.result("get_replies", Json{{"content_id", welcome}})["total_count"], 3);
}

// The friend receives the node's accepted DM; the guest is invited to Club and has a DM request to
// the node pending.
const TestKey kFriend = TestKey::from_byte(0x32);
const TestKey kGuest = TestKey::from_byte(0x33);

// The members-only sections: every key box opens for its member with the
// node as sharer, the node holds the keys of its spaces and DMs, and a
// reload adds nothing.
TEST(QnFixture, LoadsPrivateSpacesDmsMediaFollowsAndReactions) {
  // A hash gives a key of the needed 32 bytes. Putting known keys in the fixture lets the test
  // open what the node seals and compare.
  const Bytes club_key = sha256(std::string_view("club key"));
  const Bytes dm_key = sha256(std::string_view("dm key"));
  const std::string w = kWriter.pk_hex(), f = kFriend.pk_hex(), g = kGuest.pk_hex();
  Json doc = fixture();
  // Club names no creator and so belongs to the node, with the writer as moderator. Writers is
  // created by the writer and gives no key, so the test can check that its box opens but not what
  // is inside.
  doc["private_spaces"] = {{{"name", "Club"},
                            {"key", hex(club_key)},
                            {"description", "members only"},
                            {"members", {{{"key", w}, {"role", "moderator"}}}}},
                           {{"name", "Writers"}, {"creator", w}}};
  // The first invitation leaves out the inviter, which makes it the node; the second runs the
  // other way, from the writer to the node.
  doc["invitations"] = {{{"space", "Club"}, {"invitee", g}, {"message", "join us"}},
                        {{"space", "Writers"}, {"inviter", w}, {"invitee", "node"}}};
  doc["dms"] = {{{"recipient", f}, {"status", "accepted"}, {"key", hex(dm_key)}},
                {{"requester", g}, {"recipient", "node"}}};
  doc["media"] = {{{"ref", "pic"}, {"media_type", "image/png"}, {"data", "iVBORw0KGgo="}}};
  doc["posts"].push_back({{"ref", "inside"}, {"space", "Club"}, {"body", "[PRIVATE:v1:x]"}});
  // An entry without a user is the node's own: it follows the space General and the writer, while
  // the writer follows Club.
  doc["follows"] = {{{"space", "General"}}, {{"target", w}}, {{"user", w}, {"space", "Club"}}};
  doc["saves"] = {{{"post", "welcome"}}};
  // Two identities give the same emoji to the same post, so both must count.
  doc["reactions"] = {{{"content", "welcome"}, {"user", w}, {"emoji", 2}},
                      {{"content", "welcome"}, {"emoji", 2}}};
  TempDir files;
  const auto path = write_fixture(files.path(), doc);
  Node node({"--seed-fixture", path.string()});
  const std::string me = node.public_key();

  const auto spaces = node.result("get_my_private_spaces", Json{{"user", me}}, "cookie")["spaces"];
  // Only Club is listed. The node has been invited to Writers but has not joined it.
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0]["name"], "Club");
  EXPECT_EQ(spaces[0]["role"], "admin");
  // The node and the writer. The guest's open invitation does not make a member.
  EXPECT_EQ(spaces[0]["member_count"], 2);
  EXPECT_EQ(spaces[0]["description"], "members only");
  const std::string club = spaces[0]["space_id"];
  const std::string sealed = node.result(
      "encrypt_private_content", Json{{"space_id", club}, {"content", "hi"}}, "cookie")["content"];
  // Opening with the fixture's own key proves that the node stored that key and did not make one
  // up.
  EXPECT_EQ(open_envelope(club_key, sealed), "hi");
  // The writer's boxes, in the space it joined and the one it created.
  const auto theirs = node.result_as(kWriter, "get_my_private_spaces", {{"user", w}})["spaces"];
  ASSERT_EQ(theirs.size(), 2u);
  for (const auto& s : theirs) {
    // The node is named as inviter even in Writers, which it did not create, because the node
    // sealed both boxes. That is why its public key opens them below.
    EXPECT_EQ(s["inviter"], me);
    const auto key =
        open_key_box(unhex(s["encrypted_space_key"].get<std::string>()), kWriter, unhex(me));
    ASSERT_TRUE(key.has_value());
    // Club is the only one of the two whose key the test knows.
    if (s["space_id"] == club) {
      EXPECT_EQ(*key, club_key);
      EXPECT_EQ(s["role"], "moderator");
    }
  }
  const auto guest_invites = node.result_as(kGuest, "get_my_invites", {{"user", g}})["invites"];
  ASSERT_EQ(guest_invites.size(), 1u);
  EXPECT_EQ(guest_invites[0]["message"], "join us");
  // The invitation carries Club's key sealed for the guest. A box that does not open gives an
  // empty result, which cannot equal the key.
  EXPECT_EQ(open_key_box(unhex(guest_invites[0]["encrypted_space_key"].get<std::string>()), kGuest,
                         unhex(me)),
            club_key);
  // The writer's invitation to Writers.
  EXPECT_EQ(node.result("get_my_invites", Json{{"user", me}}, "cookie")["invites"].size(), 1u);
  EXPECT_EQ(node.result_as(kWriter, "list_space_content", {{"space_id", club}})["total"], 1);

  const auto dms = node.result("list_dm_conversations", Json{{"user", me}}, "cookie");
  // One sent to the friend and accepted, one received from the guest and pending.
  ASSERT_EQ(dms["conversations"].size(), 2u);
  const std::string dm = dm_space_hex(me, f);
  const std::string dm_sealed = node.result(
      "encrypt_private_content", Json{{"space_id", dm}, {"content", "psst"}}, "cookie")["content"];
  EXPECT_EQ(open_envelope(dm_key, dm_sealed), "psst");

  std::string pic;
  // The id is printed on the node's output, which may reach the test late, so it is polled for up
  // to 500 times 10 ms, five seconds in all.
  for (int i = 0; i < 500 && pic.empty(); ++i) {
    const std::string out = node.process().out();
    const auto at = out.find("qn: fixture pic ");
    // The marker is 16 characters long and the hash prefix another 7; the 64 hex digits after them
    // are the bare hash that get_media takes.
    if (at != std::string::npos) pic = out.substr(at + 16 + 7, 64);
    if (pic.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(pic.size(), 64u);
  EXPECT_EQ(node.result("get_media", Json{{"media_hash", pic}})["data"], "iVBORw0KGgo=");

  EXPECT_EQ(node.result("list_followed_spaces", Json{{"user", me}}, "cookie")["spaces"].size(), 1u);
  EXPECT_EQ(node.result("list_followed_users", Json{{"user", me}}, "cookie")["users"][0]["user"],
            w);
  EXPECT_EQ(node.result_as(kWriter, "list_followed_spaces", {{"user", w}})["spaces"].size(), 1u);
  const auto saved = node.result("list_saved_posts", Json{{"user", me}}, "cookie")["posts"];
  ASSERT_EQ(saved.size(), 1u);
  // The saved post is the fixture's "welcome", so its id from the list serves to look up the
  // reactions.
  const auto reactions = node.result("get_reactions", Json{{"content_id", saved[0]["content_id"]}});
  EXPECT_EQ(reactions["total"], 2);
  EXPECT_EQ(reactions["reactions"][0]["reaction_type"], 2);

  // Reloading adds no member, invitation, DM or reaction, and keeps the keys.
  ASSERT_EQ(node.stop(), 0);
  node.start({"--seed-fixture", path.string()});
  const auto again = node.result("get_my_private_spaces", Json{{"user", me}}, "cookie")["spaces"];
  EXPECT_EQ(again[0]["member_count"], 2);
  EXPECT_EQ(node.result_as(kGuest, "get_my_invites", {{"user", g}})["invites"].size(), 1u);
  EXPECT_EQ(
      node.result("list_dm_conversations", Json{{"user", me}}, "cookie")["conversations"].size(),
      2u);
  EXPECT_EQ(node.result("get_reactions", Json{{"content_id", saved[0]["content_id"]}})["total"], 2);
  // Sealing again after the restart and opening with the same key shows that the reload did not
  // replace it.
  EXPECT_EQ(open_envelope(club_key, node.result("encrypt_private_content",
                                                Json{{"space_id", club}, {"content", "hi"}},
                                                "cookie")["content"]),
            "hi");
}

// Follows one item from unknown to fetched. Its id has to come from the node's output, since no
// list shows the item beforehand.
TEST(QnFixture, AFetchMakesAnItemKnownOnlyToPeersKnown) {
  TempDir files;
  Node node({"--seed-fixture", write_fixture(files.path(), fixture()).string()});
  // The node names each ref's id on its output.
  std::string remote;
  for (int i = 0; i < 500 && remote.empty(); ++i) {
    const std::string out = node.process().out();
    const auto at = out.find("qn: fixture remote ");
    // The marker is 19 characters long. The id is kept whole this time, 7 characters of prefix and
    // 64 hex digits, which makes 71.
    if (at != std::string::npos) remote = out.substr(at + 19, 71);
    if (remote.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(remote.size(), 71u);
  EXPECT_EQ(node.failure("get_content", Json{{"content_id", remote}}).code, -32004);
  // The word stands in the body "known to peers", so the search would find it if the item were
  // already indexed.
  EXPECT_EQ(node.result("search", Json{{"query", "peers"}})["total"], 0);
  EXPECT_EQ(node.result("request_content", Json{{"content_id", remote}})["status"], "requested");
  EXPECT_EQ(node.result("get_content", Json{{"content_id", remote}})["title"], "Remote");
  EXPECT_EQ(node.result("search", Json{{"query", "peers"}})["total"], 1);
  const auto general = find_space(node, "General", "social");
  // The fetched item now counts with the two posts known from the start; the wiki page belongs to
  // another space.
  EXPECT_EQ(general["post_count"], 3);
}

TEST(QnFixture, ABadFileStopsTheNodeAndStoresNothing) {
  TempDir files;
  Json bad = fixture();
  // The base fixture has replies 0 and 1, so this one is replies[2], the index the error must
  // name.
  bad["replies"].push_back({{"parent", "missing"}, {"body", "orphan"}});
  const auto path = write_fixture(files.path(), bad);
  Node node;
  // The first run creates the store and is stopped, so that the failing load works on an existing
  // one and the later start can look at what it left behind.
  ASSERT_EQ(node.stop(), 0);
  const auto failed = node.start_failing({"--seed-fixture", path.string()});
  ASSERT_TRUE(failed.code.has_value());
  EXPECT_EQ(*failed.code, 2);
  EXPECT_NE(failed.err.find("replies[2]"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("missing"), std::string::npos) << failed.err;
  // Everything before the faulty entry was rolled back with it.
  node.start();
  // The file's spaces and identity name are valid in themselves, so finding neither shows that the
  // whole load was undone and not just the bad reply.
  EXPECT_EQ(node.result("list_spaces", "{}")["total"], 0);
  EXPECT_TRUE(node.result("get_identity_name", "{}")["identity_name"].is_null());
}

TEST(QnFixture, AnItemDatedFarAheadIsRefused) {
  // A seeded reply years ahead would stay the newest revision of its page for ever.
  TempDir files;
  Json bad = fixture();
  // 3650 days in seconds, the unit of created_at in the file. The year is far enough ahead that no
  // tolerance for clock differences could cover it.
  const int64_t far = static_cast<int64_t>(unix_now()) + 10LL * 365 * 86400;
  bad["replies"].push_back({{"parent", "page"}, {"body", "from the future"}, {"created_at", far}});
  const auto path = write_fixture(files.path(), bad);
  Node node;
  ASSERT_EQ(node.stop(), 0);
  const auto failed = node.start_failing({"--seed-fixture", path.string()});
  ASSERT_TRUE(failed.code.has_value());
  EXPECT_EQ(*failed.code, 2);
  // The message has to name both the entry and the field, so that the author of a file can find
  // the mistake.
  EXPECT_NE(failed.err.find("replies[2]"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("created_at"), std::string::npos) << failed.err;
}

// A thread longer than a page: a read without a limit gets the first page
// of 500, a larger limit no more, and later pages by offset; a branch under
// a reply known only to the network stays out of the thread and its count.
TEST(QnFixture, RepliesComeAPageAtATimeAndABranchUnderAnItemNotHeldStaysOut) {
  // 501 replies, one more than a page holds, dated one second apart so that sorting by time gives
  // them in the order of their numbers.
  Json replies = Json::array();
  for (int i = 0; i < 501; ++i) {
    replies.push_back({{"ref", "r" + std::to_string(i)},
                       {"parent", "thread"},
                       {"body", "reply " + std::to_string(i)},
                       {"created_at", 1700000000 + i}});
  }
  // Known to the network only. The reply under it is an ordinary one but has no visible parent, so
  // both are missing from the thread, leaving 501 direct replies and "nested", 502 in all.
  replies.push_back({{"ref", "far"},
                     {"parent", "r7"},
                     {"body", "elsewhere"},
                     {"created_at", 1700001000},
                     {"held", "item"}});
  replies.push_back({{"parent", "far"}, {"body", "under it"}, {"created_at", 1700001001}});
  // Hangs under an early reply but carries the latest time, which makes its place in the order
  // tell whether the thread is sorted by time or by branch.
  replies.push_back({{"parent", "r7"}, {"body", "nested"}, {"created_at", 1700001002}});
  // A file may leave out whole sections: this one has spaces, posts and replies and nothing else.
  const Json doc = {{"spaces", {{{"name", "Long"}}}},
                    {"posts",
                     {{{"ref", "thread"},
                       {"space", "Long"},
                       {"title", "Thread"},
                       {"body", "b"},
                       {"created_at", 1699999999}}}},
                    {"replies", replies}};
  TempDir files;
  Node node({"--seed-fixture", write_fixture(files.path(), doc).string()});
  const std::string thread = node.result(
      "list_space_posts",
      Json{{"space_id", find_space(node, "Long", "social")["space_id"]}})["items"][0]["content_id"];
  // Takes the parameters by value, so adding the thread's id does not change the table of cases.
  auto read = [&](Json p) {
    p["content_id"] = thread;
    return node.result("get_replies", p);
  };
  // The parameters to send, then the number of replies expected on the page and the body of the
  // first one.
  struct Case {
    const char* what;
    Json params;
    size_t count;
    const char* first;
  };
  // The sizes follow from the totals. From offset 500 there are 502 - 500 = 2 left, "reply 500"
  // and "nested". With depth_limit 0 "nested" drops out, so offset 499 leaves 501 - 499 = 2,
  // replies 499 and 500.
  const Case cases[] = {
      {"no limit", Json::object(), 500, "reply 0"},
      {"a limit past the largest", {{"limit", 5000}}, 500, "reply 0"},
      {"the page after", {{"offset", 500}}, 2, "reply 500"},
      {"newest first", {{"order", "newest"}, {"limit", 1}}, 1, "nested"},
      {"direct replies, the last page", {{"depth_limit", 0}, {"offset", 499}}, 2, "reply 499"},
  };
  for (const auto& c : cases) {
    const Json answer = read(c.params);
    ASSERT_EQ(answer["replies"].size(), c.count) << c.what;
    EXPECT_EQ(answer["replies"][0]["body"], c.first) << c.what;
    // The total ignores limit and offset but follows the depth filter, which takes away the one
    // nested reply.
    EXPECT_EQ(answer["total_count"], c.params.contains("depth_limit") ? 501 : 502) << c.what;
  }
  const Json last = read({{"offset", 500}});
  // It comes last although its parent r7 is on the first page: the order is by time across all
  // depths.
  EXPECT_EQ(last["replies"][1]["body"], "nested");
  EXPECT_EQ(last["replies"][1]["depth"], 1);
}

}  // namespace
}  // namespace devnode::testing
