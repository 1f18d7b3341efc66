// Node-managed encryption for private spaces against the real qn: the
// envelopes it makes open with OpenSSL under the space key, envelopes sealed
// with OpenSSL open through it, and the key survives a restart without
// standing in the store in the clear.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>

#include "action_builder.h"
#include "qn_node.h"

namespace devnode::testing {
namespace {

// The id is 16 bytes in hex, and its first byte gives the class: the node takes a key for this 04
// id but refuses one for the 01 id used below. SHA-256 gives kKey the 32 bytes AES-256 needs.
const std::string kSpaceHex = "04" + std::string(30, 'a');
const Bytes kKey = sha256(std::string_view("private space key"));

// EVP_EncodeBlock ends its output with a NUL, hence the extra byte, which the resize to the
// returned length drops again. 28 bytes need 4 * 10 + 1 = 41 and leave 40 characters.
std::string b64(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                 bytes.data(), static_cast<int>(bytes.size()))));
  return out;
}

// Throws when the text is not base64, such as a length that is no multiple of four, so a malformed
// answer ends the test instead of comparing as empty.
Bytes unb64(const std::string& text) {
  Bytes out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("base64");
  // EVP_DecodeBlock counts padding as zero bytes, so one byte goes for each trailing '='. "eA=="
  // decodes to n = 3 with pad = 2, which leaves the single byte 'x'.
  size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// "[PRIVATE:v1:" base64(iv | ciphertext | tag) "]", sealed here.
std::string seal(const Bytes& key, const Bytes& plain, const Bytes& iv) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // GCM ciphertext is as long as the plain text; the last 16 bytes are room for the tag.
  Bytes out(plain.size() + 16);
  int len = 0;
  int fin = 0;
  // No IV length is set, so GCM's default of 12 bytes is read and iv must hold that many.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
  // The tag exists only once EncryptFinal has run, so it is fetched after it and before the
  // context is freed.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return "[PRIVATE:v1:" + b64(concat({iv, out})) + "]";
}

// The inverse of seal. Gives nullopt for a wrong frame, too few bytes or a tag that does not
// match; malformed base64 throws from unb64. The prefix test comes first, so back() is not reached
// on an empty string.
std::optional<std::string> open(const Bytes& key, const std::string& envelope) {
  const std::string prefix = "[PRIVATE:v1:";
  if (envelope.rfind(prefix, 0) != 0 || envelope.back() != ']') return std::nullopt;
  const Bytes raw = unb64(envelope.substr(prefix.size(), envelope.size() - prefix.size() - 1));
  // 28 is the 12-byte IV plus the 16-byte tag. Exactly 28 bytes are a valid envelope of an empty
  // text; fewer would make the size below wrap round.
  if (raw.size() < 28) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(raw.size() - 28);
  // A copy, because raw is const and the ctrl call takes a pointer to mutable data.
  Bytes tag(raw.end() - 16, raw.end());
  int len = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), raw.data());
  EVP_DecryptUpdate(ctx, out.data(), &len, raw.data() + 12, static_cast<int>(out.size()));
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  // The tag must be set before this call, which compares it. Until it returns 1 the bytes in out
  // are unauthenticated and must not be handed on.
  const bool ok = EVP_DecryptFinal_ex(ctx, out.data() + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return std::string(out.begin(), out.end());
}

// Read in binary so that a search for raw key bytes sees the file as it is. A file that cannot be
// opened reads as empty, which would satisfy a search for nothing, so callers check that it
// exists.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class QnPrivateContent : public ::testing::Test {
 protected:
  // Each test gets a node of its own that already holds kKey for kSpaceHex, so a test may stop or
  // restart it without touching the others.
  void SetUp() override {
    node_ = std::make_unique<Node>();
    added_ = node_->result("regtest_add_space_key",
                           Json{{"space_id", kSpaceHex}, {"key", hex(kKey)}}, "cookie");
  }
  std::unique_ptr<Node> node_;
  Json added_;
};

