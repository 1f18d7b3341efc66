// Contract tests: the real qn binary, real files, real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "encoding.h"
#include "korvalent/sha256.h"
#include "network.h"
#include "qn_node.h"
#include "qn_process.h"
#include "verify/address.h"
#include "verify/signature.h"
#include "ws_client.h"

namespace devnode::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Checks a node process from outside: first its files, exit codes and shutdown, then JSON-RPC over
// HTTP, then events over a WebSocket. The process tests start nodes of their own, because they
// stop, restart or obstruct them. The QnRpcContract tests share one node for the whole suite, so a
// name set or a method made to fail in one test is still there in the next unless it is put back.
// Signed requests pass through rpc_text, which builds the text to sign, and signed_headers, which
// carries key, time and signature; method, params and time must be the same in the text and in the
// request.
const std::string& kPassword = kTestPassword;

// A null flag returns the arguments unchanged, which is the mainnet case. Otherwise the flag goes
// in front of the subcommand, so "--testnet" and {"identity", "create"} give {"--testnet",
// "identity", "create"}. The list is taken by value, so the caller's copy keeps its contents.
std::vector<std::string> with_flag(const char* flag, std::vector<std::string> rest) {
  if (flag) rest.insert(rest.begin(), flag);
  return rest;
}

// The time comes in as text and has to be the decimal form of the number given to rpc_text; a
// different second makes the signature cover another text.
std::vector<std::pair<std::string, std::string>> signed_headers(const std::string& identity_hex,
                                                                const std::string& ts,
                                                                const std::string& sig_hex) {
  return {{"X-VX-Identity", identity_hex}, {"X-VX-Timestamp", ts}, {"X-VX-Signature", sig_hex}};
}

// Params enter the text as a SHA-256 digest of their raw bytes, so white space, member order and
// escapes all count. For get_info with "{}" at time 1700000000 the result is
// "korvalent-rpc:get_info:", 64 hex digits, then ":1700000000". Pass the very string that goes
// into the request body.
std::string rpc_text(const std::string& method, const std::string& params, int64_t ts) {
  uint8_t digest[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(params.data()), params.size(), digest);
  return "korvalent-rpc:" + method + ":" + to_hex(digest) + ":" + std::to_string(ts);
}

// Uses the wall clock, since the node in its own process judges the age of this value; a steady
// clock has no epoch in common with it.
int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- process contract ---------------------------------------------------

TEST(QnProcessContract, IdentityCreateWritesIntoEachNetworksFolderAndNeverOverwrites) {
  struct Case {
    const char* flag;
    Network network;
  };
  for (const Case c : {Case{nullptr, Network::kMainnet}, Case{"--testnet", Network::kTestnet},
                       Case{"--regtest", Network::kRegtest}}) {
    // A fresh folder for each network, so that the first create finds no earlier file to refuse.
    TempDir tmp;
    const auto base = tmp.path() / "korvalent";
    const auto args = with_flag(c.flag, {"identity", "create", "--data-dir", base.string()});
    ASSERT_EQ(run_qn(args, kPassword, tmp.path() / "log"), 0) << network_name(c.network);
    const auto file = data_dir_for_network(base, c.network) / "identity.enc";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // The testnet and regtest folders lie beside base and not inside it: their identity file
    // exists while base itself does not.
    if (c.network != Network::kMainnet) {
      EXPECT_FALSE(std::filesystem::exists(base));
    }
    const std::string content = read_file(file);
    EXPECT_EQ(content.substr(0, 4), "VXID");
    // 37 is the four magic bytes, one further byte and the 32-byte public key, which
    // NodeAndIdentityMethods reads from offset 5.
    EXPECT_GE(content.size(), 37u);
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The mask drops the file type bits that stat also reports. What is left must be exactly read
    // and write for the owner, with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same command again must fail. The bytes are compared as well, because an error exit
    // alone would not show that the old key file survived.
    EXPECT_NE(run_qn(args, kPassword, tmp.path() / "log2"), 0);
    EXPECT_EQ(read_file(file), content);
  }
}

