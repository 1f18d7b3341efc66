// Search against the real qn: threads, replies, spaces and users in the
// result shapes the clients read, filters, phrases, hostile query text,
// suggestions and trends.
#include <gtest/gtest.h>

#include <fstream>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// Signs all the content of the QnSearch fixture and is also the genesis key its node starts with.
const TestKey kGreta = TestKey::from_byte(0x91);

// One node serves all tests of this fixture, and they compare exact totals, so a test that adds
// content here changes what the others count. Searches sent with "cookie" leave a trace as well:
// they enter the history that the trends test compares whole.
class QnSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    node_ = new Node({"--genesis", kGreta.pk_hex()});
    // Starting 50 seconds back leaves room for the later offsets: the last item, at ts + 3, is
    // still 47 seconds in the past, and the items keep a known order.
    const uint64_t ts = unix_now() - 50;
    const auto club =
        node_->result("create_space", create_space_params(kGreta, "Gardening Club", ts, true));
    club_ = club["space_id"];
    node_->result("create_space", create_space_params(kGreta, "@wiki:Garden Wiki", ts, false));
    // The display name is set by a post to the key's own profile space. The tests rely on it for
    // authorName, for the author filter by name and for finding the user by "greta".
    node_->result(
        "submit_post",
        post_params(kGreta, profile_space_hex(kGreta.pk_hex()), "",
                    R"([PROFILE_INFO]{"displayName":"Greta Gardener","updatedAt":1})", ts));
    tomato_ = node_->result(
        "submit_post", post_params(kGreta, club_, "Tomato growing", "Tomatoes need sun and water",
                                   ts + 1))["content_id"];
    potato_ = node_->result(
        "submit_post", post_params(kGreta, club_, "Potato harvest", "dig the potatoes in autumn",
                                   ts + 2))["content_id"];
    // The reply repeats the word "tomatoes" from the thread's body, so a search for it has two
    // matches of different types.
    reply_ = node_->result("submit_reply", reply_params(kGreta, tomato_, "I grow tomatoes indoors",
                                                        ts + 3))["content_id"];
  }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // Takes the parameters by value because it fills in a limit, one well above the number of items
  // here, so that a page is not cut short unless a test asks for it. It sends no credentials,
  // which keeps these searches out of the owner's history.
  static Json search(Json params) {
    if (!params.contains("limit")) params["limit"] = 50;
    return node_->result("search", params);
  }
  static Node* node_;
  static std::string club_, tomato_, potato_, reply_;
};
Node* QnSearch::node_ = nullptr;
std::string QnSearch::club_, QnSearch::tomato_, QnSearch::potato_, QnSearch::reply_;

TEST_F(QnSearch, ThreadsAndRepliesCarryTheRecordsTheClientsRead) {
  const auto r = search({{"query", "tomatoes"}, {"types", {"thread", "reply"}}});
  EXPECT_EQ(r["total"], 2);
  EXPECT_TRUE(r["took_ms"].is_number());
  ASSERT_EQ(r["results"].size(), 2u);
  Json thread, reply;
  // The order of the two results is left open, so each is sorted by its type. With two results and
  // neither variable left null, there is exactly one of each.
  for (const auto& x : r["results"]) (x["type"] == "thread" ? thread : reply) = x;
  ASSERT_FALSE(thread.is_null());
  ASSERT_FALSE(reply.is_null());
  EXPECT_EQ(thread["id"], tomato_);
  EXPECT_TRUE(thread["score"].is_number());
  const auto& t = thread["data"];
  EXPECT_EQ(t["contentId"], tomato_);
  EXPECT_EQ(t["spaceId"], club_);
  EXPECT_EQ(t["spaceName"], "Gardening Club");
  EXPECT_EQ(t["title"], "Tomato growing");
  EXPECT_EQ(t["body"], "Tomatoes need sun and water");  // the text, without the stored title
  EXPECT_EQ(t["authorId"], kGreta.pk_hex());
  EXPECT_EQ(t["authorName"], "Greta Gardener");
  // The bound tells the units apart: a present-day time is about 1.7 billion in seconds, far below
  // it, but about 1.7 trillion in milliseconds, far above it.
  EXPECT_LT(t["createdAt"].get<int64_t>(), 100000000000);  // seconds
  EXPECT_EQ(t["replyCount"], 1);
  EXPECT_EQ(t["reactionCount"], 0);
  EXPECT_FALSE(t["hasMedia"].get<bool>());
  EXPECT_EQ(thread["highlights"]["title"], "Tomato growing");
  EXPECT_NE(thread["highlights"]["content"].get<std::string>().find("Tomatoes"), std::string::npos);
  EXPECT_EQ(reply["data"]["threadId"], tomato_);
  EXPECT_EQ(reply["data"]["threadTitle"], "Tomato growing");
  EXPECT_EQ(reply["data"]["body"], "I grow tomatoes indoors");

  // Phrases keep their word order; every term must match.
  EXPECT_EQ(search({{"query", "\"need sun\""}})["total"], 1);
  EXPECT_EQ(search({{"query", "\"sun need\""}})["total"], 0);
  // The potato post reads "dig the potatoes in autumn": both words are there though not side by
  // side, so unquoted terms need not be adjacent. "spring" is missing from it, and one missing
  // term is enough to lose the match.
  EXPECT_EQ(search({{"query", "potatoes autumn"}})["total"], 1);
  EXPECT_EQ(search({{"query", "potatoes spring"}})["total"], 0);
}