// Both directions are checked against OpenSSL, since a node that only opened its own envelopes
// could have a format nobody else reads.
TEST_F(QnPrivateContent, EnvelopesInteroperateInBothIdForms) {
  EXPECT_EQ(added_["space_id"], kSpaceHex);
  const std::string sp1 = added_["space_id_bech32"];
  ASSERT_EQ(sp1.rfind("sp1", 0), 0u);

  const std::string text = "Grüße, members only 🌍";
  for (const std::string& id : {kSpaceHex, sp1}) {
    const std::string envelope = node_->result(
        "encrypt_private_content", Json{{"space_id", id}, {"content", text}}, "cookie")["content"];
    // Opened here with the raw key, so the node's format, IV placement and key use are all checked
    // without its own decrypt method.
    EXPECT_EQ(open(kKey, envelope), text) << envelope;
    EXPECT_EQ(node_->result("decrypt_private_content",
                            Json{{"space_id", id}, {"content", envelope}}, "cookie")["content"],
              text);
  }
  // Fresh IVs: the same text never gives the same envelope twice.
  const Json same{{"space_id", kSpaceHex}, {"content", "x"}};
  EXPECT_NE(node_->result("encrypt_private_content", same, "cookie")["content"],
            node_->result("encrypt_private_content", same, "cookie")["content"]);

  // Sealed by someone else with the key; also as a stored post reads back.
  const std::string outside = seal(kKey, utf8("from a browser-mode member"), Bytes(12, 7));
  // The envelope is found within the body: blank lines before it and text after it do not reach
  // the answer, which is the same for all three.
  for (const std::string& body : {outside, "\n\n" + outside, outside + " trailing"}) {
    EXPECT_EQ(node_->result("decrypt_private_content",
                            Json{{"space_id", kSpaceHex}, {"content", body}}, "cookie")["content"],
              "from a browser-mode member");
  }
}

TEST_F(QnPrivateContent, Refusals) {
  const std::string good = seal(kKey, utf8("hello"), Bytes(12, 1));
  std::string tampered = good;
  // Index 20 is the ninth base64 character after the 12-character prefix, which lies in the IV.
  // Swapping one letter of the alphabet for another keeps the base64 valid, so the refusal must
  // come from the tag check.
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
  const std::string other_key =
      seal(sha256(std::string_view("other")), utf8("hello"), Bytes(12, 1));
  // 0xc3 opens a two-byte sequence that 0x28 cannot continue. The envelope itself is sealed
  // correctly under the right key, so only the opened text is at fault.
  const std::string not_utf8 = seal(kKey, Bytes{0xc3, 0x28}, Bytes(12, 2));
  const std::string other_space = "04" + std::string(30, 'b');

  struct Case {
    const char* what;
    const char* method;
    Json params;
    int code;
  };
  // An id the node holds no key for gives -32004, everything else here -32602. The too short row
  // carries 27 bytes, one less than IV and tag need, in well-formed base64.
  const Case cases[] = {
      {"unknown space",
       "encrypt_private_content",
       {{"space_id", other_space}, {"content", "x"}},
       -32004},
      {"unknown space",
       "decrypt_private_content",
       {{"space_id", other_space}, {"content", good}},
       -32004},
      {"bad space id", "encrypt_private_content", {{"space_id", "04zz"}, {"content", "x"}}, -32602},
      {"no content", "encrypt_private_content", {{"space_id", kSpaceHex}}, -32602},
      {"plain text",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", "hello"}},
       -32602},
      {"bad base64",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", "[PRIVATE:v1:abc]"}},
       -32602},
      {"too short",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", "[PRIVATE:v1:" + b64(Bytes(27, 1)) + "]"}},
       -32602},
      {"tampered",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", tampered}},
       -32602},
      {"another key",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", other_key}},
       -32602},
      {"not UTF-8",
       "decrypt_private_content",
       {{"space_id", kSpaceHex}, {"content", not_utf8}},
       -32602},
      {"public space",
       "regtest_add_space_key",
       {{"space_id", "01" + std::string(30, 'c')}, {"key", hex(kKey)}},
       -32602},
      {"short key", "regtest_add_space_key", {{"space_id", other_space}, {"key", "00"}}, -32602},
  };
  // Asked with the cookie, so that the credential is never the reason for a refusal.
  for (const Case& c : cases) {
    EXPECT_EQ(node_->failure(c.method, c.params, "cookie").code, c.code)
        << c.what << " " << c.method;
  }
  // Only the node's own credential may use its keys.
  for (const char* method :
       {"encrypt_private_content", "decrypt_private_content", "regtest_add_space_key"}) {
    // One set of params carries what each of the three methods needs, so the 401 can only be about
    // the absent credential.
    const RpcFailure f = node_->failure(
        method, Json{{"space_id", kSpaceHex}, {"content", good}, {"key", hex(kKey)}});
    EXPECT_EQ(f.status, 401) << method;
    EXPECT_EQ(f.code, -32001) << method;
  }
}

