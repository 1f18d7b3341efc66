// Outsiders against the real qn. Asked by the node's owner (cookie or the
// node key's own signed request), by another identity signing its own
// requests, without credentials and with another node's cookie, a closed
// space and its items answer exactly as an id the node does not know: the
// same code and text, nothing stored, nothing on the event socket. A hide
// by the node's owner holds for every client of the node; anyone else's
// holds for that identity alone.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "action_builder.h"
#include "qn_node.h"
#include "store.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

const TestKey kInsider = TestKey::from_byte(0x71);
const TestKey kInsiderPeer = TestKey::from_byte(0x72);
const TestKey kOutsider = TestKey::from_byte(0x73);

enum class Asker { kOwnerCookie, kOwnerSigned, kOtherKey, kNoCredential, kForeignCookie };
constexpr Asker kAskers[] = {Asker::kOwnerCookie, Asker::kOwnerSigned, Asker::kOtherKey,
                             Asker::kNoCredential, Asker::kForeignCookie};

const char* asker_name(Asker a) {
  switch (a) {
    case Asker::kOwnerCookie:
      return "the owner's cookie";
    case Asker::kOwnerSigned:
      return "the node key's signed request";
    case Asker::kOtherKey:
      return "another key signing its own request";
    case Asker::kNoCredential:
      return "no credential";
    case Asker::kForeignCookie:
      return "another node's cookie";
  }
  return "";
}

std::string store_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a caller can compare between two answers: the HTTP status, and the
// error's code and text or the result without the members that echo the id
// that was asked about.
std::string comparable(const HttpAnswer& a) {
  Json body = Json::parse(a.body);
  std::string out = std::to_string(a.status) + " ";
  if (body.contains("error")) {
    return out + std::to_string(body["error"]["code"].get<int>()) + " " +
           body["error"]["message"].get<std::string>();
  }
  Json result = body["result"];
  if (result.is_object()) {
    for (const char* echo :
         {"space_id", "space_id_hex", "space_id_bech32", "content_id", "user_id"}) {
      result.erase(echo);
    }
    result.erase("took_ms");  // a search's own timing
  }
  return out + result.dump();
}