TEST(QnProcessContract, StartFailsFastWithTheHostsExitCodes) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no identity file
    std::string password;
    int code;
  };
  TempDir gen;
  const auto gen_base = gen.path() / "korvalent";
  ASSERT_EQ(run_qn({"--regtest", "identity", "create", "--data-dir", gen_base.string()}, kPassword,
                   gen.path() / "log"),
            0);
  // One valid file is made up front and reused, so the bad magic case differs from it in the first
  // four bytes alone and the wrong password case not at all.
  const std::string good =
      read_file(data_dir_for_network(gen_base, Network::kRegtest) / "identity.enc");
  // Code 3 stands for an identity file that is absent or malformed, code 5 for a well-formed one
  // that the password does not open. The short case has 4 + 32 = 36 bytes, one below the minimum
  // of 37.
  const Case cases[] = {
      {"missing", std::nullopt, kPassword, 3},
      {"short", std::string("VXID") + std::string(32, 'x'), kPassword, 3},
      {"bad magic", "XXID" + good.substr(4), kPassword, 3},
      {"wrong password", good, "not the password", 5},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const auto base = tmp.path() / "korvalent";
    const auto dir = data_dir_for_network(base, Network::kRegtest);
    // Base is not the regtest folder. That one is created just when there is a file to put in it,
    // so the missing case also covers a folder that does not exist.
    std::filesystem::create_directories(base);
    if (c.file) {
      std::filesystem::create_directories(dir);
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the node starts reading it.
      std::ofstream(dir / "identity.enc", std::ios::binary) << *c.file;
    }
    // The RPC port is the listen port plus one, hence a free pair and not a single free port.
    QnProcess p({"--regtest", "node", "start", "--data-dir", base.string(), "--listen",
                 "0.0.0.0:" + std::to_string(free_port_pair())},
                c.password, tmp.path() / "node");
    auto code = p.wait_exit(5s);
    // No value means the node was still running after five seconds. The assertion has to come
    // before the dereference below.
    ASSERT_TRUE(code.has_value()) << c.name;
    EXPECT_EQ(*code, c.code) << c.name << ": " << p.err();
    // Clients find a running node through these two files, so a failed start must not leave either
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / ".cookie")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / ".rpc_addr")) << c.name;
    EXPECT_EQ(p.err().find(c.password), std::string::npos) << "password in the output";
  }
}

TEST(QnProcessContract, ReadyFilesSignalsAndNoPeerSocket) {
  Node node;
  const auto dir = node.dir();
  // The address file is one line with a closing newline, and the comparison covers the whole
  // content.
  EXPECT_EQ(read_file(dir / ".rpc_addr"), "127.0.0.1:" + std::to_string(node.rpc_port()) + "\n");
  // 64 hex digits are 32 bytes. The length is checked apart from the digits, since from_hex would
  // also accept other even lengths.
  EXPECT_EQ(node.cookie().size(), 64u);
  EXPECT_TRUE(from_hex(node.cookie()).has_value());
  struct stat st {};
  ::stat((dir / ".cookie").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The ready line follows the cookie; give it time on a loaded machine.
  bool said_ready = false;
  // Up to 1000 rounds of 10 ms, so about ten seconds at most; the loop ends as soon as the line
  // shows up.
  for (int i = 0; i < 1000 && !said_ready; ++i) {
    said_ready = node.process().out().find("listening on 127.0.0.1:") != std::string::npos;
    if (!said_ready) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(said_ready) << node.process().out();
  EXPECT_EQ(node.process().out().find(node.cookie()), std::string::npos);

  // The peer-to-peer port stays free on every interface.
  net::io_context io;
  tcp::acceptor probe(io);
  beast::error_code ec;
  probe.open(tcp::v4(), ec);
  // Binding to the any-address fails if a socket already listens on this port on some IPv4
  // interface, so one bind covers them all. The peer port is the RPC port minus one.
  probe.bind(tcp::endpoint(tcp::v4(), static_cast<uint16_t>(node.rpc_port() - 1)), ec);
  EXPECT_FALSE(ec) << ec.message();
  probe.close();

  // A second node on the same folder leaves the running one alone.
  QnProcess second(
      {"--regtest", "node", "start", "--data-dir", (dir.parent_path() / "korvalent").string(),
       "--listen", "0.0.0.0:" + std::to_string(free_port_pair())},
      kPassword, dir.parent_path() / "second");
  auto code = second.wait_exit(10s);
  ASSERT_TRUE(code.has_value());
  // The second node has a port pair of its own, so the refusal comes from the shared folder and
  // not from a busy port.
  EXPECT_EQ(*code, 4);
  // The loser must not write its own cookie over this one, or clients of the running node would be
  // locked out.
  EXPECT_EQ(read_file(dir / ".cookie"), node.cookie() + "\n");

  // An orderly stop exits with 0 and removes both ready files.
  EXPECT_EQ(node.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / ".cookie"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".rpc_addr"));
}

TEST(QnProcessContract, RpcPortTakenGivesAnotherExitCode) {
  TempDir tmp;
  const auto base = tmp.path() / "korvalent";
  ASSERT_EQ(run_qn({"--regtest", "identity", "create", "--data-dir", base.string()}, kPassword,
                   tmp.path() / "log"),
            0);
  const uint16_t p = free_port_pair();
  net::io_context io;
  // This constructor opens, binds and listens at once, on p + 1, the port the node will want for
  // RPC. The holder has to outlive the wait below, or the port would be free again.
  tcp::acceptor holder(io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), p + 1));
  QnProcess node({"--regtest", "node", "start", "--data-dir", base.string(), "--listen",
                  "0.0.0.0:" + std::to_string(p)},
                 kPassword, tmp.path() / "node");
  auto code = node.wait_exit(10s);
  ASSERT_TRUE(code.has_value());
  // The same code as for a folder already in use, and distinct from the 3 and 5 of identity
  // problems.
  EXPECT_EQ(*code, 4);
  EXPECT_FALSE(std::filesystem::exists(data_dir_for_network(base, Network::kRegtest) / ".cookie"));
}