TEST_F(QnSearch, SpacesUsersAndFilters) {
  // Both "Gardening Club" and "@wiki:Garden Wiki" have to be found, so the query word must reach
  // longer forms of itself and names behind an app prefix.
  const auto spaces = search({{"query", "garden"}, {"types", {"space"}}});
  EXPECT_EQ(spaces["total"], 2);
  for (const auto& s : spaces["results"]) {
    EXPECT_EQ(s["type"], "space");
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(s["data"]["spaceId"].get<std::string>().rfind("sp1", 0), 0u);
    EXPECT_TRUE(s["data"]["threadCount"].is_number());
  }
  const auto users = search({{"query", "greta"}, {"types", {"user"}}});
  ASSERT_EQ(users["results"].size(), 1u);
  const auto& u = users["results"][0]["data"];
  EXPECT_EQ(u["identityId"], kGreta.pk_hex());
  EXPECT_EQ(u["displayName"], "Greta Gardener");
  EXPECT_EQ(u["postCount"], 2);  // the profile post is no post
  EXPECT_EQ(u["replyCount"], 1);
  EXPECT_TRUE(u["isVerified"].get<bool>());

  // 7 * 86400 is 604,800 seconds ahead, later than anything stored, so the filter on this time
  // must leave nothing.
  const std::string in_a_week = std::to_string(unix_now() + 7 * 86400);
  struct Case {
    const char* what;
    Json params;
    int total;
  };
  // Each row narrows the same two matches, the thread and its reply. The space filter keeps both,
  // because a reply belongs to the space of its thread; a minimum of one reply keeps only the
  // thread, since nobody answered the reply.
  const Case cases[] = {
      {"by space", {{"query", "tomatoes"}, {"space_id", club_}}, 2},
      {"by another space", {{"query", "tomatoes"}, {"space_id", "01" + std::string(30, '3')}}, 0},
      {"by author key", {{"query", "tomatoes"}, {"author", kGreta.pk_hex()}}, 2},
      {"by author name", {{"query", "tomatoes"}, {"author", "greta gardener"}}, 2},
      {"by an unknown author", {{"query", "tomatoes"}, {"author", "nobody"}}, 0},
      {"after a week from now",
       {{"query", "tomatoes"}, {"after_timestamp", std::stoll(in_a_week)}},
       0},
      {"with replies", {{"query", "tomatoes"}, {"min_replies", 1}}, 1},
      {"with media", {{"query", "tomatoes"}, {"has_media", true}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search(c.params)["total"], c.total) << c.what;
  }
  // Read as an operator, OR would give three matches: the potato thread, the tomato thread and the
  // reply. As a word it must be present like the others, and no item has all three.
  const auto recent = search({{"query", "potatoes OR tomatoes"}, {"sort_by", "recent"}});
  EXPECT_EQ(recent["total"], 0);  // OR is a word here, not an operator
  // Skipping one of two matches leaves one on the page, while the total still counts both: it is
  // taken before paging.
  const auto paged = search({{"query", "tomatoes"}, {"limit", 1}, {"offset", 1}});
  EXPECT_EQ(paged["total"], 2);
  EXPECT_EQ(paged["results"].size(), 1u);
}

// A client that shows one class of spaces asks the node for it, so that the
// count and the pages it gets are of what it shows: the newest matches being
// another class's leaves a page of its own class full and its count exact.
TEST(QnSearchClasses, TheSpaceClassesAskedForBoundTheContentTheSpacesAndTheCount) {
  // A node of its own keeps these posts out of the totals that the QnSearch tests compare.
  Node node({"--genesis", kGreta.pk_hex()});
  const uint64_t ts = unix_now() - 50;
  const std::string club =
      node.result("create_space", create_space_params(kGreta, "Seed Club", ts, true))["space_id"];
  const std::string wiki =
      node.result("create_space", create_space_params(kGreta, "@wiki:Seed Wiki", ts, false))["space_id"];
  const std::string thread =
      node.result("submit_post", post_params(kGreta, club, "Seedlings", "seedlings in spring", ts + 1))["content_id"];
  // The wiki posts get ts + 2 to ts + 4, all newer than the club's thread at ts + 1, so they would
  // come first wherever newer matches lead.
  for (int i = 0; i < 3; ++i) {
    node.result("submit_post", post_params(kGreta, wiki, "Seedlings " + std::to_string(i),
                                           "seedlings by the window", ts + 2 + i));
  }
  auto search = [&node](Json params) { return node.result("search", params); };
  // The limit of 1 is what makes this telling: if the page were cut before the classes were
  // applied, a wiki post could take the only place and leave the page empty. The total must be 1
  // for the same reason, not the 4 of all classes.
  const auto social = search({{"query", "seedlings"}, {"types", {"thread"}}, {"space_classes", {"social"}}, {"limit", 1}});
  EXPECT_EQ(social["total"], 1);
  ASSERT_EQ(social["results"].size(), 1u);
  EXPECT_EQ(social["results"][0]["id"], thread);
  EXPECT_EQ(search({{"query", "seedlings"}, {"types", {"thread"}}, {"space_classes", {"app"}}})["total"], 3);
  EXPECT_EQ(search({{"query", "seedlings"}, {"types", {"thread"}}})["total"], 4);
  // Filters alone are bounded alike.
  EXPECT_EQ(search({{"query", ""}, {"types", {"thread"}}, {"space_classes", {"social"}}})["total"], 1);
  // "seed" matches the names of both spaces, so only the class can leave the wiki as the single
  // result.
  const auto spaces = search({{"query", "seed"}, {"types", {"space"}}, {"space_classes", {"app"}}});
  ASSERT_EQ(spaces["results"].size(), 1u);
  EXPECT_EQ(spaces["results"][0]["data"]["spaceId"], wiki);
  // An empty list asks for no class at all and finds nothing, unlike a missing field, which leaves
  // every class in.
  EXPECT_EQ(search({{"query", "seed"}, {"types", {"space"}}, {"space_classes", Json::array()}})["total"], 0);
  // Three ways to be wrong: a list with an unknown class name, a bare string where a list is due,
  // and a list holding a number. Braces build a one-element array here, parentheses a plain
  // string.
  for (const Json& bad : {Json{"private"}, Json("social"), Json{1}}) {
    EXPECT_EQ(node.failure("search", Json{{"query", "seedlings"}, {"space_classes", bad}}).code, -32602) << bad;
  }
}

TEST_F(QnSearch, QuerySyntaxFromUsersIsText) {
  // These strings hold quotes, operators, column filters and SQL that a query parser might act on
  // or reject. The test asks only that each gets a result rather than an error, not how many
  // matches it finds.
  for (const char* q : {"tomatoes\" OR \"x", "NEAR(tomatoes sun)", "*", "title:tomato", "\"",
                        "-potatoes", "'; DROP TABLE content; --", "{title}: x", "^tomato"}) {
    const auto a = node_->call("search", Json{{"query", q}}.dump());
    const auto j = Json::parse(a.body);
    EXPECT_TRUE(j.contains("result")) << q << ": " << a.body;
  }
  // Asked again after the strings above, the same search must still give the fixture's two
  // matches, which shows that none of them changed the stored content.
  EXPECT_EQ(search({{"query", "tomatoes"}})["total"], 2);
  // The index's own filter tokens are not searchable words.
  EXPECT_EQ(search({{"query", "kpost"}})["total"], 0);
  EXPECT_EQ(search({{"query", "a" + kGreta.pk_hex()}})["total"], 0);
  EXPECT_EQ(node_->failure("search", Json{{"query", "x"}, {"sort_by", "best"}}).code, -32602);
  // Posts are searched under the type "thread"; "post" is not a type name and is refused rather
  // than ignored.
  EXPECT_EQ(node_->failure("search", Json{{"query", "x"}, {"types", {"post"}}}).code, -32602);
  // Bad text is the caller's error, not the store's.
  const auto nul = node_->failure("search", Json{{"query", std::string("to\0mato", 7)}});
  EXPECT_EQ(nul.code, -32602);
  EXPECT_NE(nul.message.find("NUL"), std::string::npos) << nul.message;
}

TEST_F(QnSearch, SuggestionsAndTrendsAreTheAskersOwnSearches) {
  // A second key with searches of its own; its query "tomcat" shares the prefix "tom" with the
  // owner's, so a leak in either direction would show up in the suggestions.
  const TestKey other = TestKey::from_byte(0x92);
  // The third argument sends the search as the owner. Three searches for "tomatoes" against one
  // for "potatoes" fix the order that the trends are compared with below.
  for (int i = 0; i < 3; ++i) node_->result("search", Json{{"query", "tomatoes"}}, "cookie");
  node_->result("search", Json{{"query", "potatoes"}}, "cookie");
  // Nobody else's searches reach the owner's history: not a caller without
  // credentials, not another key, and no search that names a closed space.
  node_->result("search", Json{{"query", "tomatillo salsa"}});
  node_->result_as(other, "search", {{"query", "tomcat"}});
  // Each query starts with "tom" on purpose: had it been kept, it would appear among the
  // suggestions for that prefix. Both callers send it, so neither history may take it.
  for (const std::string& closed : {"04" + std::string(30, 'c'), "03" + std::string(30, 'd')}) {
    node_->result("search", Json{{"query", "tomb " + closed}}, "cookie");
    node_->result_as(other, "search", {{"query", "tomb " + closed}});
  }
  // What people asked is for nobody without credentials.
  EXPECT_EQ(node_->failure("search_suggest", Json{{"prefix", "tom"}}).status, 401);
  EXPECT_EQ(node_->failure("trending_searches", Json{{"limit", 10}}).status, 401);
  const auto suggestions =
      node_->result("search_suggest", Json{{"prefix", "tom"}, {"limit", 8}}, "cookie");
  ASSERT_TRUE(suggestions.is_array());
  // Suggestions come from two sources, the asker's earlier queries and the titles of posts.
  // "tomatoes" stands for the first, "Tomato growing" for the second, which also shows that case
  // does not matter.
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "tomatoes"), suggestions.end());
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "Tomato growing"), suggestions.end());
  for (const auto& s : suggestions) {
    const std::string text = s;
    EXPECT_EQ(text.find("tomatillo"), std::string::npos) << suggestions;
    EXPECT_EQ(text.find("tomcat"), std::string::npos) << suggestions;
    EXPECT_EQ(text.find("tomb"), std::string::npos) << suggestions;
  }
  // The leading blanks must not count as part of the prefix, and names of spaces are suggested
  // too.
  const auto names =
      node_->result("search_suggest", Json{{"prefix", "  Garden"}, {"limit", 8}}, "cookie");
  EXPECT_NE(std::find(names.begin(), names.end(), "Gardening Club"), names.end());
  // Compared whole, so order and absence both count: "tomatoes" with three searches comes before
  // "potatoes" with one, and nothing from the other key, the caller without credentials or the
  // closed spaces may be listed.
  EXPECT_EQ(node_->result("trending_searches", Json{{"limit", 10}}, "cookie"),
            Json::array({"tomatoes", "potatoes"}));
  // Another key hears its own searches back, and the public titles.
  EXPECT_EQ(node_->result_as(other, "trending_searches", {{"limit", 10}}), Json::array({"tomcat"}));
  const auto theirs = node_->result_as(other, "search_suggest", {{"prefix", "tom"}, {"limit", 8}});
  EXPECT_NE(std::find(theirs.begin(), theirs.end(), "tomcat"), theirs.end());
  EXPECT_EQ(std::find(theirs.begin(), theirs.end(), "tomatoes"), theirs.end());
}