class QnOutsiders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new TempDir();
    const std::string dm = dm_space_hex(kInsider.pk_hex(), kInsiderPeer.pk_hex());
    const Json doc = {
        {"spaces", {{{"name", "Harbour"}}}},
        {"private_spaces",
         {{{"name", "Club"},
           {"creator", kInsider.pk_hex()},
           {"key", hex(club_key())},
           {"description", "rowing on thursdays"}},
          {{"name", "Home"}, {"description", "the owner's own room"}}}},
        {"dms",
         {{{"requester", kInsider.pk_hex()},
           {"recipient", kInsiderPeer.pk_hex()},
           {"status", "accepted"}}}},
        {"posts",
         {{{"ref", "open"},
           {"space", "Harbour"},
           {"author", kInsider.pk_hex()},
           {"title", "t"},
           {"body", "open"}},
          {{"ref", "club"},
           {"space", "Club"},
           {"author", kInsider.pk_hex()},
           {"body", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]"}},
          {{"ref", "dm"},
           {"space", dm},
           {"author", kInsider.pk_hex()},
           {"body", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]"}},
          {{"ref", "home"},
           {"space", "Home"},
           {"author", "node"},
           {"body", "[PRIVATE:v1:AAAAAAAAAAAAAAAAAAAAAA==]"}}}},
        {"reactions",
         {{{"content", "open"}, {"user", kInsider.pk_hex()}, {"emoji", 2}},
          {{"content", "club"}, {"user", kInsider.pk_hex()}, {"emoji", 2}},
          {{"content", "dm"}, {"user", kInsider.pk_hex()}, {"emoji", 2}}}},
    };
    const auto path = files_->path() / "fixture.json";
    std::ofstream(path) << doc.dump();
    node_ = new Node({"--auto-sponsor", "--seed-fixture", path.string()});
    foreign_ = new Node();
    owner_ = node_->public_key();
    open_ = node_->result("list_spaces", "{}")["spaces"][0]["space_id"];
    club_ = node_->result_as(kInsider, "get_my_private_spaces",
                             {{"user", kInsider.pk_hex()}})["spaces"][0]["space_id"];
    home_ = node_->result("get_my_private_spaces", Json{{"user", owner_}},
                          "cookie")["spaces"][0]["space_id"];
    dm_ = dm;
    auto first_item = [](const std::string& space) {
      return node_
          ->result_as(kInsider, "list_space_posts", {{"space_id", space}})["items"][0]["content_id"]
          .get<std::string>();
    };
    open_item_ = first_item(open_);
    club_item_ = first_item(club_);
    dm_item_ = first_item(dm_);
    // A spam report on each closed item, so that a leak would show a count.
    const uint64_t ts = unix_now();
    node_->result("submit_spam_attestation",
                  spam_params(kInsider, club_item_.substr(7), "advertising", 1, ts));
    node_->result("submit_spam_attestation",
                  spam_params(kInsider, dm_item_.substr(7), "advertising", 1, ts - 1));
  }
  static void TearDownTestSuite() {
    delete foreign_;
    delete node_;
    delete files_;
    foreign_ = node_ = nullptr;
    files_ = nullptr;
  }

  static Bytes club_key() { return sha256(std::string_view("the club's key")); }

  // The identity a caller speaks for, as its per-user params name it.
  static std::string own_key(Asker a) {
    return a == Asker::kOtherKey || a == Asker::kNoCredential ? kOutsider.pk_hex() : owner_;
  }

  // Each signed request its own time within the node's window, so that a
  // call repeated within a second is no replay.
  static int64_t fresh_time() { return unix_now() - (++signed_calls_ % 240); }

  static HttpAnswer signed_by(const TestKey& key, const std::string& method, const Json& params) {
    const std::string text = params.dump();
    return node_->post(Node::body(method, text), signed_request(key, method, text, fresh_time()));
  }
  static Json result_by(const TestKey& key, const std::string& method, const Json& params) {
    const HttpAnswer a = signed_by(key, method, params);
    const Json body = Json::parse(a.body);
    if (!body.contains("result")) throw std::runtime_error(method + ": " + a.body);
    return body["result"];
  }

  static HttpAnswer ask(Asker a, const std::string& method, const Json& params) {
    const std::string text = params.dump();
    switch (a) {
      case Asker::kOwnerCookie:
        return node_->call(method, text, "cookie");
      case Asker::kOwnerSigned: {
        // Signed by the node's own key, which signs through the cookie.
        const std::string ts = std::to_string(fresh_time());
        const std::string signed_text =
            "korvalent-rpc:" + method + ":" + hex(sha256(text)) + ":" + ts;
        const std::string sig = node_->result(
            "sign_message", Json{{"message", hex(utf8(signed_text))}}, "cookie")["signature"];
        return node_->post(
            Node::body(method, text),
            {{"X-VX-Identity", owner_}, {"X-VX-Timestamp", ts}, {"X-VX-Signature", sig}});
      }
      case Asker::kOtherKey:
        return signed_by(kOutsider, method, params);
      case Asker::kNoCredential:
        return node_->call(method, text);
      case Asker::kForeignCookie:
        return node_->post(Node::body(method, text),
                           {{"Authorization", cookie_header(foreign_->cookie())}});
    }
    return {};
  }

  static int64_t hidden_rows() {
    auto store = Store::open(node_->dir() / "qn.sqlite");
    if (!store) throw std::runtime_error(store.error());
    return (*store)->read([](Db& db) {
      auto q = db.query("SELECT count(*) FROM hidden_spaces;");
      q.step();
      return q.i64(0);
    });
  }

  static std::vector<std::string> listed(const HttpAnswer& a) {
    std::vector<std::string> ids;
    const Json body = Json::parse(a.body);
    for (const auto& s : body["result"]["spaces"]) ids.push_back(s["space_id"]);
    return ids;
  }
  static bool lists_harbour(Asker a) {
    const auto ids = listed(ask(a, "list_spaces", Json::object()));
    return std::find(ids.begin(), ids.end(), open_) != ids.end();
  }
  static bool finds_harbour(Asker a) {
    const Json body = Json::parse(ask(a, "search", {{"query", "Harbour"}}).body);
    for (const auto& hit : body["result"]["results"]) {
      if (hit["type"] == "space") return true;
    }
    return false;
  }

  static inline TempDir* files_ = nullptr;
  static inline Node* node_ = nullptr;
  static inline Node* foreign_ = nullptr;
  static inline std::string owner_, open_, club_, home_, dm_;
  static inline std::string open_item_, club_item_, dm_item_;
  static inline int64_t signed_calls_ = 0;
};

