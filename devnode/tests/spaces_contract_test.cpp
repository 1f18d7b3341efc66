// Spaces against the real qn: creation in both signed forms, listing,
// name lookups, hiding, and the refusals of bad creations.
#include <gtest/gtest.h>

#include "action_builder.h"
#include "qn_node.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

const TestKey kAlice = TestKey::from_byte(0xa1);
const TestKey kSpaceStranger = TestKey::from_byte(0x5e);  // never sponsored

// One node serves the whole suite, so spaces made by one test are still there for the next. Each
// test therefore uses names of its own, and totals are compared before and after instead of
// against a fixed number.
class QnSpaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { node_ = new Node({"--genesis", kAlice.pk_hex()}); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  // Looks a space up by scanning one page of the listing. A missing space comes back as a JSON
  // null, which callers test with is_null(); one beyond the first 500 entries would look missing
  // too.
  static Json space_by_hex(const std::string& id_hex, bool include_hidden = false) {
    Json p = {{"limit", 500}, {"offset", 0}};
    if (include_hidden) p["include_hidden"] = true;
    const Json listed = node_->result("list_spaces", p);
    for (const auto& s : listed["spaces"]) {
      if (s["space_id_hex"] == id_hex) return s;
    }
    return nullptr;
  }
  static Node* node_;
};
Node* QnSpaces::node_ = nullptr;

TEST_F(QnSpaces, CreatesInBothSignedFormsAndListsWithClassAndApp) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open());
  // Subscribed before the creation so that its events can reach this socket. The reply to the
  // subscription is not read here; next_event skips over it.
  ws.subscribe({"space_updated", "block_created", "mempool_changed"});
  const int64_t height = node_->result("get_info", "{}")["block_height"];

  const auto forum =
      node_->result("create_space", create_space_params(kAlice, "General Talk", unix_now(), true));
  EXPECT_TRUE(forum["success"].get<bool>());
  EXPECT_EQ(forum["name"], "General Talk");
  const std::string sp = forum["space_id"];
  EXPECT_EQ(sp.rfind("sp1", 0), 0u);
  const std::string hex_id = forum["space_id_hex"];
  // The first byte of the id goes with the class: 01 here, listed below as social, and 05 for the
  // @wiki space, listed as app.
  EXPECT_EQ(hex_id.substr(0, 2), "01");

  // next_event drops the frames it skips, so these three waits also fix the order of arrival. A
  // block_created sent ahead of space_updated would be lost here and the next wait would time out.
  auto ev = ws.next_event("space_updated");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["data"]["space_id"], sp);
  ASSERT_TRUE(ws.next_event("block_created"));
  ASSERT_TRUE(ws.next_event("mempool_changed"));
  // One creation adds exactly one block.
  EXPECT_EQ(node_->result("get_info", "{}")["block_height"], height + 1);

  // The node splits this name: "wiki" becomes the app and "Recipes" the name, as the listing shows
  // below.
  const auto feed = node_->result("create_space",
                                  create_space_params(kAlice, "@wiki:Recipes", unix_now(), false));
  EXPECT_EQ(feed["space_id_hex"].get<std::string>().substr(0, 2), "05");

  const auto general = space_by_hex(hex_id);
  ASSERT_FALSE(general.is_null());
  EXPECT_EQ(general["space_id"], sp);
  EXPECT_EQ(general["name"], "General Talk");
  EXPECT_EQ(general["class"], "social");
  EXPECT_TRUE(general["app"].is_null());
  EXPECT_EQ(general["post_count"], 0);
  EXPECT_TRUE(general["last_activity"].is_number());
  const auto wiki = space_by_hex(feed["space_id_hex"]);
  EXPECT_EQ(wiki["name"], "Recipes");
  EXPECT_EQ(wiki["app"], "wiki");
  EXPECT_EQ(wiki["class"], "app");

  // Name lookups answer "local" for known names, in either id form.
  for (const std::string& id : {sp, hex_id}) {
    const auto r = node_->result("resolve_space_name", Json{{"space_id", id}});
    EXPECT_EQ(r["status"], "local");
    EXPECT_EQ(r["name"], "General Talk");
    EXPECT_EQ(r["space_id"], sp);
  }
  // A well-formed id of 32 hex digits that no space has. The call still succeeds, with status
  // "queried" and a null name, so clients must not expect an error here.
  const auto unknown =
      node_->result("resolve_space_name", Json{{"space_id", "01" + std::string(30, '7')}});
  EXPECT_EQ(unknown["status"], "queried");
  EXPECT_TRUE(unknown["name"].is_null());
}

TEST_F(QnSpaces, RefusesBadCreationsAndStoresNothing) {
  // All cases share this time, and only the stale one moves it, 7200 seconds back.
  const int64_t now = unix_now();
  node_->result("create_space", create_space_params(kAlice, "Taken", now, true));
  const int64_t total = node_->result("list_spaces", "{}")["total"];

  // Builds valid parameters and then changes one thing, so that a refusal can be put down to that
  // change alone.
  auto tamper = [&](const std::string& name, auto&& change) {
    Json p = create_space_params(kAlice, name, now, true);
    change(p);
    return p;
  };
  // Each row holds a label, the parameters, the expected code and a piece of the message. The
  // duplicate name is sent with the other value of the last argument, so a name is taken whichever
  // way it was first created. 129 characters is one over the limit.
  const Refusal cases[] = {
      {"the same name again", create_space_params(kAlice, "Taken", now, false), -32602,
       "already exists"},
      {"an unsponsored creator", create_space_params(kSpaceStranger, "Mine", now, true), -32010,
       "not sponsored"},
      {"a signature over another name",
       tamper("Other", [&](Json& p) { p["signature"] = kAlice.sign_text("space:Else:1"); }), -32602,
       "invalid signature"},
      {"a wrong nonce", tamper("Nonce", [](Json& p) { p["pow_nonce"] = 7; }), -32602,
       "invalid proof of work"},
      {"an empty proof hash", tamper("Empty", [](Json& p) { p["pow_hash"] = ""; }), -32602,
       "pow_hash"},
      {"a stale time", create_space_params(kAlice, "Old", now - 7200, true), -32602,
       "behind the node clock"},
      {"a blank name", create_space_params(kAlice, "   ", now, true), -32602, "empty"},
      {"a name too long", create_space_params(kAlice, std::string(129, 'n'), now, true), -32602,
       "at most 128"},
  };
  const auto failures = expect_refusals(*node_, "create_space", cases);
  // Refusals travel as JSON-RPC errors inside an HTTP 200. The label lookup relies on failures
  // being in the order of cases.
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i].status, 200) << cases[i].what;
  EXPECT_EQ(node_->result("list_spaces", "{}")["total"], total);
}