// Filters with and without words over a seeded network: a public space of
// each kind and name form, a private space and a DM whose items stay out,
// a passphrase-encrypted thread, a sponsored and an unsponsored author.
const TestKey kRosa = TestKey::from_byte(0xa1);
const TestKey kGretel = TestKey::from_byte(0xa2);
const TestKey kPeer = TestKey::from_byte(0xa3);
constexpr int64_t kOld = 1735700000;       // December 2024
constexpr int64_t kYear2026 = 1767225600;  // 2026-01-01T00:00:00Z
// "compost" is the eleventh of thirteen words and starts 79 characters in, so a snippet around it
// can begin inside the text. Changing the wording may take that away from the snippet test.
constexpr const char* kLongBody =
    "Seasoned gardeners mulch heavily; beginners rarely notice thatch buildup "
    "until compost arrives late.";

// The node is loaded once from a fixture file and the tests only read from it. Their expected sets
// and totals are written out by hand, so a new public item in the fixture has to be added to them
// too.
class QnSearchFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new TempDir();
    const std::string rosa = kRosa.pk_hex(), gretel = kGretel.pk_hex(), peer = kPeer.pk_hex();
    const std::string dm = dm_space_hex(rosa, peer);
    const std::string envelope = "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]";
    // Builds one post entry. The ref is the name by which the replies and reactions further down
    // point to the post, so it must match theirs.
    auto post = [](const char* ref, const char* space, const std::string& author, const char* title,
                   const std::string& body) {
      return Json{
          {"ref", ref}, {"space", space}, {"author", author}, {"title", title}, {"body", body}};
    };
    // The position of an entry matters: the lines after the list reach into it by index, 0 for
    // "blight", 1 for "water" and 7 for "closed". Insert new posts after those or adjust the
    // indices.
    Json posts = Json::array({
        post("blight", "Gardening", rosa, "Tomato blight", "My tomato leaves have brown spots"),
        post("water", "Gardening", gretel, "Watering schedule", "How often in July"),
        post("soup", "Kitchen", gretel, "Soup recipe", "Tomato soup with basil"),
        post("knife", "kitchen", gretel, "Knife care", "Sharpen weekly"),
        post("bread", "@wiki:Recipes", rosa, "Bread", "Flour water salt"),
        post("secret", "Gardening", gretel, "[Encrypted Post]",
             "[ENCRYPTED:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==]"),
        post("long", "Notes", peer, "Long read", kLongBody),
        post("closed", "Club", rosa, "", envelope),
        post("dm", dm.c_str(), rosa, "", envelope),
    });
    // The one post given a date before 2026. That makes it the only match for an earlier-than-2026
    // filter and the last thread when sorted by newest.
    posts[0]["created_at"] = kOld;
    // The same image goes to a public post and to one in the private space, so a media filter that
    // returns more than "Watering schedule" has let the private one through. The outer braces make
    // it a list of one attachment.
    const Json image = {
        {{"media_hash", std::string(64, 'e')}, {"media_type", "image/png"}, {"size_bytes", 10}}};
    posts[1]["media_refs"] = image;
    posts[7]["media_refs"] = image;
    // Rosa's posts draw four reactions: two on "blight" and one each on the private and the DM
    // post. Each of the two replies is written by the other author under a thread that is not
    // their own, so filters by author and by thread cannot be confused.
    const Json doc = {
        {"spaces",
         {{{"name", "Gardening"}},
          {{"name", "Kitchen"}},
          {{"name", "kitchen"}},
          {{"name", "@wiki:Recipes"}},
          {{"name", "Notes"}}}},
        {"private_spaces", {{{"name", "Club"}, {"members", {{{"key", rosa}}}}}}},
        {"dms", {{{"requester", rosa}, {"recipient", peer}, {"status", "accepted"}}}},
        {"profiles",
         {{{"user", rosa}, {"display_name", "Rosa"}},
          {{"user", gretel}, {"display_name", "Gretel Gardener"}}}},
        {"sponsorships", {{{"key", rosa}, {"sponsor", "node"}}}},
        {"posts", posts},
        {"replies",
         {{{"ref", "copper"}, {"parent", "blight"}, {"author", gretel}, {"body", "Try copper"}},
          {{"ref", "morning"}, {"parent", "water"}, {"author", rosa}, {"body", "Every morning"}}}},
        {"reactions",
         {{{"content", "blight"}, {"user", gretel}, {"emoji", 1}},
          {{"content", "blight"}, {"user", peer}, {"emoji", 2}},
          {{"content", "closed"}, {"user", rosa}, {"emoji", 2}},
          {{"content", "dm"}, {"user", peer}, {"emoji", 3}}}},
    };
    const auto path = files_->path() / "fixture.json";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the node starts and reads it.
    std::ofstream(path) << doc.dump();
    node_ = new Node({"--auto-sponsor", "--seed-fixture", path.string()});
    // The fixture names its spaces but gives them no ids, so the id for the filter by id is looked
    // up from the running node. The comparison is exact, so only "Gardening" sets it.
    const Json listed = node_->result("list_spaces", Json{{"limit", 50}});
    for (const auto& s : listed["spaces"]) {
      if (s["name"] == "Gardening") gardening_ = s["space_id"];
    }
  }
  static void TearDownTestSuite() {
    // The node goes first, while the directory with the file it was started from still exists.
    delete node_;
    delete files_;
    node_ = nullptr;
    files_ = nullptr;
  }
  // The search as the client sends it: the query text without operators.
  static Json find(Json params) {
    if (!params.contains("query")) params["query"] = "";
    if (!params.contains("limit")) params["limit"] = 50;
    return node_->result("search", params);
  }
  // Reduces an answer to labels that can be compared without regard to order, while a result
  // listed twice still counts twice. The prefixes keep the kinds apart, so a space called
  // "Kitchen" cannot be taken for a thread with that title.
  static std::multiset<std::string> titles(const Json& answer) {
    std::multiset<std::string> out;
    for (const auto& r : answer["results"]) {
      const auto& d = r["data"];
      out.insert(r["type"] == "thread"  ? d["title"].get<std::string>()
                 : r["type"] == "reply" ? "re: " + d["body"].get<std::string>()
                 : r["type"] == "space" ? "space " + d["name"].get<std::string>()
                                        : "user " + d["displayName"].get<std::string>());
    }
    return out;
  }
  // Looks among threads only and returns a null value if none has the title.
  static Json result_of(const Json& answer, const std::string& title) {
    for (const auto& r : answer["results"]) {
      if (r["type"] == "thread" && r["data"]["title"] == title) return r;
    }
    return Json();
  }
  static inline TempDir* files_ = nullptr;
  static inline Node* node_ = nullptr;
  static inline std::string gardening_;
};

