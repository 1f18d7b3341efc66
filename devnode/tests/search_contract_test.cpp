// Search against the real qn: threads, replies, spaces and users in the
// result shapes the clients read, filters, phrases, hostile query text,
// suggestions and trends.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

const TestKey kGreta = TestKey::from_byte(0x91);

class QnSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    node_ = new Node({"--genesis", kGreta.pk_hex()});
    const uint64_t ts = unix_now() - 50;
    const auto club =
        node_->result("create_space", create_space_params(kGreta, "Gardening Club", ts, true));
    club_ = club["space_id"];
    node_->result("create_space", create_space_params(kGreta, "@wiki:Garden Wiki", ts, false));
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
    reply_ = node_->result("submit_reply", reply_params(kGreta, tomato_, "I grow tomatoes indoors",
                                                        ts + 3))["content_id"];
  }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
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
  EXPECT_EQ(t["body"], "Tomato growing\n\nTomatoes need sun and water");
  EXPECT_EQ(t["authorId"], kGreta.pk_hex());
  EXPECT_EQ(t["authorName"], "Greta Gardener");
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
  EXPECT_EQ(search({{"query", "potatoes autumn"}})["total"], 1);
  EXPECT_EQ(search({{"query", "potatoes spring"}})["total"], 0);
}

TEST_F(QnSearch, SpacesUsersAndFilters) {
  const auto spaces = search({{"query", "garden"}, {"types", {"space"}}});
  EXPECT_EQ(spaces["total"], 2);
  for (const auto& s : spaces["results"]) {
    EXPECT_EQ(s["type"], "space");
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

  const std::string in_a_week = std::to_string(unix_now() + 7 * 86400);
  struct Case {
    const char* what;
    Json params;
    int total;
  };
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
  const auto recent = search({{"query", "potatoes OR tomatoes"}, {"sort_by", "recent"}});
  EXPECT_EQ(recent["total"], 0);  // OR is a word here, not an operator
  const auto paged = search({{"query", "tomatoes"}, {"limit", 1}, {"offset", 1}});
  EXPECT_EQ(paged["total"], 2);
  EXPECT_EQ(paged["results"].size(), 1u);
}

TEST_F(QnSearch, QuerySyntaxFromUsersIsText) {
  for (const char* q : {"tomatoes\" OR \"x", "NEAR(tomatoes sun)", "*", "title:tomato", "\"",
                        "-potatoes", "'; DROP TABLE content; --", "{title}: x", "^tomato"}) {
    const auto a = node_->call("search", Json{{"query", q}}.dump());
    const auto j = Json::parse(a.body);
    EXPECT_TRUE(j.contains("result")) << q << ": " << a.body;
  }
  EXPECT_EQ(search({{"query", "tomatoes"}})["total"], 2);
  // The index's own filter tokens are not searchable words.
  EXPECT_EQ(search({{"query", "kpost"}})["total"], 0);
  EXPECT_EQ(search({{"query", "a" + kGreta.pk_hex()}})["total"], 0);
  EXPECT_EQ(node_->failure("search", Json{{"query", "x"}, {"sort_by", "best"}}).code, -32602);
  EXPECT_EQ(node_->failure("search", Json{{"query", "x"}, {"types", {"post"}}}).code, -32602);
  // Bad text is the caller's error, not the store's.
  const auto nul = node_->failure("search", Json{{"query", std::string("to\0mato", 7)}});
  EXPECT_EQ(nul.code, -32602);
  EXPECT_NE(nul.message.find("NUL"), std::string::npos) << nul.message;
}

TEST_F(QnSearch, SuggestionsAndTrendsComeFromTitlesNamesAndPastSearches) {
  for (int i = 0; i < 3; ++i) search({{"query", "tomatoes"}});
  search({{"query", "potatoes"}});
  // What other people asked is not for any caller.
  EXPECT_EQ(node_->failure("search_suggest", Json{{"prefix", "tom"}}).status, 401);
  EXPECT_EQ(node_->failure("trending_searches", Json{{"limit", 10}}).status, 401);
  const auto suggestions =
      node_->result("search_suggest", Json{{"prefix", "tom"}, {"limit", 8}}, "cookie");
  ASSERT_TRUE(suggestions.is_array());
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "tomatoes"), suggestions.end());
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "Tomato growing"), suggestions.end());
  const auto names =
      node_->result("search_suggest", Json{{"prefix", "  Garden"}, {"limit", 8}}, "cookie");
  EXPECT_NE(std::find(names.begin(), names.end(), "Gardening Club"), names.end());
  const auto trending = node_->result("trending_searches", Json{{"limit", 10}}, "cookie");
  ASSERT_TRUE(trending.is_array());
  ASSERT_GE(trending.size(), 2u);
  EXPECT_EQ(trending[0], "tomatoes");
}

}  // namespace
}  // namespace devnode::testing