TEST_F(QnSpaces, HidingIsTiedToTheCallerAndAcceptsBothIdForms) {
  const auto made =
      node_->result("create_space", create_space_params(kAlice, "Hide Me", unix_now(), true));
  const std::string sp = made["space_id"], hex_id = made["space_id_hex"];
  // The cookie stands for the node's own identity, so this is the one user it may hide for.
  // Without the cookie, or with Alice as the user, the answer is 401.
  const std::string me = node_->public_key();

  // Only the authenticated identity may hide in its own name.
  EXPECT_EQ(node_->failure("hide_space", Json{{"user", me}, {"space_id", sp}}).status, 401);
  EXPECT_EQ(
      node_->failure("hide_space", Json{{"user", kAlice.pk_hex()}, {"space_id", sp}}, "cookie")
          .status,
      401);
  // Hidden by the hex id here and unhidden by the sp1 id below, which covers both forms.
  node_->result("hide_space", Json{{"user", me}, {"space_id", hex_id}}, "cookie");
  // Hiding only filters the listing: the space is gone by default and back with include_hidden.
  EXPECT_TRUE(space_by_hex(hex_id).is_null());
  EXPECT_FALSE(space_by_hex(hex_id, true).is_null());
  const auto hidden = node_->result("list_hidden_spaces", Json{{"user", me}}, "cookie");
  // Exactly one, because no other test on this shared node hides anything.
  ASSERT_EQ(hidden["spaces"].size(), 1u);
  EXPECT_EQ(hidden["spaces"][0]["space_id"], sp);
  EXPECT_TRUE(hidden["spaces"][0]["hidden_at"].is_number());

  node_->result("unhide_space", Json{{"user", me}, {"space_id", sp}}, "cookie");
  EXPECT_FALSE(space_by_hex(hex_id).is_null());
  const auto unknown = node_->failure(
      "hide_space", Json{{"user", me}, {"space_id", "01" + std::string(30, '0')}}, "cookie");
  EXPECT_EQ(unknown.code, -32004);
  EXPECT_NE(unknown.message.find("not found"), std::string::npos);
}

// An unknown method gives the JSON-RPC code -32601, again inside an HTTP 200.
TEST_F(QnSpaces, OptionalLineageAndNotificationMethodsAreAbsent) {
  for (const char* method : {"get_space_tree", "get_space_lineage", "list_notifications",
                             "mark_notification_read", "get_pool_for_content"}) {
    const auto f = node_->failure(method, "{}");
    EXPECT_EQ(f.code, -32601) << method;
    EXPECT_EQ(f.status, 200) << method;
  }
}

TEST(QnSpaceFloors, DifficultyBelowTheFloorIsRefusedAndAtTheFloorAccepted) {
  const TestKey key = TestKey::from_byte(0xf1);
  Node node({"--genesis", key.pk_hex(), "--min-pow-difficulty", "3"});
  // The proof and the signature must carry the same time, so it is read once. The signed text for
  // "Low" is "space:Low:" followed by that time.
  auto mined = [&](const std::string& name, uint8_t difficulty) {
    const int64_t ts = unix_now();
    const Proof proof = mine_action(kSpaceCreation, sha256(name), key.pk(), ts, difficulty);
    Json p = {{"name", name}, {"creator_id", key.pk_hex()}};
    put_proof(p, proof);
    p["signature"] = key.sign_text("space:" + name + ":" + std::to_string(ts));
    return p;
  };
  // The proof is really mined at 2 bits, which leaves the floor of 3 as the ground for refusal.
  const auto low = node.failure("create_space", mined("Low", 2));
  EXPECT_EQ(low.code, -32602);
  EXPECT_NE(low.message.find("below the minimum 3"), std::string::npos) << low.message;
  EXPECT_TRUE(node.result("create_space", mined("Enough", 3))["success"].get<bool>());
}

TEST(QnSpaceFloors, TestnetTakesTheClientsTable) {
  const TestKey key = TestKey::from_byte(0xf2);
  Node node({"--genesis", key.pk_hex()}, Network::kTestnet);
  // 11 bits is one short of the space-creation entry; no mining needed to
  // see the refusal.
  Json p = create_space_params(key, "Testnet", unix_now(), false);
  // Only the declared difficulty changes after the parameters are built, so the test relies on the
  // node reporting the floor ahead of any mismatch this causes.
  p["pow_difficulty"] = 11;
  const auto f = node.failure("create_space", p);
  EXPECT_NE(f.message.find("below the minimum 12"), std::string::npos) << f.message;
}

}  // namespace
}  // namespace devnode::testing