TEST_F(QnOutsiders, HideAndUnhideOfAClosedSpaceAnswerOutsidersAsAnUnknownIdAndStoreNothing) {
  // Unknown ids of the same classes as the closed ones: an id's first byte
  // is no secret, the rest is.
  const std::string unknown_private = "04" + std::string(30, 'a');
  const std::string unknown_dm = "03" + std::string(30, 'b');
  const std::pair<std::string, std::string> closed_and_unknown[] = {{club_, unknown_private},
                                                                    {dm_, unknown_dm}};
  for (const char* method : {"hide_space", "unhide_space"}) {
    for (const Asker a : kAskers) {
      for (const auto& [closed, unknown] : closed_and_unknown) {
        auto params = [&](const std::string& id) {
          return Json{{"user", own_key(a)}, {"space_id", id}};
        };
        const std::string for_closed = comparable(ask(a, method, params(closed)));
        const std::string for_unknown = comparable(ask(a, method, params(unknown)));
        EXPECT_EQ(for_closed, for_unknown) << method << " by " << asker_name(a) << " of " << closed;
        // The owner and another key reach the method and hear of no space.
        if (a == Asker::kOwnerCookie || a == Asker::kOwnerSigned || a == Asker::kOtherKey) {
          EXPECT_EQ(for_unknown, "200 -32004 Space not found") << method << " by " << asker_name(a);
        } else {
          EXPECT_EQ(for_unknown.substr(0, 10), "401 -32001") << method << " by " << asker_name(a);
        }
      }
    }
  }
  EXPECT_EQ(hidden_rows(), 0);
  // No public listing names a closed space, to anyone.
  for (const Asker a : kAskers) {
    const HttpAnswer answer = ask(a, "list_spaces", Json{{"include_hidden", true}});
    for (const std::string& closed : {club_, dm_, home_}) {
      EXPECT_EQ(answer.body.find(closed), std::string::npos)
          << asker_name(a) << ": " << answer.body;
    }
  }
  // A member hides their closed space, and takes the hide back.
  for (const std::string& space : {club_, dm_}) {
    EXPECT_EQ(result_by(kInsider, "hide_space",
                        {{"user", kInsider.pk_hex()}, {"space_id", space}})["hidden"],
              true);
    EXPECT_EQ(
        node_->result_as(kInsider, "list_hidden_spaces", {{"user", kInsider.pk_hex()}})["spaces"]
            .size(),
        1u);
    result_by(kInsider, "unhide_space", {{"user", kInsider.pk_hex()}, {"space_id", space}});
  }
  EXPECT_EQ(hidden_rows(), 0);
}

