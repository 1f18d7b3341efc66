// Communities served from the store against the real qn: a fixture
// declares them, and the space tree, the lineage of a space and of a
// community, the space list's children and the "community formed" notices
// (read per identity) answer from it. A store without a community answers
// -32601 to all four methods, as a node without the feature.
#include <gtest/gtest.h>

#include <fstream>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// Stands for an identity other than the one behind the node's cookie. It signs the only space in
// the first test, and in the notices test it shows that one reader's mark leaves another reader's
// count alone.
const TestKey kReader = TestKey::from_byte(0x81);
const std::string kNamed(64, 'c');
// Also 64 characters, but its first two differ, so a name cut from the front of the id shows as
// "community-d0dddddd" and can't be mistaken for one cut from the end.
const std::string kAuto = "d0" + std::string(62, 'd');

const char* const kMethods[] = {"get_space_tree", "get_space_lineage", "list_notifications",
                                "mark_notification_read"};

// The posts' refs tie the parts together: a community lists refs of posts in its own space. The
// second community has no name and no formation height, so the node must derive its name. The
// formation times, 1700000500 and 1700000900, fix the order the tests expect. Each call returns a
// fresh value, so a test may spoil its copy.
Json community_fixture() {
  return {
      {"spaces", {{{"name", "General"}}, {{"name", "Other"}}, {{"name", "@wiki:Help"}}}},
      {"posts",
       {{{"ref", "a"},
         {"space", "General"},
         {"title", "A"},
         {"body", "a"},
         {"created_at", 1700000100}},
        {{"ref", "b"},
         {"space", "General"},
         {"title", "B"},
         {"body", "b"},
         {"created_at", 1700000200}},
        {{"ref", "c"},
         {"space", "Other"},
         {"title", "C"},
         {"body", "c"},
         {"created_at", 1700000300}}}},
      {"communities",
       {{{"id", kNamed},
         {"space", "General"},
         {"name", "Rustaceans"},
         {"threads", {"a"}},
         {"formed_at", 1700000500},
         {"formation_height", 12},
         {"founding_member_count", 4}},
        {{"id", kAuto},
         {"space", "General"},
         {"threads", {"b"}},
         {"formed_at", 1700000900},
         {"founding_member_count", 3}}}},
  };
}

std::filesystem::path write(const TempDir& dir, const Json& doc) {
  const auto path = dir.path() / "fixture.json";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before a node is given its path.
  std::ofstream(path) << doc.dump();
  return path;
}

// Returns a copy, since the listing dies with the call. A missing name throws with the whole
// listing in the message, so a test never goes on with an empty record.
Json space_named(Node& node, const std::string& name) {
  const Json listed = node.result("list_spaces", "{}");
  for (const auto& s : listed["spaces"]) {
    if (s["name"] == name) return s;
  }
  throw std::runtime_error("no space " + name + " in " + listed.dump());
}

TEST(QnCommunities, AStoreWithoutCommunitiesAnswersAsANodeWithoutTheFeature) {
  Node node({"--auto-sponsor"});
  // Gives the last check of this test a listed space to look at.
  node.result("create_space", create_space_params(kReader, "Plain", unix_now(), false));
  for (const char* method : kMethods) {
    // Without credentials too: the absent feature is not hidden behind a 401.
    for (const char* auth : {"none", "cookie"}) {
      // The params are empty even for methods that need an id: the answer must be "method not
      // found", not a complaint about parameters.
      const auto refused = node.failure(method, "{}", auth);
      EXPECT_EQ(refused.code, -32601) << method << " (" << auth << "): " << refused.message;
    }
  }
  // The key itself must be absent; an empty array would fail here.
  EXPECT_FALSE(node.result("list_spaces", "{}")["spaces"][0].contains("children"));
}