TEST(QnProcessContract, TestSwitchesAreRegtestOnlyAndTheCookieSwitchIsHonoured) {
  TempDir tmp;
  const auto base = tmp.path() / "korvalent";
  // No identity was created in this folder, so getting 2 and not 3 shows that the switch is
  // refused before the identity file is looked for.
  EXPECT_EQ(run_qn({"--testnet", "node", "start", "--data-dir", base.string(), "--listen",
                    "0.0.0.0:40000", "--cookie", "00112233445566778899"},
                   kPassword, tmp.path() / "log"),
            2);
  // This cookie has 24 digits where a generated one has 64, so a given cookie is taken as it is.
  // The sign_message call then shows that the node accepts it and does not merely write it to the
  // file.
  Node node({"--cookie", "00112233445566778899aabb"});
  EXPECT_EQ(node.cookie(), "00112233445566778899aabb");
  EXPECT_EQ(node.call("sign_message", R"({"message":"00"})", "cookie").status, 200);
}

TEST(QnProcessContract, RestartKeepsTheStoreAndTheIdentity) {
  Node node;
  // Taken before the name is set, so the comparison at the end also requires that
  // get_identity_info does not change with the name.
  const auto info = node.result("get_identity_info", "{}");
  node.result("set_identity_name", R"({"name":"Ada"})", "cookie");
  ASSERT_EQ(node.stop(), 0);
  node.start();
  EXPECT_EQ(node.result("get_identity_name", "{}")["identity_name"], "Ada");
  EXPECT_EQ(node.result("get_identity_info", "{}"), info);
}

// --- transport and authentication ----------------------------------------

class QnRpcContract : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture, and its counterpart once after the last. Tests
  // here must therefore not stop the node.
  static void SetUpTestSuite() { node_ = new Node(); }
  static void TearDownTestSuite() {
    delete node_;
    node_ = nullptr;
  }
  static Node* node_;
};
Node* QnRpcContract::node_ = nullptr;

TEST_F(QnRpcContract, NodeAndIdentityMethods) {
  const auto info = node_->result("get_info", "{}");
  EXPECT_EQ(info["network"], "regtest");
  EXPECT_EQ(info["rpc_port"], node_->rpc_port());
  EXPECT_EQ(info["p2p_port"], node_->rpc_port() - 1);
  for (const char* key : {"version", "uptime_seconds", "peer_count", "block_height", "node_id"}) {
    EXPECT_TRUE(info.contains(key)) << key;
  }
  const auto sync = node_->result("get_sync_status", "{}");
  EXPECT_EQ(sync["state"], "synced");
  EXPECT_TRUE(sync["last_block_time"].is_null());
  EXPECT_EQ(node_->result("get_peers", "{}"), Json::array());

  // The address is the one the host derives from identity.enc bytes 5..36.
  const auto id = node_->result("get_identity_info", "{}");
  EXPECT_TRUE(id["has_identity"].get<bool>());
  const std::string file = read_file(node_->dir() / "identity.enc");
  PublicKey pk;
  // The end is exclusive: offsets 5 to 36 make the 32 bytes of the key.
  std::copy(file.begin() + 5, file.begin() + 37, pk.begin());
  EXPECT_EQ(id["public_key"], to_hex(pk));
  EXPECT_EQ(id["address"], encode_address(pk));
  EXPECT_EQ(node_->result("encode_address", R"({"pubkey":")" + to_hex(pk) + R"("})")["address"],
            encode_address(pk));
  EXPECT_EQ(Json::parse(node_->call("encode_address", R"({"pubkey":"abc"})").body)["error"]["code"],
            -32602);
}

