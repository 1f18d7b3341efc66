// Closed spaces against the real qn: every method that takes a content id
// or a space id, asked by a member, by a non-member with credentials and
// without credentials, about an item of a public, a private and a
// direct-message space. Non-members learn nothing, not even that an item
// exists, and nothing about a closed space goes out on the event socket.
#include <gtest/gtest.h>

#include <fstream>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

const TestKey kMember = TestKey::from_byte(0x61);
const TestKey kPeer = TestKey::from_byte(0x62);
const TestKey kNonMember = TestKey::from_byte(0x63);

enum class Who { kMember, kStranger, kNobody };
enum class Kind { kPublic, kPrivate, kDm };

const char* who_name(Who w) {
  return w == Who::kMember ? "member" : w == Who::kStranger ? "non-member" : "no credentials";
}
const char* kind_name(Kind k) {
  return k == Kind::kPublic ? "public" : k == Kind::kPrivate ? "private" : "direct-message";
}

class QnClosedSpaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new TempDir();
    const std::string dm = dm_space_hex(kMember.pk_hex(), kPeer.pk_hex());
    const Json doc = {
        {"spaces", {{{"name", "Open"}}}},
        {"private_spaces", {{{"name", "Club"}, {"members", {{{"key", kMember.pk_hex()}}}}}}},
        {"dms",
         {{{"requester", kMember.pk_hex()},
           {"recipient", kPeer.pk_hex()},
           {"status", "accepted"}}}},
        {"posts",
         {{{"ref", "public"},
           {"space", "Open"},
           {"author", kMember.pk_hex()},
           {"title", "p"},
           {"body", "open"}},
          {{"ref", "private"},
           {"space", "Club"},
           {"author", kMember.pk_hex()},
           {"body", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]"}},
          {{"ref", "dm"},
           {"space", dm},
           {"author", kMember.pk_hex()},
           {"body", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]"}}}},
        {"reactions",
         {{{"content", "public"}, {"user", kMember.pk_hex()}, {"emoji", 2}},
          {{"content", "private"}, {"user", kMember.pk_hex()}, {"emoji", 2}},
          {{"content", "dm"}, {"user", kMember.pk_hex()}, {"emoji", 2}}}},
    };
    const auto path = files_->path() / "fixture.json";
    std::ofstream(path) << doc.dump();
    node_ = new Node({"--auto-sponsor", "--seed-fixture", path.string()});
    const Json spaces = node_->result("list_spaces", "{}")["spaces"];
    spaces_[Kind::kPublic] = spaces[0]["space_id"];
    spaces_[Kind::kPrivate] = node_->result_as(
        kMember, "get_my_private_spaces", {{"user", kMember.pk_hex()}})["spaces"][0]["space_id"];
    spaces_[Kind::kDm] = dm;
    for (const auto& [kind, space] : spaces_) {
      const Json listed = node_->result_as(kMember, "list_space_posts", {{"space_id", space}});
      items_[kind] = listed["items"][0]["content_id"];
    }
  }
  static void TearDownTestSuite() {
    delete node_;
    delete files_;
    node_ = nullptr;
    files_ = nullptr;
  }

  static HttpAnswer ask(Who who, const std::string& method, const Json& params) {
    switch (who) {
      case Who::kMember:
        return node_->call_as(kMember, method, params);
      case Who::kStranger:
        return node_->call_as(kNonMember, method, params);
      case Who::kNobody:
        break;
    }
    return node_->call(method, params.dump());
  }

  static inline TempDir* files_ = nullptr;
  static inline Node* node_ = nullptr;
  static inline std::map<Kind, std::string> spaces_;
  static inline std::map<Kind, std::string> items_;
};

// What a read answers: the result, or the error code.
std::string outcome(const HttpAnswer& a) {
  const Json body = Json::parse(a.body);
  if (body.contains("error")) return std::to_string(body["error"]["code"].get<int>());
  return "ok";
}

TEST_F(QnClosedSpaces, ReadsAnswerMembersOnlyAndOthersAsForAnUnknownId) {
  // Each call: its method, the member that names the item or the space,
  // any other params, whether `user` is the asker's own key, and what a
  // non-member and a caller without credentials get for a closed item (0:
  // the result an unknown id gets). Space-wide reads of a closed space ask
  // for credentials first and then answer a non-member as for an unknown
  // space; an item reads as unknown to anyone else.
  struct Read {
    const char* method;
    const char* id_member;
    Json others;
    bool mine;
    int stranger;
    int nobody;
  };
  const Json none = Json::object();
  const Read reads[] = {
      {"get_content", "content_id", none, false, -32004, -32004},
      {"get_replies", "content_id", none, false, -32004, -32004},
      {"get_reactions", "content_id", none, false, 0, 0},
      {"get_user_reactions", "content_id", {{"user_id", kMember.pk_hex()}}, false, 0, 0},
      {"get_spam_status", "content_id", none, false, 0, 0},
      {"save_post", "content_id", none, true, -32004, -32001},
      {"list_space_content", "space_id", none, false, -32004, -32001},
      {"list_space_posts", "space_id", none, false, -32004, -32001},
      {"list_posts_for_space", "space_id", none, false, -32004, -32001},
      {"follow_space", "space_id", none, true, -32004, -32001},
  };
  for (const auto& read : reads) {
    for (const Kind kind : {Kind::kPublic, Kind::kPrivate, Kind::kDm}) {
      for (const Who who : {Who::kMember, Who::kStranger, Who::kNobody}) {
        Json params = read.others;
        const bool by_space = std::string_view(read.id_member) == "space_id";
        params[read.id_member] = by_space ? spaces_[kind] : items_[kind];
        if (read.mine) params["user"] = (who == Who::kStranger ? kNonMember : kMember).pk_hex();
        std::string want = "ok";
        if (kind != Kind::kPublic && who != Who::kMember) {
          const int code = who == Who::kStranger ? read.stranger : read.nobody;
          want = code == 0 ? "ok" : std::to_string(code);
        }
        // Per-user calls need the user's credential, whatever the item.
        if (read.mine && who == Who::kNobody) want = "-32001";
        const HttpAnswer a = ask(who, read.method, params);
        EXPECT_EQ(outcome(a), want) << read.method << " on a " << kind_name(kind) << " item by "
                                    << who_name(who) << ": " << a.body;
      }
    }
  }
  // The counts a member sees are there.
  EXPECT_EQ(
      node_->result_as(kMember, "get_reactions", {{"content_id", items_[Kind::kPrivate]}})["total"],
      1);
}

TEST_F(QnClosedSpaces, RequestContentTellsNonMembersWhatItTellsOfAnUnknownId) {
  const std::string unknown = "sha256:" + std::string(64, 'a');
  EXPECT_EQ(node_->result("request_content", Json{{"content_id", unknown}})["status"], "not_found");
  for (const Kind kind : {Kind::kPublic, Kind::kPrivate, Kind::kDm}) {
    for (const Who who : {Who::kMember, Who::kStranger, Who::kNobody}) {
      const HttpAnswer a = ask(who, "request_content", {{"content_id", items_[kind]}});
      const std::string want =
          kind == Kind::kPublic || who == Who::kMember ? "found_locally" : "not_found";
      EXPECT_EQ(Json::parse(a.body)["result"]["status"], want)
          << kind_name(kind) << " item by " << who_name(who) << ": " << a.body;
    }
  }
}

TEST_F(QnClosedSpaces, ActionsOnAClosedItemByANonMemberFindNoItem) {
  const uint64_t ts = unix_now();
  struct Action {
    const char* method;
    std::function<Json(const TestKey& by, const std::string& id, uint64_t ts)> params;
  };
  const std::vector<Action> actions = {
      {"submit_engagement", [](const TestKey& by, const std::string& id,
                               uint64_t ts) { return engagement_params(by, id, 1, ts); }},
      {"submit_reply",
       [](const TestKey& by, const std::string& id, uint64_t ts) {
         return reply_params(by, id, "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]", ts);
       }},
      {"submit_spam_attestation",
       [](const TestKey& by, const std::string& id, uint64_t ts) {
         return spam_params(by, id.substr(7), "advertising", 1, ts);
       }},
      {"submit_counter_attestation", [](const TestKey& by, const std::string& id,
                                        uint64_t ts) { return wiki_counter_params(by, id, ts); }},
  };
  for (const auto& action : actions) {
    // Each action its own time, so that no two signed texts are the same.
    uint64_t t = ts;
    for (const Kind kind : {Kind::kPrivate, Kind::kDm}) {
      const auto refused =
          node_->failure(action.method, action.params(kNonMember, items_[kind], --t));
      EXPECT_EQ(refused.code, -32004)
          << action.method << " on a " << kind_name(kind) << " item: " << refused.message;
      node_->result(action.method, action.params(kMember, items_[kind], --t));
    }
    // An open item takes anyone's.
    node_->result(action.method, action.params(kNonMember, items_[Kind::kPublic], --t));
  }
  // The refused reaction was not counted.
  EXPECT_EQ(node_->result_as(kMember, "get_reactions",
                             {{"content_id", items_[Kind::kDm]}})["reactions"][0]["count"],
            1);
}

TEST_F(QnClosedSpaces, TheEventSocketAnnouncesNoEngagementWithAClosedItem) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open()) << ws.error();
  ASSERT_TRUE(ws.next());  // welcome
  ws.subscribe({"content_engaged"});
  ASSERT_TRUE(ws.next());  // the subscription holds from here
  const uint64_t ts = unix_now() - 1;
  // Engagements in order: the closed ones first, the open one last; the
  // first announcement must be the open one's.
  node_->result("submit_engagement", engagement_params(kMember, items_[Kind::kPrivate], 3, ts));
  node_->result("submit_engagement", engagement_params(kMember, items_[Kind::kDm], 3, ts));
  node_->result("submit_engagement", engagement_params(kMember, items_[Kind::kPublic], 3, ts));
  const auto ev = ws.next_event("content_engaged");
  ASSERT_TRUE(ev) << "no content_engaged event";
  EXPECT_EQ((*ev)["data"]["content_id"], items_[Kind::kPublic]) << *ev;
}

}  // namespace
}  // namespace devnode::testing