TEST(QnCommunities, TreeLineageAndListFromTheFixture) {
  TempDir files;
  // The directory is declared before the node and so is destroyed after it.
  Node node({"--seed-fixture", write(files, community_fixture()).string()});
  const Json general = space_named(node, "General");
  const Json other = space_named(node, "Other");
  std::string a;
  const Json posts = node.result("list_space_posts", Json{{"space_id", general["space_id"]}});
  for (const auto& item : posts["items"]) {
    // The fixture knows the post only by its ref, while the node answers with content ids, so the
    // title leads from one to the other.
    if (item["title"] == "A") a = item["content_id"];
  }
  ASSERT_FALSE(a.empty()) << posts;

  // The tree: the public spaces as roots, the communities under theirs in
  // the order they formed; no app space.
  const Json roots = node.result("get_space_tree", "{}")["roots"];
  // The fixture declares three spaces; "@wiki:Help" is the one that must not appear.
  ASSERT_EQ(roots.size(), 2u) << roots;
  // Points into roots, which lives to the end of the test. The search by id keeps the test free of
  // any order among the roots.
  const Json* root = nullptr;
  for (const auto& r : roots) {
    EXPECT_TRUE(r["community_id"].is_null());
    if (r["space_id"] == general["space_id"]) root = &r;
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ((*root)["name"], "General");
  ASSERT_EQ((*root)["children"].size(), 2u);
  // Formed at 1700000500, before the other's 1700000900, so it comes first.
  const Json named = (*root)["children"][0];
  EXPECT_EQ(named["community_id"], kNamed);
  EXPECT_EQ(named["name"], "Rustaceans");
  EXPECT_EQ(named["formed_at"], 1700000500);
  EXPECT_EQ(named["founding_member_count"], 4);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The community has a space id of its own, not its parent's.
  EXPECT_EQ(named["space_id"].get<std::string>().rfind("sp1", 0), 0u);
  EXPECT_NE(named["space_id"], general["space_id"]);
  // No name was given, so the name is "community-" and the first eight characters of the id.
  EXPECT_EQ((*root)["children"][1]["name"], "community-d0dddddd");

  // A space's lineage lists its communities with the threads that moved.
  const Json lineage = node.result("get_space_lineage", Json{{"space_id", general["space_id"]}});
  EXPECT_EQ(lineage["name"], "General");
  EXPECT_TRUE(lineage["parent"].is_null());
  EXPECT_TRUE(lineage["community"].is_null());
  ASSERT_EQ(lineage["children"].size(), 2u);
  const Json child = lineage["children"][0];
  EXPECT_EQ(child["parent_space_id"], general["space_id"]);
  EXPECT_EQ(child["full_name"], "General/Rustaceans");
  // The derived name is still reported beside the given one, and "renamed" tells whether the two
  // differ: true here, false for the second community.
  EXPECT_EQ(child["auto_name"], "community-cccccccc");
  EXPECT_EQ(child["renamed"], true);
  EXPECT_EQ(child["formation_height"], 12);
  // The fixture's ref "a" must come back as the node's content id.
  EXPECT_EQ(child["moved_threads"], Json::array({a}));
  EXPECT_EQ(child["thread_count"], 1);
  EXPECT_EQ(lineage["children"][1]["renamed"], false);
  EXPECT_TRUE(
      node.result("get_space_lineage", Json{{"space_id", other["space_id"]}})["children"].empty());

  // A community's own id answers with its parent.
  const Json own = node.result("get_space_lineage", Json{{"space_id", named["space_id"]}});
  EXPECT_EQ(own["name"], "Rustaceans");
  EXPECT_EQ(own["parent"], Json({{"space_id", general["space_id"]}, {"name", "General"}}));
  // Asked from either end, the community's record is the same, field for field.
  EXPECT_EQ(own["community"], child);
  EXPECT_TRUE(own["children"].empty());
  // An id of 32 hex digits that names no space: the answer is "not found" rather than a parameter
  // error.
  EXPECT_EQ(node.failure("get_space_lineage", Json{{"space_id", "01" + std::string(30, 'e')}}).code,
            -32004);

  // The space list carries the same communities among the space's children.
  const Json children = general["children"];
  ASSERT_EQ(children.size(), 2u);
  // Comparing whole objects also fails on an extra field: the lineage's "auto_name", "renamed" and
  // "moved_threads" don't belong in this shorter record.
  EXPECT_EQ(children[0], Json({{"community_id", kNamed},
                               {"space_id", named["space_id"]},
                               {"name", "Rustaceans"},
                               {"full_name", "General/Rustaceans"},
                               {"formed_at", 1700000500},
                               {"formation_height", 12},
                               {"founding_member_count", 4}}));
  // Here a space without communities lacks the key, while its lineage above answers with an empty
  // array.
  EXPECT_FALSE(other.contains("children"));
}

TEST(QnCommunities, NoticesPerCommunityReadPerIdentity) {
  TempDir files;
  const auto path = write(files, community_fixture());
  Node node({"--seed-fixture", path.string()});
  const Json general = space_named(node, "General");
  const Json params = {{"limit", 50}, {"unread_only", false}};
  // Once communities exist the method does ask for credentials, unlike the -32601 of an empty
  // store.
  EXPECT_EQ(node.call("list_notifications", params.dump()).status, 401);

  const Json listed = node.result("list_notifications", params, "cookie");
  EXPECT_EQ(listed["unread_count"], 2);
  const Json notices = listed["notifications"];
  ASSERT_EQ(notices.size(), 2u);
  // Newest first.
  EXPECT_EQ(notices[0]["context"]["community_id"], kAuto);
  // Refers into the first listing, so it keeps showing the notice as it was before the mark.
  const Json& n = notices[1];
  EXPECT_EQ(n["id"].get<std::string>().size(), 32u);
  EXPECT_EQ(n["notification_type"], "community_formed");
  // The fixture's seconds times 1000.
  EXPECT_EQ(n["created_at_ms"], 1700000500000);
  EXPECT_EQ(n["read"], false);
  EXPECT_NE(n["message"].get<std::string>().find("Rustaceans"), std::string::npos);
  EXPECT_EQ(n["context"]["parent_space_id"], general["space_id"]);
  EXPECT_EQ(n["context"]["parent_space_id_hex"], general["space_id_hex"]);
  EXPECT_EQ(n["context"]["community_id"], kNamed);
  EXPECT_EQ(n["context"]["auto_name"], "community-cccccccc");
  EXPECT_EQ(n["context"]["founding_member_count"], 4);
  EXPECT_EQ(n["context"]["community_space_id"].get<std::string>().rfind("sp1", 0), 0u);

  // Read by the node's identity only; another identity still has both.
  const std::string id = n["id"];
  node.result("mark_notification_read", Json{{"notification_id", id}}, "cookie");
  const Json after = node.result("list_notifications", params, "cookie");
  EXPECT_EQ(after["unread_count"], 1);
  // Still at index 1: marking changes the flag but neither removes nor reorders the notice.
  EXPECT_EQ(after["notifications"][1]["read"], true);
  const Json unread =
      node.result("list_notifications", Json{{"limit", 50}, {"unread_only", true}}, "cookie");
  ASSERT_EQ(unread["notifications"].size(), 1u);
  EXPECT_EQ(unread["notifications"][0]["context"]["community_id"], kAuto);
  EXPECT_EQ(node.result_as(kReader, "list_notifications", params)["unread_count"], 2);
  EXPECT_EQ(node.failure("mark_notification_read", Json{{"notification_id", std::string(32, '0')}},
                         "cookie")
                .code,
            -32004);

  // Loading the file again adds no community, and the read mark stays.
  ASSERT_EQ(node.stop(), 0);
  // The same fixture over the same store: two notices rather than four, and one unread rather than
  // two, show that loading recognises what is already there.
  node.start({"--seed-fixture", path.string()});
  const Json again = node.result("list_notifications", params, "cookie");
  EXPECT_EQ(again["notifications"].size(), 2u);
  EXPECT_EQ(again["unread_count"], 1);
}

TEST(QnCommunities, AThreadOfAnotherSpaceStopsTheFixture) {
  TempDir files;
  Json bad = community_fixture();
  // Post "c" belongs to Other, while this community is declared in General.
  bad["communities"][1]["threads"] = {"c"};
  const auto path = write(files, bad);
  Node node;
  const auto failed = node.start_failing({"--seed-fixture", path.string()});
  // The exit code is optional, so it must be known to exist before it is read below.
  ASSERT_TRUE(failed.code.has_value());
  EXPECT_EQ(*failed.code, 2);
  // The index counts from zero, so the message must point at the entry that was spoilt.
  EXPECT_NE(failed.err.find("communities[1]"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace devnode::testing