TEST_F(QnRpcContract, IdentityNameIsTrimmedLimitedAndClearable) {
  EXPECT_EQ(node_->result("set_identity_name", R"({"name":"  Zoë  "})", "cookie")["identity_name"],
            "Zoë");
  EXPECT_EQ(node_->result("get_identity_name", "{}")["identity_name"], "Zoë");
  // One character above the limit of 64.
  const std::string long_name(65, 'a');
  auto too_long = node_->call("set_identity_name", R"({"name":")" + long_name + R"("})", "cookie");
  EXPECT_EQ(Json::parse(too_long.body)["error"]["code"], -32602);
  // The limit counts UTF-16 units: 32 emoji are 64 units and pass, although they take 128 bytes in
  // UTF-8. A byte count would refuse them.
  const std::string emoji_32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "\xf0\x9f\x98\x80";  // 64 UTF-16 units
    return s;
  }();
  EXPECT_EQ(node_->result("set_identity_name", R"({"name":")" + emoji_32 + R"("})",
                          "cookie")["identity_name"],
            emoji_32);
  // Null clears the name, and the getter then answers null and not an empty string.
  EXPECT_TRUE(
      node_->result("set_identity_name", R"({"name":null})", "cookie")["identity_name"].is_null());
  EXPECT_TRUE(node_->result("get_identity_name", "{}")["identity_name"].is_null());
  EXPECT_EQ(node_->call("set_identity_name", R"({"name":"x"})").status, 401);
}

TEST_F(QnRpcContract, AuthenticationMatrix) {
  // A key the node has never seen. Its signatures are good enough for reads but give no right to
  // act as the node.
  const KeyPair browser = KeyPair::generate();
  const std::string node_pk = node_->result("get_identity_info", "{}")["public_key"];
  const std::string msg_params = R"({"message":"68656c6c6f"})";
  // Read once, so that the signatures and the headers below carry the same second.
  const int64_t ts = now_seconds();

  // A node-key signature obtained the way the forum gets one: sign_message.
  auto node_sig = [&](const std::string& method, const std::string& params, int64_t t) {
    // The test does not hold the node's private key, so the node signs the text itself.
    // sign_message takes its message in hex, hence the second encoding.
    const std::string text = rpc_text(method, params, t);
    return node_
        ->result("sign_message", R"({"message":")" + to_hex(as_bytes(text)) + R"("})",
                 "cookie")["signature"]
        .get<std::string>();
  };
  auto browser_sig = [&](const std::string& method, const std::string& params, int64_t t) {
    return to_hex(browser.sign(as_bytes(rpc_text(method, params, t))));
  };

  struct Case {
    const char* name;
    std::string method, params;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    int code;  // 0: a result
  };
  const std::string t = std::to_string(ts);
  // Missing rights and a wrong cookie give -32001; signature headers that are incomplete, stale or
  // do not match give -32002. Credentials that are present are judged even where none are needed:
  // get_info answers without any, yet refuses a wrong cookie. The stale case is 400 seconds old,
  // and the forged one is a valid signature for get_peers sent with get_info.
  const Case cases[] = {
      {"sign_message without credentials", "sign_message", msg_params, {}, 401, -32001},
      {"sign_message with the cookie",
       "sign_message",
       msg_params,
       {{"Authorization", cookie_header(node_->cookie())}},
       200,
       0},
      {"sign_message with a wrong cookie",
       "sign_message",
       msg_params,
       {{"Authorization", cookie_header("00")}},
       401,
       -32001},
      {"sign_message signed by a browser key", "sign_message", msg_params,
       signed_headers(to_hex(browser.public_key()), t, browser_sig("sign_message", msg_params, ts)),
       401, -32001},
      {"set_identity_name signed by the node key", "set_identity_name", R"({"name":"N"})",
       signed_headers(node_pk, t, node_sig("set_identity_name", R"({"name":"N"})", ts)), 200, 0},
      {"get_info without credentials", "get_info", "{}", {}, 200, 0},
      {"get_info with a wrong cookie",
       "get_info",
       "{}",
       {{"Authorization", cookie_header("bad")}},
       401,
       -32001},
      {"get_info signed by a browser key", "get_info", "{}",
       signed_headers(to_hex(browser.public_key()), t, browser_sig("get_info", "{}", ts)), 200, 0},
      {"stale signature", "get_info", "{}",
       signed_headers(to_hex(browser.public_key()), std::to_string(ts - 400),
                      browser_sig("get_info", "{}", ts - 400)),
       401, -32002},
      {"forged signature", "get_info", "{}",
       signed_headers(to_hex(browser.public_key()), t, browser_sig("get_peers", "{}", ts)), 401,
       -32002},
      {"missing signature header",
       "get_info",
       "{}",
       {{"X-VX-Identity", to_hex(browser.public_key())}, {"X-VX-Timestamp", t}},
       401,
       -32002},
  };
  for (const auto& c : cases) {
    const auto a = node_->post(Node::body(c.method, c.params), c.headers);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    const auto j = Json::parse(a.body);
    if (c.code == 0) {
      EXPECT_TRUE(j.contains("result")) << c.name << ": " << a.body;
    } else {
      EXPECT_EQ(j["error"]["code"], c.code) << c.name << ": " << a.body;
      EXPECT_EQ(a.body.find("\"message\":\"", 0) != std::string::npos, true);
    }
  }

  // The cookie's signature is a plain Ed25519 signature over the bytes.
  const auto sig = node_->result("sign_message", msg_params, "cookie");
  PublicKey pk;
  auto pk_bytes = from_hex(node_pk);
  std::copy(pk_bytes->begin(), pk_bytes->end(), pk.begin());
  Signature s;
  auto sig_bytes = from_hex(sig["signature"].get<std::string>());
  std::copy(sig_bytes->begin(), sig_bytes->end(), s.begin());
  EXPECT_TRUE(verify_signature(pk, as_bytes(std::string("hello")), s));
}