TEST_F(QnOutsiders, EveryMethodTakingASpaceIdAnswersOutsidersOfAClosedSpaceAsAnUnknownId) {
  // The owner is no member of the club nor of the conversation. Actions are
  // the outsider's own, signed and mined, whatever credential carries them.
  const std::pair<std::string, std::string> closed_and_unknown[] = {
      {club_, "04" + std::string(30, 'a')}, {dm_, "03" + std::string(30, 'b')}};
  const std::string sealed = "[PRIVATE:v1:" + base64(Bytes(40, 1)) + "]";
  uint64_t ts = unix_now();
  struct Call {
    const char* method;
    std::function<Json(const std::string& space, Asker a)> params;
  };
  auto just = [](Json others) {
    return [others](const std::string& space, Asker) {
      Json p = others;
      p["space_id"] = space;
      return p;
    };
  };
  auto mine = [](const std::string& space, Asker a) {
    return Json{{"user", own_key(a)}, {"space_id", space}};
  };
  const std::vector<Call> calls = {
      {"list_space_content", just(Json::object())},
      {"list_space_posts", just(Json::object())},
      {"list_posts_for_space", just({{"include_replies", true}})},
      {"get_space_members", just(Json::object())},
      {"resolve_space_name", just(Json::object())},
      {"search", just({{"query", "t"}})},
      {"follow_space", mine},
      {"encrypt_private_content", just({{"content", "x"}})},
      {"decrypt_private_content", just({{"content", sealed}})},
      {"upload_media", just({{"media_type", "image/png"}, {"data", base64(Bytes(8, 2))}})},
      {"create_space_invite_blob", just({{"invitee", kInsiderPeer.pk_hex()}})},
      {"submit_post", [&](const std::string& space,
                          Asker) { return post_params(kOutsider, space, "", sealed, --ts); }},
      {"leave_space",
       [&](const std::string& space, Asker) { return leave_params(kOutsider, space, --ts); }},
      {"invite_to_space",
       [&](const std::string& space, Asker) {
         return invite_params(kOutsider, space, kInsiderPeer, Bytes(32, 9), InviteForm::kForum,
                              --ts);
       }},
      {"kick_member",
       [&](const std::string& space, Asker) {
         return kick_params(kOutsider, space, kInsider, Json::object(), 1, --ts);
       }},
  };
  for (const auto& call : calls) {
    for (const Asker a : kAskers) {
      for (const auto& [closed, unknown] : closed_and_unknown) {
        const std::string for_closed = comparable(ask(a, call.method, call.params(closed, a)));
        const std::string for_unknown = comparable(ask(a, call.method, call.params(unknown, a)));
        EXPECT_EQ(for_closed, for_unknown)
            << call.method << " by " << asker_name(a) << " of " << closed;
      }
    }
  }
  // A caller with credentials hears of no space at all.
  EXPECT_EQ(comparable(ask(Asker::kOtherKey, "list_space_content", {{"space_id", club_}})),
            "200 -32004 Space not found");
  EXPECT_EQ(comparable(ask(Asker::kNoCredential, "submit_post",
                           post_params(kOutsider, club_, "", sealed, --ts))),
            "200 -32004 Space not found");
  // Nothing was written: the outsider follows nothing and the club kept its
  // members.
  EXPECT_TRUE(
      node_->result_as(kOutsider, "list_followed_spaces", {{"user", kOutsider.pk_hex()}})["spaces"]
          .empty());
  EXPECT_EQ(node_->result_as(kInsider, "get_space_members", {{"space_id", club_}})["count"], 1);
}