// An image uploaded into a members-only space is stored sealed under the
// space key; the hash names the sealed object.
TEST_F(QnPrivateContent, SpaceUploadsAreStoredSealedUnderTheSpaceKey) {
  // The hex escape ends at 'P', which is no hex digit.
  const Bytes image = utf8("\x89PNG members-only pixels");
  const Json up = node_->result(
      "upload_media",
      Json{{"data", b64(image)}, {"media_type", "image/png"}, {"space_id", kSpaceHex}}, "cookie");
  // Read without a credential: what comes back is the sealed object, and its media type says so.
  const Json got = node_->result("get_media", Json{{"media_hash", up["media_hash"]}});
  EXPECT_EQ(got["media_type"], "encrypted:image/png");
  const Bytes stored = unb64(got["data"]);
  EXPECT_EQ(hex(sha256(stored)), up["media_hash"]);
  // The size is that of the sealed object: 24 bytes of image plus 28 of IV and tag make 52.
  EXPECT_EQ(up["size_bytes"], stored.size());
  EXPECT_EQ(open(kKey, "[PRIVATE:v1:" + std::string(got["data"]) + "]"),
            std::string(image.begin(), image.end()));

  const auto into = [&](const std::string& space) {
    return Json{{"data", b64(image)}, {"media_type", "image/png"}, {"space_id", space}};
  };
  // A space without a key is -32602 here, unlike the -32004 that encrypt_private_content gives for
  // the same id.
  const Refusal cases[] = {
      {"no key held", into("04" + std::string(30, 'b')), -32602, "holds no key for this space"},
      {"public space", into("01" + std::string(30, 'c')), -32602,
       "private or direct-message space"},
      {"bad id", into("04zz"), -32602, "space_id"},
  };
  expect_refusals(*node_, "upload_media", cases, "cookie");
  // Another identity's signed request may not use the node's keys.
  const TestKey visitor = TestKey::from_byte(0x61);
  // The space is one the node holds a key for and the params are complete, so the signer alone is
  // refused.
  EXPECT_EQ(node_->call_as(visitor, "upload_media", into(kSpaceHex)).status, 401);
}

TEST_F(QnPrivateContent, KeySurvivesRestartSealedInTheStore) {
  const std::string envelope =
      node_->result("encrypt_private_content", Json{{"space_id", kSpaceHex}, {"content", "kept"}},
                    "cookie")["content"];
  // The envelope is made before the stop, so opening it later needs the very same key, not just
  // some key for the space.
  EXPECT_EQ(node_->stop(), 0);
  const std::string key_bytes(kKey.begin(), kKey.end());
  for (const char* name : {"qn.sqlite", "qn.sqlite-wal"}) {
    const auto path = node_->dir() / name;
    // SQLite removes its log when the last connection closes cleanly, so the second file may be
    // absent.
    if (!std::filesystem::exists(path)) continue;
    const std::string stored = file_bytes(path);
    EXPECT_EQ(stored.find(key_bytes), std::string::npos) << name;
    EXPECT_EQ(stored.find(hex(kKey)), std::string::npos) << name;
  }
  // The key is not added again after the restart; the node has to recover it from its store.
  node_->start();
  EXPECT_EQ(
      node_->result("decrypt_private_content", Json{{"space_id", kSpaceHex}, {"content", envelope}},
                    "cookie")["content"],
      "kept");
}

// Two stand-ins over one store each keep their own key for one space.
TEST(QnPrivateContentShared, EachNodeKeepsItsOwnKeyInAStore) {
  // Declared before the nodes, so it is destroyed after both of them.
  TempDir shared;
  const std::string store = (shared.path() / "shared.sqlite").string();
  Node first({"--store", store});
  Node second({"--store", store});
  const Bytes other_key = sha256(std::string_view("the second node's key"));
  first.result("regtest_add_space_key", Json{{"space_id", kSpaceHex}, {"key", hex(kKey)}},
               "cookie");
  second.result("regtest_add_space_key", Json{{"space_id", kSpaceHex}, {"key", hex(other_key)}},
                "cookie");
  const Json text = {{"space_id", kSpaceHex}, {"content", "mine"}};
  // Opening under a node's own key proves which key sealed the text: had the second node's key
  // replaced the first's, the tag would not match and open would give nullopt.
  EXPECT_EQ(open(kKey, first.result("encrypt_private_content", text, "cookie")["content"]), "mine");
  EXPECT_EQ(open(other_key, second.result("encrypt_private_content", text, "cookie")["content"]),
            "mine");
  // Setting its key again replaces the node's own only.
  first.result("regtest_add_space_key", Json{{"space_id", kSpaceHex}, {"key", hex(kKey)}},
               "cookie");
  EXPECT_EQ(open(other_key, second.result("encrypt_private_content", text, "cookie")["content"]),
            "mine");
}

}  // namespace
}  // namespace devnode::testing