TEST_F(QnRpcContract, SignaturesCoverTheRawParamsTextAndReplaysOfWritesAreRefused) {
  const KeyPair browser = KeyPair::generate();
  const int64_t ts = now_seconds();
  const std::string t = std::to_string(ts);
  // Non-ASCII, escapes, nested objects and white space, exactly as sent.
  const std::string params = "{\"z\": {\"\xc3\xa9\":[1, {\"a\":\"\\u00fc\"}]}, \"a\":1.50}";
  // The signature covers this exact spelling. The later variant writes 1.5 for 1.50, a literal
  // letter for the escape and the members in another order, so its digest differs although it
  // means the same.
  const std::string sig = to_hex(browser.sign(as_bytes(rpc_text("get_info", params, ts))));
  const auto hdr = signed_headers(to_hex(browser.public_key()), t, sig);
  EXPECT_EQ(node_->post(Node::body("get_info", params), hdr).status, 200);
  // Reads may repeat within the window: clients poll with the same request.
  EXPECT_EQ(node_->post(Node::body("get_info", params), hdr).status, 200);
  // The same members re-serialised are a different text.
  EXPECT_EQ(node_->post(Node::body("get_info", R"({"a":1.5,"z":{"é":[1,{"a":"ü"}]}})"), hdr).status,
            401);

  const std::string node_pk = node_->result("get_identity_info", "{}")["public_key"];
  const std::string name_params = R"({"name":"Once"})";
  const std::string text = rpc_text("set_identity_name", name_params, ts);
  const std::string node_sig = node_->result(
      "sign_message", R"({"message":")" + to_hex(as_bytes(text)) + R"("})", "cookie")["signature"];
  const auto node_hdr = signed_headers(node_pk, t, node_sig);
  EXPECT_EQ(node_->post(Node::body("set_identity_name", name_params), node_hdr).status, 200);
  // Identical bytes to the request just accepted. The time is still fresh, so the refusal rests on
  // the signature having been used before.
  const auto replay = node_->post(Node::body("set_identity_name", name_params), node_hdr);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(Json::parse(replay.body)["error"]["code"], -32002);
}