TEST_F(QnOutsiders, TheOwnersHideHoldsForEveryClientAnotherKeysForThatKeyAlone) {
  const Json other = {{"user", kOutsider.pk_hex()}, {"space_id", open_}};
  const Json owner = {{"user", owner_}, {"space_id", open_}};
  // Another identity's hide changes what it is shown, nothing else.
  EXPECT_EQ(Json::parse(ask(Asker::kOtherKey, "hide_space", other).body)["result"]["hidden"], true);
  EXPECT_FALSE(lists_harbour(Asker::kOtherKey));
  EXPECT_FALSE(finds_harbour(Asker::kOtherKey));
  for (const Asker a : {Asker::kOwnerCookie, Asker::kOwnerSigned, Asker::kNoCredential}) {
    EXPECT_TRUE(lists_harbour(a)) << asker_name(a);
    EXPECT_TRUE(finds_harbour(a)) << asker_name(a);
  }
  EXPECT_TRUE(
      node_->result("list_hidden_spaces", Json{{"user", owner_}}, "cookie")["spaces"].empty());
  ask(Asker::kOtherKey, "unhide_space", other);
  EXPECT_TRUE(lists_harbour(Asker::kOtherKey));

  // The owner's hide, by cookie or by the node key's signature, holds for
  // every client of the node, and its unhide likewise.
  for (const Asker by : {Asker::kOwnerCookie, Asker::kOwnerSigned}) {
    EXPECT_EQ(Json::parse(ask(by, "hide_space", owner).body)["result"]["hidden"], true);
    for (const Asker a : {Asker::kOwnerCookie, Asker::kOtherKey, Asker::kNoCredential}) {
      EXPECT_FALSE(lists_harbour(a))
          << "hidden by " << asker_name(by) << ", asked by " << asker_name(a);
      EXPECT_FALSE(finds_harbour(a))
          << "hidden by " << asker_name(by) << ", asked by " << asker_name(a);
    }
    ask(by, "unhide_space", owner);
    EXPECT_TRUE(lists_harbour(Asker::kNoCredential)) << asker_name(by);
  }
  // Nobody else speaks for the owner.
  for (const Asker a : {Asker::kOtherKey, Asker::kNoCredential, Asker::kForeignCookie}) {
    EXPECT_EQ(ask(a, "hide_space", owner).status, 401) << asker_name(a);
  }
  EXPECT_TRUE(lists_harbour(Asker::kNoCredential));
  EXPECT_EQ(hidden_rows(), 0);
}

TEST_F(QnOutsiders, TheEventSocketHearsOnlyOfTheOwnersHidesOfOpenSpaces) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open()) << ws.error();
  ASSERT_TRUE(ws.next());  // welcome
  ws.subscribe({"space_updated"});
  ASSERT_TRUE(ws.next());  // the subscription holds from here
  // Closed spaces hidden and shown again by their members (the owner among
  // them), refusals of outsiders, and another key's own hide of an open
  // space; then the owner's hide of the open space, which must be the
  // first announcement.
  for (const char* method : {"hide_space", "unhide_space"}) {
    for (const std::string& space : {club_, dm_}) {
      result_by(kInsider, method, {{"user", kInsider.pk_hex()}, {"space_id", space}});
      for (const Asker a : kAskers) ask(a, method, {{"user", own_key(a)}, {"space_id", space}});
    }
    node_->result(method, Json{{"user", owner_}, {"space_id", home_}}, "cookie");
    ask(Asker::kOtherKey, method, {{"user", kOutsider.pk_hex()}, {"space_id", open_}});
  }
  node_->result("hide_space", Json{{"user", owner_}, {"space_id", open_}}, "cookie");
  const auto ev = ws.next_event("space_updated");
  ASSERT_TRUE(ev) << "no space_updated event";
  EXPECT_EQ((*ev)["data"]["space_id"], open_) << *ev;
  node_->result("unhide_space", Json{{"user", owner_}, {"space_id", open_}}, "cookie");
}

TEST_F(QnOutsiders, ReactionAndSpamReadsOfAClosedItemAnswerOutsidersAsAnUnknownId) {
  const std::string unknown = "sha256:" + std::string(64, 'c');
  struct Read {
    const char* method;
    Json others;
  };
  const Read reads[] = {
      {"get_reactions", Json::object()},
      {"get_user_reactions", {{"user_id", kInsider.pk_hex()}}},
      {"get_spam_status", Json::object()},
  };
  for (const auto& read : reads) {
    for (const Asker a : kAskers) {
      for (const std::string& closed : {club_item_, dm_item_}) {
        auto params = [&](const std::string& id) {
          Json p = read.others;
          p["content_id"] = read.method == std::string_view("get_spam_status") ? id.substr(7) : id;
          return p;
        };
        EXPECT_EQ(comparable(ask(a, read.method, params(closed))),
                  comparable(ask(a, read.method, params(unknown))))
            << read.method << " by " << asker_name(a);
      }
    }
  }
  // The member hears the counts of the closed items, anyone the open one's.
  for (const std::string& item : {club_item_, dm_item_}) {
    EXPECT_EQ(node_->result_as(kInsider, "get_reactions", {{"content_id", item}})["total"], 1);
    EXPECT_EQ(node_->result_as(kInsider, "get_spam_status",
                               {{"content_id", item.substr(7)}})["attestation_count"],
              1);
    EXPECT_EQ(
        node_->result_as(kInsider, "get_user_reactions",
                         {{"content_id", item}, {"user_id", kInsider.pk_hex()}})["reaction_types"],
        Json::array({2}));
  }
  EXPECT_EQ(node_->result("get_reactions", Json{{"content_id", open_item_}})["total"], 1);
}