TEST_F(QnSearchFilters, OperatorsAloneOrCombinedFindWhatMeetsThem) {
  using Set = std::multiset<std::string>;
  // Rosa also wrote the private and the DM post. Their absence here means that naming her as
  // author must not bring them out.
  const Set rosa_public = {"Tomato blight", "Bread", "re: Every morning"};
  // Replies count as part of the space of the thread they answer, though their fixture entries
  // name no space.
  const Set gardening = {"Tomato blight", "Watering schedule", "[Encrypted Post]", "re: Try copper",
                         "re: Every morning"};
  // Seven of the nine posts; the private and the DM post are left out. The encrypted thread is
  // public and is listed under its placeholder title.
  const Set threads = {"Tomato blight", "Watering schedule", "Soup recipe", "Knife care",
                       "Bread",         "[Encrypted Post]",  "Long read"};
  struct Case {
    const char* what;
    Json params;
    Set found;
  };
  // "Kitchen" matches one space exactly and stops there, while "KITCHEN" matches none exactly and
  // so takes both spellings. The two negative times are the starts of 1910 and 1960: read as
  // unsigned they would be huge, and the first row would find nothing and the second everything.
  // Filters for author, space, date or counts leave out users and spaces, so "Rosa" as author does
  // not list Rosa as a user.
  const Case cases[] = {
      {"author by display name", {{"author", "Rosa"}}, rosa_public},
      {"author by name in any case", {{"author", "rOSA"}}, rosa_public},
      {"author by key", {{"author", kRosa.pk_hex()}}, rosa_public},
      {"author nobody is called", {{"author", "Nobody"}}, {}},
      {"threads alone", {{"types", {"thread"}}}, threads},
      {"replies alone", {{"types", {"reply"}}}, {"re: Try copper", "re: Every morning"}},
      {"after a date alone",
       {{"after_timestamp", kYear2026}, {"types", {"reply"}}},
       {"re: Try copper", "re: Every morning"}},
      {"before a date alone", {{"before_timestamp", kYear2026}}, {"Tomato blight"}},
      {"space by exact name", {{"space_id", "Gardening"}}, gardening},
      {"space by name in any case", {{"space_id", "gardening"}}, gardening},
      {"space by id", {{"space_id", gardening_}}, gardening},
      {"exact name before names in any case", {{"space_id", "Kitchen"}}, {"Soup recipe"}},
      {"every space so named", {{"space_id", "KITCHEN"}}, {"Soup recipe", "Knife care"}},
      {"app space by its shown name", {{"space_id", "Recipes"}}, {"Bread"}},
      {"app space by its full name", {{"space_id", "@wiki:Recipes"}}, {"Bread"}},
      {"a name that names no space", {{"space_id", "Nowhere"}}, {}},
      {"a private space's name", {{"space_id", "Club"}}, {}},
      {"spaces alone",
       {{"types", {"space"}}},
       {"space Gardening", "space Kitchen", "space kitchen", "space Recipes", "space Notes"}},
      {"users alone", {{"types", {"user"}}}, {"user Rosa", "user Gretel Gardener"}},
      {"replies of minimum count alone",
       {{"min_replies", 1}},
       {"Tomato blight", "Watering schedule"}},
      {"media alone", {{"has_media", true}}, {"Watering schedule"}},
      {"reactions of minimum count alone", {{"min_reactions", 1}}, {"Tomato blight"}},
      {"reactions past every count", {{"min_reactions", 3}}, {}},
      // Every item lies after 1970; none before it.
      {"after a date before 1970",
       {{"after_timestamp", -1893456000}, {"types", {"reply"}}},
       {"re: Try copper", "re: Every morning"}},
      {"before a date before 1970", {{"before_timestamp", -315619200}}, {}},
      {"punctuation and an operator", {{"query", "???"}, {"author", "Rosa"}}, rosa_public},
      {"author and kind", {{"author", "Rosa"}, {"types", {"reply"}}}, {"re: Every morning"}},
      {"author and date",
       {{"author", "Rosa"}, {"after_timestamp", kYear2026}},
       {"Bread", "re: Every morning"}},
      {"author and space",
       {{"author", "Rosa"}, {"space_id", "Gardening"}},
       {"Tomato blight", "re: Every morning"}},
      {"words and author", {{"query", "tomato"}, {"author", "Rosa"}}, {"Tomato blight"}},
      {"words and space name", {{"query", "tomato"}, {"space_id", "Kitchen"}}, {"Soup recipe"}},
      {"words and unknown space", {{"query", "tomato"}, {"space_id", "Nowhere"}}, {}},
      {"words alone",
       {{"query", "tomato"}, {"types", {"thread"}}},
       {"Tomato blight", "Soup recipe"}},
  };
  for (const auto& c : cases) {
    const Json answer = find(c.params);
    EXPECT_EQ(titles(answer), c.found) << c.what << ": " << answer.dump();
    // The total is checked beside the titles, since a count taken before the private items are
    // dropped would be too high even with a correct page.
    EXPECT_EQ(answer["total"], c.found.size()) << c.what;
  }

  // Nothing but exclusions: everything public, with the users and spaces.
  const Json all = find({});
  // Nine threads and replies (seven and two), five public spaces and the two users with a profile.
  // The peer has no display name and is not among them.
  EXPECT_EQ(all["total"], 9 + 5 + 2) << all.dump();
  // In the sort asked: newest first by default, then by reactions.
  const Json newest = find({{"types", {"thread"}}});
  EXPECT_EQ(newest["results"][0]["data"]["title"], "Long read");
  EXPECT_EQ(newest["results"].back()["data"]["title"], "Tomato blight");
  const Json reacted = find({{"types", {"thread"}}, {"sort_by", "reactions"}});
  // The blight thread has two reactions and the other public threads have none. It is also the
  // oldest, so a sort that fell back to dates would put it last, not first.
  EXPECT_EQ(reacted["results"][0]["data"]["title"], "Tomato blight");
  // Pages of filters alone count every match.
  const Json page = find({{"types", {"thread"}}, {"limit", 2}, {"offset", 2}});
  EXPECT_EQ(page["total"], 7);
  EXPECT_EQ(page["results"].size(), 2u);
  // Past the matches: no results, the same count.
  const Json past = find({{"types", {"thread"}}, {"offset", 1999}});
  EXPECT_EQ(past["total"], 7);
  EXPECT_TRUE(past["results"].empty());
}