TEST_F(QnRpcContract, ErrorEnvelopeAndStatusCodes) {
  const auto unknown = node_->call("no_such_method", "{}", "none", 7);
  // Errors of the call itself travel with HTTP status 200; the failure is in the body, which also
  // returns the caller's id.
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(
      unknown.body,
      R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: no_such_method"},"id":7})");

  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  // The wrong param type case is sent without credentials and expects -32001, because rights are
  // checked before the params. The same body with the cookie, further down, gives -32602.
  const Case cases[] = {
      {"malformed JSON", "{\"jsonrpc\":\"2.0\",", -32700},
      {"batch", R"([{"jsonrpc":"2.0","method":"get_info","params":{},"id":1}])", -32600},
      {"no id", R"({"jsonrpc":"2.0","method":"get_info","params":{}})", -32600},
      {"params not an object", R"({"jsonrpc":"2.0","method":"get_info","params":[],"id":1})",
       -32602},
      {"wrong param type", Node::body("sign_message", R"({"message":12})"), -32001},
      {"missing param", Node::body("encode_address", "{}"), -32602},
  };
  for (const auto& c : cases) {
    const auto a = node_->post(c.body);
    const auto j = Json::parse(a.body);
    EXPECT_EQ(j["error"]["code"], c.code) << c.name << ": " << a.body;
    EXPECT_EQ(a.status, c.code == -32001 ? 401 : 200) << c.name;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // It also fixes the order of the members in the reply.
    EXPECT_EQ(a.body.rfind(R"({"jsonrpc":"2.0","error":{"code":)", 0), 0u) << c.name;
  }
  auto bad_type = node_->post(Node::body("sign_message", R"({"message":12})"),
                              {{"Authorization", cookie_header(node_->cookie())}});
  EXPECT_EQ(Json::parse(bad_type.body)["error"]["code"], -32602);
  auto odd_hex = node_->call("sign_message", R"({"message":"abc"})", "cookie");
  EXPECT_EQ(Json::parse(odd_hex.body)["error"]["code"], -32602);

  // The body is a valid call, so the content type alone causes the refusal. Browsers may send
  // text/plain to another origin without a preflight, which the CORS rules rely on.
  const auto text_plain = http_request(node_->rpc_port(), "POST", "/", Node::body("get_info", "{}"),
                                       {{"Content-Type", "text/plain"}});
  EXPECT_EQ(Json::parse(text_plain.body)["error"]["code"], -32600);
  EXPECT_EQ(http_request(node_->rpc_port(), "GET", "/", "", {}).status, 405);
  EXPECT_EQ(http_request(node_->rpc_port(), "POST", "/rpc", "{}", {}).status, 404);

  // 2,097,152 digits are an even number of valid hex, and no credentials are sent. Getting -32600
  // and not -32001 shows that size is judged before rights.
  const std::string big =
      Node::body("sign_message", R"({"message":")" + std::string(2 * 1024 * 1024, 'a') + R"("})");
  const auto too_big = node_->post(big);
  EXPECT_EQ(Json::parse(too_big.body)["error"]["code"], -32600);
  EXPECT_NE(too_big.body.find("larger than"), std::string::npos);
  // The node is still there.
  EXPECT_EQ(node_->call("get_info", "{}").status, 200);
}

// A test makes one method fail on request; the others answer, and the
// method answers again once the failure is lifted. Only the node may ask.
TEST_F(QnRpcContract, RegtestFailMethodFailsOneMethodUntilLifted) {
  const auto outsider =
      node_->call("regtest_fail_method", R"({"method":"get_info","message":"x"})");
  EXPECT_EQ(Json::parse(outsider.body)["error"]["code"], -32001) << outsider.body;
  // A message switches the failure on and becomes the error text. The same call without a message,
  // below, switches it off, and "failing" reports the new state.
  EXPECT_EQ(node_->result("regtest_fail_method",
                          R"({"method":"get_identity_info","message":"listing unavailable"})",
                          "cookie")["failing"],
            true);
  const auto failed = Json::parse(node_->call("get_identity_info", "{}", "cookie").body);
  EXPECT_EQ(failed["error"], Json({{"code", -32603}, {"message", "listing unavailable"}}))
      << failed;
  EXPECT_EQ(node_->call("get_info", "{}").status, 200);
  EXPECT_EQ(node_->result("regtest_fail_method", R"({"method":"get_identity_info"})",
                          "cookie")["failing"],
            false);
  // The failure has to be lifted here, since later users of the shared node would otherwise get it
  // too.
  EXPECT_TRUE(node_->result("get_identity_info", "{}", "cookie").contains("public_key"));
}