TEST_F(QnOutsiders, APrivateSpacesDescriptionIsSealedAndReadOpenedByMembers) {
  const std::string words = "harbour picnic on the second pier";
  const Json made = node_->result("create_private_space_managed",
                                  Json{{"name", "Picnic"}, {"description", words}}, "cookie");
  // The fixture's browser-held space: its member opens the sealed form.
  const Json theirs =
      node_->result_as(kInsider, "get_my_private_spaces", {{"user", kInsider.pk_hex()}})["spaces"];
  ASSERT_EQ(theirs.size(), 1u);
  const std::string sealed = theirs[0]["encrypted_description"];
  EXPECT_EQ(open_envelope(club_key(), "[PRIVATE:v1:" + base64(unhex(sealed)) + "]"),
            "rowing on thursdays");
  EXPECT_TRUE(theirs[0]["description"].is_null()) << theirs[0];

  // The node's own spaces come opened.
  std::map<std::string, Json> mine;
  const Json listing = node_->result("get_my_private_spaces", Json{{"user", owner_}}, "cookie");
  for (const auto& s : listing["spaces"]) mine[s["name"]] = s;
  ASSERT_EQ(mine.size(), 2u) << listing;
  EXPECT_EQ(mine["Picnic"]["description"], words);
  EXPECT_EQ(mine["Picnic"]["space_id"], made["space_id"]);
  EXPECT_EQ(mine["Home"]["description"], "the owner's own room");
  EXPECT_TRUE(mine["Picnic"]["encrypted_description"].is_string()) << mine["Picnic"];

  // Nothing of either is in the store's files in the clear.
  for (const char* name : {"qn.sqlite", "qn.sqlite-wal"}) {
    const auto path = node_->dir() / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string stored = store_text(path);
    for (const std::string& clear :
         {words, std::string("rowing on thursdays"), std::string("the owner's own room")}) {
      EXPECT_EQ(stored.find(clear), std::string::npos) << name << " holds " << clear;
    }
  }
}

// A store of before the descriptions were sealed holds them in the clear.
// The node seals them as it starts, and while it runs neither the store's
// main file nor its log holds the clear text any more.
TEST(QnOutsidersStore, ADescriptionKeptInTheClearLeavesBothFilesAtStart) {
  Node node;
  const std::string words = "the committee meets behind the boathouse";
  node.result("create_private_space_managed", Json{{"name", "Boathouse"}}, "cookie");
  ASSERT_EQ(node.stop(), 0);
  const auto main_file = node.dir() / "qn.sqlite";
  {
    auto store = Store::open(main_file);
    ASSERT_TRUE(store) << store.error();
    (*store)->write(
        [&](Db& db) {
          db.query("UPDATE private_spaces SET description = ?1, encrypted_description = NULL;")
              .bind(1, words)
              .run();
          return true;
        },
        [](bool) { return true; });
  }
  ASSERT_NE(store_text(main_file).find(words), std::string::npos);
  node.start();
  const Json mine =
      node.result("get_my_private_spaces", Json{{"user", node.public_key()}}, "cookie");
  ASSERT_EQ(mine["spaces"].size(), 1u);
  EXPECT_EQ(mine["spaces"][0]["description"], words);
  EXPECT_TRUE(mine["spaces"][0]["encrypted_description"].is_string());
  for (const char* name : {"qn.sqlite", "qn.sqlite-wal"}) {
    const auto path = node.dir() / name;
    if (!std::filesystem::exists(path)) continue;
    EXPECT_EQ(store_text(path).find(words), std::string::npos) << name << " holds the clear text";
  }
}