TEST_F(QnSearchFilters, PunctuationAloneFindsNothingAndPagesStopAtTheWindow) {
  for (const char* q : {"???", "...", "\"!!\"", " - ", "\"\""}) {
    const Json answer = find({{"query", q}});
    EXPECT_EQ(answer["total"], 0) << q << ": " << answer.dump();
    EXPECT_TRUE(answer["results"].empty()) << q;
  }
  // A search pages through its first 2,000 results and refuses to go
  // further, at once, rather than rank every match to show none.
  for (const int64_t offset : {int64_t{2000}, int64_t{1} << 30}) {
    const auto refused = node_->failure("search", Json{{"query", ""}, {"offset", offset}});
    EXPECT_EQ(refused.code, -32602) << offset;
    EXPECT_NE(refused.message.find("offset must be below 2000"), std::string::npos)
        << refused.message;
  }
}

TEST_F(QnSearchFilters, ResultsCarryTheTextASponsorshipAndPublicCountsOnly) {
  const Json threads = find({{"types", {"thread"}}});
  // The body without the stored title; an envelope is never a snippet.
  const Json blight = result_of(threads, "Tomato blight");
  EXPECT_EQ(blight["data"]["body"], "My tomato leaves have brown spots");
  const Json secret = result_of(threads, "[Encrypted Post]");
  // The envelope itself is still delivered as the body; only the highlight has to be missing.
  EXPECT_EQ(secret["data"]["body"].get<std::string>().rfind("[ENCRYPTED:v1:", 0), 0u) << secret;
  EXPECT_FALSE(secret["highlights"].contains("content")) << secret;

  // The sponsored author's items carry the sponsorship; others none.
  const std::string id = blight["data"].value("sponsorshipId", "");
  EXPECT_EQ(id.size(), 32u) << blight;
  // The fixture gives Rosa a single sponsorship, so her other thread and her reply must carry the
  // very same id. Gretel's thread must lack the field altogether, not hold an empty one.
  EXPECT_EQ(result_of(threads, "Bread")["data"].value("sponsorshipId", ""), id);
  EXPECT_FALSE(result_of(threads, "Watering schedule")["data"].contains("sponsorshipId"));
  const Json replies = find({{"types", {"reply"}}, {"author", "Rosa"}});
  ASSERT_EQ(replies["results"].size(), 1u);
  EXPECT_EQ(replies["results"][0]["data"].value("sponsorshipId", ""), id);

  // Reactions received count public items: none of the private or DM item.
  const Json users = find({{"query", "rosa"}, {"types", {"user"}}});
  ASSERT_EQ(users["results"].size(), 1u) << users;
  const auto& rosa = users["results"][0]["data"];
  // Two of the four reactions on Rosa's posts, and below it two of her four posts: what lies in
  // the private space and the DM is left out of both numbers, so they do not reveal that it
  // exists.
  EXPECT_EQ(rosa["reactionsReceived"], 2);
  EXPECT_EQ(rosa["postCount"], 2);
  EXPECT_EQ(rosa["replyCount"], 1);

  // A snippet that does not open the text opens at a word.
  const Json long_read = find({{"query", "compost"}})["results"][0];
  const std::string snippet = long_read["highlights"]["content"];
  const std::string body = kLongBody;
  // The snippet must occur in the body word for word, so marks added around or inside it would
  // fail here. A position above 0 shows that it starts inside the text, and only then can the
  // character before it be checked for a blank.
  const size_t at = body.find(snippet);
  ASSERT_NE(at, std::string::npos) << snippet;
  EXPECT_GT(at, 0u) << snippet;
  EXPECT_EQ(body[at - 1], ' ') << snippet;
}

}  // namespace
}  // namespace devnode::testing