TEST_F(QnRpcContract, CorsPreflightAndAllowOrigin) {
  for (const char* origin :
       {"korvalent-app://localhost", "http://127.0.0.1:5173", "http://localhost"}) {
    const auto pre =
        http_request(node_->rpc_port(), "OPTIONS", "/", "",
                     {{"Origin", origin},
                      {"Access-Control-Request-Method", "POST"},
                      {"Access-Control-Request-Headers", "content-type,x-vx-signature"}});
    EXPECT_EQ(pre.status, 204) << origin;
    // A copy, because operator[] may insert and so cannot be used on the const response.
    auto h = pre.headers;
    // The caller's own origin comes back, not a wildcard. The actual POST must carry it too, or
    // the browser would withhold the answer from the page.
    EXPECT_EQ(h["access-control-allow-origin"], origin);
    EXPECT_EQ(h["access-control-allow-methods"], "POST, OPTIONS");
    EXPECT_EQ(h["access-control-allow-headers"],
              "Content-Type, Authorization, X-VX-Identity, X-VX-Timestamp, X-VX-Signature");
    auto post = node_->post(Node::body("get_info", "{}"), {{"Origin", origin}});
    EXPECT_EQ(post.headers["access-control-allow-origin"], origin);
  }
  const auto foreign =
      http_request(node_->rpc_port(), "OPTIONS", "/", "",
                   {{"Origin", "https://example.com"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(foreign.status, 403);
  // Without this header a browser refuses the page access, so its absence matters as much as the
  // 403.
  EXPECT_EQ(foreign.headers.count("access-control-allow-origin"), 0u);
}

// --- event socket -------------------------------------------------------

TEST_F(QnRpcContract, EventSocketSubscribeUnsubscribePing) {
  WsClient ws(node_->rpc_port());
  ASSERT_TRUE(ws.open());
  // The greeting arrives unasked and has to be read first, or each later reply would be taken for
  // the one before it.
  auto welcome = ws.next();
  ASSERT_TRUE(welcome);
  EXPECT_EQ((*welcome)["method"], "welcome");

  ws.send(R"({"jsonrpc":"2.0","method":"subscribe","params":{"events":["content_new"]},"id":1})");
  auto sub = ws.next();
  ASSERT_TRUE(sub);
  EXPECT_EQ((*sub)["id"], 1);
  EXPECT_EQ((*sub)["result"]["subscribed"], Json::array({"content_new"}));
  ws.send(R"({"jsonrpc":"2.0","method":"subscribe","params":{"events":["nope"]},"id":2})");
  // A refused subscribe leaves the earlier one in force, as the content_new event below still
  // arrives.
  EXPECT_EQ((*ws.next())["error"]["code"], -32602);

  // An unsubscribed type is not delivered; the subscribed one is, with ms time.
  node_->result("regtest_emit_event", R"({"type":"space_updated","data":{}})", "cookie");
  node_->result("regtest_emit_event", R"({"type":"content_new","data":{"content_id":"sha256:00"}})",
                "cookie");
  // The space_updated event was emitted first, so it would be the one read here if it had been
  // delivered.
  auto ev = ws.next();
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["method"], "event");
  EXPECT_EQ((*ev)["params"]["type"], "content_new");
  EXPECT_EQ((*ev)["params"]["data"]["content_id"], "sha256:00");
  // Tells milliseconds from seconds: present-day times are above 10^12 in milliseconds but only
  // around 10^9 in seconds.
  EXPECT_GT((*ev)["params"]["timestamp"].get<int64_t>(), 1'000'000'000'000);

  // Without params, unsubscribe drops all types at once, and the reply lists what is left.
  ws.send(R"({"jsonrpc":"2.0","method":"unsubscribe","id":3})");
  EXPECT_EQ((*ws.next())["result"]["subscribed"], Json::array());
  node_->result("regtest_emit_event", R"({"type":"content_new"})", "cookie");
  // The ping serves as a fence: an event sent for the emit above would be read before the pong, so
  // its absence is shown without waiting for a timeout.
  ws.send(R"({"jsonrpc":"2.0","method":"ping","id":4})");
  auto pong = ws.next();
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["id"], 4);  // no event came before the reply
  EXPECT_EQ((*pong)["result"], "pong");
}

}  // namespace
}  // namespace devnode::testing
