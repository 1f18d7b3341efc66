// The node against hostile callers on the same machine: web pages reaching
// it through DNS rebinding, uploads without limit, idle connections that
// exhaust descriptors, replays across a restart, and files others can read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

using Json = nlohmann::json;

// An identity other than the node's own, which has to sign its requests because it does not hold
// the cookie.
const TestKey kVisitor = TestKey::from_byte(0xc4);

// The same params string is signed and sent. Serialising the JSON a second time could change its
// text and so break the signature.
HttpAnswer signed_call(Node& node, const TestKey& key, const std::string& method,
                       const std::string& params) {
  return node.post(Node::body(method, params), signed_request(key, method, params, unix_now()));
}

// Gives the permission bits alone, without the file type. A failed stat gives 0, which matches
// none of the expected modes.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(QnHardening, OnlyLoopbackHostsAndAllowedOriginsAreAnswered) {
  Node node;
  const std::string port = std::to_string(node.rpc_port());
  const std::string info = Node::body("get_info", "{}");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // The Host must name a loopback address or localhost together with the node's own port; a
  // missing or different port is refused. An Origin on loopback may have any port, as 5173 shows,
  // since the page is served by another program.
  const Case cases[] = {
      {"loopback address", {{"Host", "127.0.0.1:" + port}}, 200},
      {"localhost", {{"Host", "localhost:" + port}}, 200},
      {"IPv6 loopback", {{"Host", "[::1]:" + port}}, 200},
      {"app origin", {{"Origin", "korvalent-app://localhost"}}, 200},
      {"loopback origin", {{"Origin", "http://127.0.0.1:5173"}}, 200},
      {"rebound name", {{"Host", "attacker.example:" + port}}, 403},
      {"loopback, other port", {{"Host", "127.0.0.1:" + std::to_string(node.rpc_port() + 7)}}, 403},
      {"no port", {{"Host", "127.0.0.1"}}, 403},
      {"look-alike", {{"Host", "localhost.attacker.example:" + port}}, 403},
      {"foreign origin", {{"Origin", "https://attacker.example"}}, 403},
      {"null origin", {{"Origin", "null"}}, 403},
  };
  for (const auto& c : cases) {
    const auto a = node.post(info, c.headers);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    if (c.status == 403) {
      EXPECT_NE(a.body.find("Forbidden"), std::string::npos) << c.what;
      // Without this header a browser does not let a page from another origin read the answer, so
      // a refusal must not carry it.
      EXPECT_EQ(a.headers.count("access-control-allow-origin"), 0u) << c.what;
    }
  }
  // The event socket follows the same rule.
  const auto ws = http_request(node.rpc_port(), "GET", "/ws", "",
                               {{"Host", "attacker.example:" + port},
                                {"Upgrade", "websocket"},
                                {"Connection", "Upgrade"},
                                {"Sec-WebSocket-Version", "13"},
                                {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
  EXPECT_EQ(ws.status, 403) << ws.body;
}

TEST(QnHardening, UploadsNeedACredentialAndStayWithinTheCaps) {
  Node node;
  // Nine bytes: the eight of the PNG signature and one more. They count towards the cap filled
  // below.
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 7};
  const Json small = {{"data", base64(png)}, {"media_type", "image/png"}};
  const auto anonymous = node.failure("upload_media", small);
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_NE(anonymous.message.find("signed request"), std::string::npos) << anonymous.message;
  const auto up = signed_call(node, kVisitor, "upload_media", small.dump());
  ASSERT_EQ(up.status, 200) << up.body;
  // The hash is taken over the decoded bytes, not over the base64 text.
  EXPECT_EQ(Json::parse(up.body)["result"]["media_hash"], hex(sha256(png)));

  // 32 MiB in all per identity: 32 objects of 1 MiB fill it.
  for (int i = 0; i < 32; ++i) {
    // The first blob is shorter by the nine bytes already uploaded, so the total comes to exactly
    // 32 MiB. The fill byte differs from blob to blob, because equal bytes would be stored once
    // and not count again.
    Bytes blob(1024 * 1024 - (i == 0 ? png.size() : 0), static_cast<uint8_t>(i));
    const auto a = signed_call(node, kVisitor, "upload_media",
                               Json{{"data", base64(blob)}, {"media_type", "image/jpeg"}}.dump());
    ASSERT_EQ(a.status, 200) << i;
    // A JSON-RPC error is reported in the body, so the status alone would not show that the upload
    // was taken.
    ASSERT_TRUE(Json::parse(a.body).contains("result")) << i << ": " << a.body;
  }
  // Ten bytes are enough to go over, since the loop left no room at all.
  const auto over =
      signed_call(node, kVisitor, "upload_media",
                  Json{{"data", base64(Bytes(10, 0xee))}, {"media_type", "image/png"}}.dump());
  const auto j = Json::parse(over.body);
  ASSERT_TRUE(j.contains("error")) << over.body;
  EXPECT_EQ(j["error"]["code"], -32602);
  EXPECT_NE(j["error"]["message"].get<std::string>().find("cap per identity"), std::string::npos)
      << over.body;
  // Bytes already stored cost nothing more; another identity has its own cap.
  EXPECT_EQ(signed_call(node, kVisitor, "upload_media", small.dump()).status, 200);
  // The same ten bytes that the visitor was refused go through under the node's own identity.
  EXPECT_NO_THROW(node.result("upload_media",
                              Json{{"data", base64(Bytes(10, 0xee))}, {"media_type", "image/png"}},
                              "cookie"));
}

TEST(QnHardening, ASignedRequestStaysUsedAcrossARestart) {
  Node node;
  const std::string params =
      Json{{"user", kVisitor.pk_hex()}, {"space_id", "01" + std::string(30, 'a')}}.dump();
  // Signed once and sent twice: the second request has the same time and signature as the first,
  // which is what makes it a replay.
  const auto headers = signed_request(kVisitor, "hide_space", params, unix_now());
  const auto first = node.post(Node::body("hide_space", params), headers);
  EXPECT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(node.stop(), 0);
  node.start();
  const auto again = node.post(Node::body("hide_space", params), headers);
  EXPECT_EQ(again.status, 401) << again.body;
  // A 401 can have other causes, so the message is checked too. The record of used requests must
  // have outlived the restart.
  EXPECT_NE(again.body.find("Replayed"), std::string::npos) << again.body;
}

TEST(QnHardening, TheStoreAndTheFolderAreTheUsersAlone) {
  Node node;
  ASSERT_EQ(node.stop(), 0);
  // Files left readable by an older node are narrowed on the next start.
  std::filesystem::permissions(node.dir(), std::filesystem::perms(0755));
  // Widened while the node is stopped, so that it is the next start that has to narrow them.
  std::filesystem::permissions(node.dir() / "qn.sqlite", std::filesystem::perms(0644));
  node.start();
  node.result("get_info", "{}");
  EXPECT_EQ(mode_of(node.dir()), 0700u);
  // SQLite keeps the -wal and -shm files beside a database open in WAL mode, so they are looked at
  // while the node is running. The folder has 0700 because entering a directory needs the execute
  // bit.
  for (const char* name : {"qn.sqlite", "qn.sqlite-wal", "qn.sqlite-shm", ".cookie"}) {
    ASSERT_TRUE(std::filesystem::exists(node.dir() / name)) << name;
    EXPECT_EQ(mode_of(node.dir() / name), 0600u) << name;
  }
}

// Holds the test's descriptor limit at `soft` while it lives.
class DescriptorLimit {
 public:
  // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
  // without privileges. The smaller of the two values is taken, so a limit already below `soft` is
  // not raised.
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_cur);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST(QnHardening, IdleConnectionsCannotLockCallersOut) {
  // Held by pointer so that the node can be started inside the limited scope and live on after it.
  std::unique_ptr<Node> node;
  {
    // The node inherits the lowered limit; the test gets its own back.
    DescriptorLimit limit(256);
    node = std::make_unique<Node>();
  }
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  const int idle_count = 600;
  // 600 connections are more than twice the node's 256 descriptors. The extra 64 leave room for
  // what the test itself has open.
  ASSERT_GT(own.rlim_cur, static_cast<rlim_t>(idle_count + 64)) << "the test needs descriptors";
  std::vector<int> idle;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(node->rpc_port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < idle_count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // A failed connect ends the loop without failing the test, as the node may turn connections
    // away. The kernel can also complete a connect before the node accepts it, so success here
    // does not mean the node spent a descriptor.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    idle.push_back(fd);
  }
  // Still more than the node's limit of 256, so its descriptors really are under pressure.
  EXPECT_GT(idle.size(), 300u);
  // A normal caller is still answered, more than once.
  for (int i = 0; i < 3; ++i) {
    const auto a = node->call("get_info", "{}");
    EXPECT_EQ(a.status, 200) << a.body;
  }
  for (const int fd : idle) ::close(fd);
  // The node must also shut down normally after the flood, with exit code 0.
  EXPECT_EQ(node->stop(), 0);
}

}  // namespace
}  // namespace devnode::testing