// Two nodes over one store: each owner's hide holds for its own node's
// clients, not for the other node's.
TEST(QnOutsidersShared, EachNodesOwnerHidesForItsOwnClientsAlone) {
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--auto-sponsor", "--store", store});
  Node second({"--auto-sponsor", "--store", store});
  const std::string quay = first.result(
      "create_space", create_space_params(kInsider, "Quay", unix_now(), false))["space_id"];
  auto lists_quay = [&](Node& node) {
    return node.result("list_spaces", "{}")["total"].get<int>() == 1;
  };
  first.result("hide_space", Json{{"user", first.public_key()}, {"space_id", quay}}, "cookie");
  EXPECT_FALSE(lists_quay(first));
  EXPECT_TRUE(lists_quay(second));
  second.result("hide_space", Json{{"user", second.public_key()}, {"space_id", quay}}, "cookie");
  first.result("unhide_space", Json{{"user", first.public_key()}, {"space_id", quay}}, "cookie");
  EXPECT_TRUE(lists_quay(first));
  EXPECT_FALSE(lists_quay(second));
}

// Names shown to people take no control characters and must hold a
// character that shows, the node's identity name and a space's name alike,
// and a refusal stores nothing.
TEST_F(QnOutsiders, NamesWithControlCharactersAreRefusedAlike) {
  node_->result("set_identity_name", Json{{"name", "Ada"}}, "cookie");
  const char* refused[][2] = {
      {"bell", "Ada\x07"},
      {"tab", "A\tda"},
      {"line feed", "A\nda"},
      {"carriage return", "A\rda"},
      {"delete",
       "A\x7f"
       "da"},
      {"next line (C1)",
       "A\xc2\x85"
       "da"},
      {"right-to-left override",
       "\xe2\x80\xae"
       "gpj.exe"},
      {"left-to-right isolate",
       "A\xe2\x81\xa6"
       "da"},
      {"right-to-left mark",
       "A\xe2\x80\x8f"
       "da"},
      {"line separator",
       "A\xe2\x80\xa8"
       "da"},
      // Nothing that shows: the name would read as blank.
      {"zero-width space alone", "\xe2\x80\x8b"},
      {"zero-width joiner and non-joiner", "\xe2\x80\x8d\xe2\x80\x8c"},
      {"word joiner", "\xe2\x81\xa0"},
      {"byte-order mark", "\xef\xbb\xbf"},
      {"Hangul filler", "\xe3\x85\xa4\xe3\x85\xa4"},
      {"Hangul choseong filler", "\xe1\x85\x9f"},
      {"no-break and ideographic spaces", "\xc2\xa0\xe3\x80\x80"},
      {"variation selector", "\xef\xb8\x8f"},
  };
  for (const auto& [what, name] : refused) {
    const auto f = node_->failure("set_identity_name", Json{{"name", name}}, "cookie");
    EXPECT_EQ(f.code, -32602) << what;
    EXPECT_EQ(f.message,
              "Invalid params: name must not contain control characters (tabs, line breaks, "
              "text-direction marks)")
        << what;
    const auto s = node_->failure("create_space", Json{{"name", name}});
    EXPECT_EQ(s.code, f.code) << what;
    EXPECT_EQ(s.message, f.message) << what;
  }
  EXPECT_EQ(node_->result("get_identity_name", "{}")["identity_name"], "Ada");
  // Letters of every script, emoji joined by zero-width joiners, and white
  // space around the name (trimmed) are a name's own.
  for (const char* name : {"Zo\xc3\xab \xf0\x9f\x8c\x8a", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                           "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", " \tAda\n"}) {
    EXPECT_EQ(node_->result("set_identity_name", Json{{"name", name}}, "cookie")["success"], true)
        << name;
  }
  EXPECT_EQ(node_->result("get_identity_name", "{}")["identity_name"], "Ada");
}

}  // namespace
}  // namespace devnode::testing
