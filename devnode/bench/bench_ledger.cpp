// Benchmarks of the node's actions and reads (not tests): submit_post
// verified end to end on a node pinned to two CPUs, against one libargon2
// hash measured alone; and list_space_posts and search latency over
// 100,000 posts seeded straight into the store.
#include "bench_ledger.h"

#include <argon2.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "encoding.h"
#include "korvalent/sha256.h"
#include "ledger/content.h"
#include "ledger/follows.h"
#include "ledger/private_spaces.h"
#include "ledger/spaces.h"
#include "network.h"
#include "qn_process.h"
#include "store.h"
#include "verify/action_pow.h"
#include "verify/signature.h"
#include "verify/space_ids.h"

namespace devnode::bench {
namespace {

using namespace std::chrono_literals;
using devnode::testing::QnProcess;
using devnode::testing::TempDir;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

const std::string kPassword = "benchmark password";

double ms_since(SteadyClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

struct Stats {
  double p50, p99, max;
};

// Nearest rank over a sorted copy: 100 samples give index 50 for p50 and 98 for p99, while 5
// samples give index 4 for p99, which is also the maximum. v must not be empty.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
  };
  return {at(0.5), at(0.99), v.back()};
}

// The figure the section's timings are set beside in scripts/bench's table,
// measured in the same run (none: the table shows "-").
struct Reference {
  std::string name;
  double value;
};
// Shared by the sections through bench_line. A section clears it before its baseline, so that no
// earlier section's reference is used, and sets it once the baseline has been printed. It is
// touched by the main thread alone.
std::optional<Reference> g_reference;

// A figure line for scripts/bench's table.
void bench_line(const std::string& what, double value, const char* unit) {
  // Some labels are indented for the console, as in "  latency per submit_post"; the table gets
  // them without the spaces. A label of spaces alone would make substr throw.
  const std::string trimmed = what.substr(what.find_first_not_of(' '));
  if (g_reference)
    std::printf("BENCH\tstand-in: %s\t%.3f\t%s\t%s\t%.3f\n", trimmed.c_str(), value, unit,
                g_reference->name.c_str(), g_reference->value);
  else
    std::printf("BENCH\tstand-in: %s\t%.3f\t%s\t-\t-\n", trimmed.c_str(), value, unit);
}

void print(const std::string& what, const Stats& s) {
  std::printf("  %-52s p50 %7.2f  p99 %7.2f  max %7.2f ms\n", what.c_str(), s.p50, s.p99, s.max);
  // The table receives the median; p99 and the maximum appear on the console line above.
  bench_line(what + ", p50", s.p50, "ms");
}

// One keep-alive connection to the node.
class Connection {
 public:
  // `authorization`: an Authorization header value sent with every call.
  explicit Connection(uint16_t port, std::string authorization = {})
      : stream_(io_), port_(port), authorization_(std::move(authorization)) {
    // Throws if the node does not accept the connection, so the port must be one returned by
    // PinnedNode::start.
    stream_.connect(net::ip::tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
  }
  // Sends one request and blocks until its answer is read, so a connection serves one thread at a
  // time. Times measured around a call include building the request and parsing the answer here.
  // Transport errors, a body that is not JSON and an answer without a result all come out as
  // exceptions.
  Json call(const std::string& method, const Json& params) {
    http::request<http::string_body> req{http::verb::post, "/", 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    req.set(http::field::content_type, "application/json");
    if (!authorization_.empty()) req.set(http::field::authorization, authorization_);
    req.keep_alive(true);
    req.body() = Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}}.dump();
    // Sets Content-Length from the body, so it must follow the assignment of the body; the node
    // needs the length to find the end of the request on a connection that stays open.
    req.prepare_payload();
    http::write(stream_, req);
    http::response<http::string_body> res;
    http::read(stream_, buffer_, res);
    // Stored before parsing, so it is also up to date for an answer that is then thrown as an
    // error.
    last_bytes_ = res.body().size();
    auto j = Json::parse(res.body());
    if (!j.contains("result")) throw std::runtime_error(method + ": " + res.body());
    return j["result"];
  }
  // The size of the last answer's body.
  size_t last_bytes() const { return last_bytes_; }

 private:
  // Must be declared before stream_, which is built from it: members are initialized in the order
  // of declaration and destroyed in reverse.
  net::io_context io_;
  beast::tcp_stream stream_;
  // Kept between calls because a read may take in more bytes than one answer needs, and the next
  // read has to find them.
  beast::flat_buffer buffer_;
  uint16_t port_;
  std::string authorization_;
  size_t last_bytes_ = 0;
};

// qn on a fresh regtest identity, pinned to CPUs 0 and 1: the child takes
// the mask it is spawned with.
class PinnedNode {
 public:
  // Creates the identity but does not start qn, so a caller can first fill the store under dir(),
  // as bench_reads does. extra is appended to the node's arguments at start.
  PinnedNode(const TempDir& tmp, std::vector<std::string> extra) {
    base_ = tmp.path() / "korvalent";
    if (devnode::testing::run_qn({"--regtest", "identity", "create", "--data-dir", base_.string()},
                                 kPassword, tmp.path() / "create") != 0) {
      throw std::runtime_error("identity create failed");
    }
    dir_ = data_dir_for_network(base_, Network::kRegtest);
    extra_ = std::move(extra);
    tmp_ = tmp.path();
  }
  const std::filesystem::path& dir() const { return dir_; }
  // Starts qn, waits for its .cookie as the sign that it is up, and returns the port for HTTP
  // calls, one above the port it was told to listen on.
  uint16_t start() {
    port_ = devnode::testing::free_port_pair();
    std::vector<std::string> args = {"--regtest",
                                     "node",
                                     "start",
                                     "--data-dir",
                                     base_.string(),
                                     "--listen",
                                     "0.0.0.0:" + std::to_string(port_)};
    args.insert(args.end(), extra_.begin(), extra_.end());
    {
      // The mask applies while the child is spawned and ends with this block, so the benchmark's
      // own client threads are not confined to the node's two CPUs.
      const PinToTwoCpus pin;
      proc_ = std::make_unique<QnProcess>(args, kPassword, tmp_ / "node");
    }
    if (!devnode::testing::wait_for_file(dir_ / ".cookie", 120s)) {
      throw std::runtime_error("qn did not start: " + proc_->err());
    }
    return static_cast<uint16_t>(port_ + 1);
  }
  // proc_ is null if start was never reached. Declare the node after its TempDir: locals are
  // destroyed in reverse order, so qn is then stopped before the directory object goes away.
  ~PinnedNode() {
    if (proc_) {
      proc_->signal(SIGTERM);
      proc_->wait_exit(20s);
    }
  }

 private:
  std::filesystem::path base_, dir_, tmp_;
  std::vector<std::string> extra_;
  uint16_t port_ = 0;
  std::unique_ptr<QnProcess> proc_;
};

std::array<uint8_t, 32> sha(std::string_view s) {
  std::array<uint8_t, 32> out{};
  korvalent::sha256(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out.data());
  return out;
}

// A proof at difficulty 0 (one hash) for the bench's own actions.
Json proof_fields(ActionType type, const std::array<uint8_t, 32>& content_hash, const KeyPair& key,
                  int64_t ts, uint64_t seed) {
  ActionPow pow;
  pow.action = type;
  pow.content_hash = content_hash;
  pow.author = key.public_key();
  pow.timestamp = static_cast<uint64_t>(ts);
  pow.difficulty = 0;
  // Spreads the seed over the first eight bytes, lowest byte first: 1000 is 0x3e8 and gives e8,
  // 03, then zeros. The space uses seed 1 and the posts 1000 + i, so their nonce spaces differ
  // although the nonce is the same.
  for (int i = 0; i < 8; ++i) pow.nonce_space[i] = static_cast<uint8_t>(seed >> (8 * i));
  const auto hash = compute_action_hash(pow).value();
  // These fields must repeat what was hashed above, or the node would compute another hash. The
  // caller must also sign with this same ts.
  return {{"pow_nonce", 0},
          {"pow_difficulty", 0},
          {"pow_nonce_space", to_hex(pow.nonce_space)},
          {"pow_hash", to_hex(hash)},
          {"timestamp", ts}};
}

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A word list with a few very common words and a long tail.
std::string word(size_t i) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo",
                                     "ze", "pa", "do", "fe", "gu", "hi", "jo", "be"};
  std::string w;
  // One is added because 0 would leave the loop without a turn and give an empty word. The number
  // is then written in base 16, lowest digit first, a syllable per digit: word(0) is "lo", and
  // word(15), from 16, is "kalo". Different indexes give different words.
  size_t x = i + 1;
  while (x > 0) {
    w += kSyllables[x % 16];
    x /= 16;
  }
  return w;
}

// Raises the vocabulary size to a uniform power between 0 and 1, which makes low indexes far more
// likely. With 20,000 words a draw of 0.5 gives 141 - 1 = 140, and index 0 comes up for about 7%
// of draws. The power is at least 1, so subtracting 1 cannot wrap; vocabulary must not be 0.
size_t zipf_index(std::mt19937_64& rng, size_t vocabulary) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  return std::min(vocabulary - 1,
                  static_cast<size_t>(std::pow(static_cast<double>(vocabulary), u(rng))) - 1);
}

// Each word takes one draw from rng, so the texts depend on the order of the calls as well as on
// the seed.
std::string words(std::mt19937_64& rng, size_t n, size_t vocabulary) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += word(zipf_index(rng, vocabulary));
  }
  return s;
}

}  // namespace

void bench_submit_post() {
  std::cout << "submit_post verified end to end (node pinned to CPUs 0 and 1):\n";
  // One libargon2 hash alone: the check each action costs at least once.
  {
    std::vector<uint8_t> input(90, 7), salt(8, 3), out(32);
    std::vector<double> t;
    for (int i = 0; i < 100; ++i) {
      // Changes the last input byte each round, so no two of the 100 hashes have the same input.
      input[89] = static_cast<uint8_t>(i);
      const auto t0 = SteadyClock::now();
      argon2id_hash_raw(1, 8192, 2, input.data(), input.size(), salt.data(), salt.size(),
                        out.data(), out.size());
      t.push_back(ms_since(t0));
    }
    const Stats s = stats(t);
    // Cleared so that the baseline's own line is printed without a reference; it becomes the
    // reference just below.
    g_reference.reset();
    print("one libargon2 hash alone (8 MiB, t 1, p 2)", s);
    // A median of 4 ms, for example, is printed as 250 hashes/s.
    std::printf("  -> %.0f hashes/s one after another\n", 1000.0 / s.p50);
    g_reference = Reference{"native libargon2 hash, same run", s.p50};
  }
  TempDir tmp;
  const KeyPair author = KeyPair::generate();
  // The key given as --genesis is the one that signs the space and the posts below.
  PinnedNode node(tmp, {"--genesis", to_hex(author.public_key())});
  const uint16_t port = node.start();
  Connection setup(port);
  // One timestamp for the space and the posts: the proof, the signature and the field sent must
  // agree on it.
  const int64_t ts = unix_now();
  const std::string name = "Bench Space";
  Json space = proof_fields(ActionType::kSpaceCreation, sha(name), author, ts, 1);
  space["name"] = name;
  space["creator_id"] = to_hex(author.public_key());
  // The signature covers the name and the time as text, so both must be exactly the values put in
  // the request.
  space["signature"] = to_hex(author.sign(as_bytes("space:" + name + ":" + std::to_string(ts))));
  const std::string space_id = setup.call("create_space", space)["space_id"];

  // The posts are mined beforehand, on the other CPUs.
  constexpr size_t kPosts = 400;
  // Sized in advance: each miner writes to elements of its own and the vector never grows, so no
  // lock is needed.
  std::vector<Json> posts(kPosts);
  {
    std::vector<std::thread> miners;
    std::atomic<size_t> next{0};
    for (int m = 0; m < 4; ++m) {
      miners.emplace_back([&] {
        // The atomic increment hands each index to exactly one thread; a thread stops when it
        // draws one past the end.
        for (size_t i = next++; i < kPosts; i = next++) {
          const std::string title = "Post " + std::to_string(i);
          const std::string body = "Body of post " + std::to_string(i);
          // The same title, blank line and body are hashed for the proof and signed below, and
          // they must match the title and body sent.
          const std::string content = title + "\n\n" + body;
          Json p = proof_fields(ActionType::kPost, sha(content), author, ts, 1000 + i);
          p["space_id"] = space_id;
          p["title"] = title;
          p["body"] = body;
          p["author_id"] = to_hex(author.public_key());
          p["media_refs"] = Json::array();
          p["signature"] = to_hex(author.sign(content_record(content, ts, false)));
          posts[i] = std::move(p);
        }
      });
    }
    for (auto& m : miners) m.join();
  }
  // One connection sends posts 0 to 99 and eight connections share 100 to 399. The ranges do not
  // overlap, so no post is submitted twice.
  for (const int connections : {1, 8}) {
    std::atomic<size_t> next{0};
    const size_t start = connections == 1 ? 0 : 100;
    const size_t end = connections == 1 ? 100 : kPosts;
    next = start;
    std::vector<double> latencies;
    std::mutex mu;
    // Started before the threads, so the posts/s figure includes creating them and connecting; the
    // latencies below do not.
    const auto t0 = SteadyClock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
      clients.emplace_back([&] {
        Connection conn(port);
        for (size_t i = next++; i < end; i = next++) {
          const auto r0 = SteadyClock::now();
          // A refused post throws out of the thread, which ends the program, so the printed
          // figures stand for accepted posts.
          conn.call("submit_post", posts[i]);
          // Read before taking the lock, so waiting for the other clients is not counted as
          // latency.
          const double ms = ms_since(r0);
          std::lock_guard lock(mu);
          latencies.push_back(ms);
        }
      });
    }
    for (auto& c : clients) c.join();
    const double seconds = ms_since(t0) / 1000.0;
    std::printf("  %zu posts over %d connection(s): %.1f s, %.0f posts/s\n", end - start,
                connections, seconds, static_cast<double>(end - start) / seconds);
    {
      // The reference is a time in ms and cannot stand beside posts/s, so it is taken out for this
      // line and put back for the latencies.
      const auto ref = std::exchange(g_reference, std::nullopt);
      bench_line("submit_post over " + std::to_string(connections) + " connection(s)",
                 static_cast<double>(end - start) / seconds, "posts/s");
      g_reference = ref;
    }
    print("  latency per submit_post", stats(latencies));
  }
}

// Seeds the store while the node is not running, starts it, then times the calls one after
// another. get_info on the same connection is timed first and becomes the reference for the
// sections after it.
void bench_reads() {
  constexpr size_t kPosts = 100000;
  constexpr size_t kReplies = 50000;
  constexpr size_t kVocabulary = 20000;
  std::cout << "reads over " << kPosts << " stored posts and a thread of " << kReplies
            << " replies (node pinned to CPUs 0 and 1):\n";
  ledger::ContentHash thread{};
  g_reference.reset();
  TempDir tmp;
  PinnedNode node(tmp, {});
  const SpaceId space = named_space_id("Big Space");
  {
    const auto t0 = SteadyClock::now();
    std::filesystem::create_directories(node.dir());
    auto store = Store::open(node.dir() / "qn.sqlite").value();
    // A fixed seed draws the same words and reply tree on each run with the same library, which
    // keeps runs comparable; the timestamps still follow the clock.
    std::mt19937_64 rng(42);
    // Posts are one second apart, so post i is dated base + i and the last falls just before now.
    const int64_t base = unix_now() - static_cast<int64_t>(kPosts);
    store->write(
        [&](Db& db) {
          ledger::SpaceRow s;
          s.id = space;
          s.name = "Big Space";
          s.created_at = base;
          ledger::insert_space(db, s);
          for (size_t i = 0; i < kPosts; ++i) {
            ledger::ContentRow row;
            const std::string title = words(rng, 6, kVocabulary);
            row.body = title + "\n\n" + words(rng, 40, kVocabulary);
            PublicKey author{};
            // The posts are spread over 50 authors whose keys differ in the first byte. They are
            // no real key pairs; none is needed, as the rows go into the store without signatures.
            author[0] = static_cast<uint8_t>(i % 50);
            row.id = ledger::post_content_id(space, author, sha(row.body),
                                             static_cast<uint64_t>(base) + i, 0);
            row.space_id = space;
            row.author = author;
            // A post that opens a thread carries its own id as thread id; the replies further down
            // carry that of the post.
            row.thread_id = row.id;
            row.title = title;
            // Content rows hold milliseconds, while the space row and the last argument of
            // insert_content are given seconds.
            row.created_at = (base + static_cast<int64_t>(i)) * 1000;
            row.last_engagement = row.created_at;
            ledger::insert_content(db, row, base + static_cast<int64_t>(i));
          }
          // The authors have names, as people on a network do.
          for (int a = 0; a < 50; ++a) {
            PublicKey author{};
            author[0] = static_cast<uint8_t>(a);
            db.query("INSERT INTO profiles (user, display_name, info_at) VALUES (?1, ?2, ?3);")
                .bind(1, author)
                .bind(2, "Author " + word(static_cast<size_t>(a)))
                .bind(3, base * 1000)
                .run();
          }
          // One thread of kReplies replies: most answer the post, the rest
          // an earlier reply, so that the thread has depth.
          ledger::ContentRow post;
          post.body = "A long thread\n\nEveryone answers here";
          post.id = ledger::post_content_id(space, PublicKey{}, sha(post.body),
                                            static_cast<uint64_t>(base), 1);
          post.space_id = space;
          post.thread_id = post.id;
          post.title = "A long thread";
          post.created_at = base * 1000;
          post.last_engagement = post.created_at;
          ledger::insert_content(db, post, base);
          thread = post.id;
          // The id and depth of each reply so far, from which a later reply picks its parent.
          std::vector<std::pair<ledger::ContentHash, int64_t>> replies;
          replies.reserve(kReplies);
          for (size_t i = 0; i < kReplies; ++i) {
            ledger::ContentRow row;
            row.kind = ledger::ContentKind::kReply;
            row.body = words(rng, 30, kVocabulary);
            PublicKey author{};
            author[0] = static_cast<uint8_t>(i % 50);
            // About three in ten replies answer an earlier one. The first has none to answer, and
            // the check for an empty list also keeps the modulo below from dividing by zero.
            const bool nested = !replies.empty() && rng() % 10 < 3;
            // The conditional yields a copy, kept alive by the reference, so parent does not point
            // into the list that grows below. The post itself counts as depth 0, which puts direct
            // replies at depth 1.
            const auto& parent = nested ? replies[rng() % replies.size()]
                                        : std::pair<ledger::ContentHash, int64_t>{post.id, 0};
            row.id = ledger::reply_content_id(parent.first, author, sha(row.body),
                                              static_cast<uint64_t>(base) + i, 0);
            row.space_id = space;
            row.author = author;
            row.parent_id = parent.first;
            row.thread_id = post.id;
            row.depth = parent.second + 1;
            // The extra millisecond dates even the first reply after the post, which is at base
            // exactly.
            row.created_at = (base + static_cast<int64_t>(i)) * 1000 + 1;
            row.last_engagement = row.created_at;
            ledger::insert_content(db, row, base + static_cast<int64_t>(i));
            replies.emplace_back(row.id, row.depth);
          }
          return true;
        },
        [](bool) { return true; });
    std::printf("  seeded in %.1f s\n", ms_since(t0) / 1000.0);
  }
  // Must follow the block above, whose end releases the store, and come before the cookie is read,
  // which is there once the node has started.
  const uint16_t port = node.start();
  std::string cookie = devnode::testing::read_file(node.dir() / ".cookie");
  cookie.erase(cookie.find_last_not_of(" \n\r\t") + 1);
  // The cookie: search_suggest answers credentialed callers only.
  Connection conn(port, devnode::testing::cookie_header(cookie));
  const std::string sp = encode_space_id(space);
  // Untimed calls, so that the first, slower ones stay out of the figures.
  for (int i = 0; i < 20; ++i) conn.call("list_space_posts", Json{{"space_id", sp}, {"limit", 20}});
  {
    // The baseline of a round trip on this connection.
    for (int i = 0; i < 20; ++i) conn.call("get_info", Json::object());
    std::vector<double> t;
    for (int i = 0; i < 500; ++i) {
      const auto t0 = SteadyClock::now();
      conn.call("get_info", Json::object());
      t.push_back(ms_since(t0));
    }
    g_reference.reset();
    print("get_info on the same connection", stats(t));
    g_reference = Reference{"stand-in get_info, same run", stats(t).p50};
  }

  std::vector<double> first, deep;
  for (int i = 0; i < 500; ++i) {
    auto t0 = SteadyClock::now();
    // Cycles through ten pages, offsets 0 to 180; the deep reads below step from 1,000 to 50,500,
    // so both kinds repeat their pages during the 500 rounds.
    conn.call("list_space_posts", Json{{"space_id", sp}, {"limit", 20}, {"offset", (i % 10) * 20}});
    first.push_back(ms_since(t0));
    t0 = SteadyClock::now();
    conn.call("list_space_posts",
              Json{{"space_id", sp}, {"limit", 50}, {"offset", 1000 + (i % 100) * 500}});
    deep.push_back(ms_since(t0));
  }
  print("list_space_posts, limit 20, first pages", stats(first));
  print("list_space_posts, limit 50, offsets 1,000-50,500", stats(deep));

  // A thread of kReplies replies, a page at a time and whole.
  const std::string thread_id = "sha256:" + to_hex(thread);
  struct R {
    const char* what;
    Json params;
    // When set, round i reads at offset i * 1000, so 50 rounds end at 49,000, still inside the
    // 50,000 replies. Otherwise each round sends the same request.
    bool paged;
    int rounds = 20;
  };
  const std::vector<R> reply_reads = {
      {"get_replies, limit 50, offsets 0-49,000", Json{{"limit", 50}}, true, 50},
      {"get_replies, limit 50, newest first", Json{{"limit", 50}, {"order", "newest"}}, false},
      {"get_replies, direct replies, limit 500 (the wiki's)",
       Json{{"limit", 500}, {"depth_limit", 0}}, false},
      {"get_replies, no limit", Json::object(), false, 5},
  };
  // Before the searches: a node of before could still be busy with the
  // deep pages of searches its callers gave up on.
  Connection replies_conn(port);
  for (const auto& r : reply_reads) {
    Json p = r.params;
    p["content_id"] = thread_id;
    std::vector<double> t;
    size_t bytes = 0;
    int64_t count = 0;
    for (int i = 0; i < r.rounds; ++i) {
      if (r.paged) p["offset"] = i * 1000;
      const auto t0 = SteadyClock::now();
      const Json answer = replies_conn.call("get_replies", p);
      t.push_back(ms_since(t0));
      // Size and count are overwritten each round, so the label shows those of the last answer.
      bytes = replies_conn.last_bytes();
      count = static_cast<int64_t>(answer["replies"].size());
    }
    print(std::string(r.what) + " (" + std::to_string(count) + " replies, " +
              std::to_string(bytes / 1024) + " KiB)",
          stats(t));
  }

  struct Q {
    const char* what;
    std::string query;
    Json extra;
  };
  const std::vector<Q> queries = {
      {"most common word", word(0), Json::object()},
      {"a word in about 1% of posts", word(60), Json::object()},
      {"a rare word", word(15000), Json::object()},
      {"two common words", word(0) + " " + word(1), Json::object()},
      {"a quoted phrase", "\"" + word(0) + " " + word(1) + "\"", Json::object()},
      {"common word, sorted recent", word(0), Json{{"sort_by", "recent"}}},
      {"common word, threads in the space", word(0), Json{{"types", {"thread"}}, {"space_id", sp}}},
  };
  std::vector<double> all;
  for (const auto& q : queries) {
    Json p = q.extra;
    p["query"] = q.query;
    p["limit"] = 20;
    // An untimed first call that gets the number of matches for the label; it also means the timed
    // calls do not include the first run of the query.
    const int64_t total = conn.call("search", p)["total"];
    std::vector<double> t;
    for (int i = 0; i < 100; ++i) {
      p["offset"] = (i % 5) * 20;
      const auto t0 = SteadyClock::now();
      conn.call("search", p);
      t.push_back(ms_since(t0));
    }
    // Pools the samples, 100 from each query, so the summary line weighs the queries equally.
    all.insert(all.end(), t.begin(), t.end());
    print("search: " + std::string(q.what) + " (" + std::to_string(total) + " matches)", stats(t));
  }
  print("search: all of the above", stats(all));

  // Queries without words, by a caller without credentials: the filters
  // alone, and offsets far past every match.
  Connection anonymous(port);
  const std::vector<Q> wordless = {
      {"no words, no filters", "", Json::object()},
      {"no words, threads and replies", "", Json{{"types", {"thread", "reply"}}}},
      {"no words, threads in the space", "", Json{{"types", {"thread"}}, {"space_id", sp}}},
      {"no words, one author's items", "", Json{{"author", "Author " + word(3)}}},
  };
  for (const auto& q : wordless) {
    // Each query is tried on its first page and at 2^30, or 1,073,741,824, far beyond the number
    // of stored items.
    for (const int64_t offset : {int64_t{0}, int64_t{1} << 30}) {
      Json p = q.extra;
      p["query"] = q.query;
      p["limit"] = 20;
      p["offset"] = offset;
      std::string outcome;
      std::vector<double> t;
      for (int i = 0; i < 5; ++i) {
        const auto t0 = SteadyClock::now();
        // A refusal is an accepted outcome here: it is timed like an answer and named in the
        // label. Any exception from the call counts as one, and the label shows the outcome of the
        // last round.
        try {
          outcome =
              std::to_string(anonymous.call("search", p)["total"].get<int64_t>()) + " matches";
        } catch (const std::exception&) {
          outcome = "refused";
        }
        t.push_back(ms_since(t0));
      }
      print("search: " + std::string(q.what) + ", offset " +
                (offset ? std::string("2^30") : std::string("0")) + " (" + outcome + ")",
            stats(t));
    }
  }
  {
    Json p{{"query", word(0)}, {"limit", 20}, {"offset", int64_t{1} << 30}};
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
      // A connection of its own: a node may close one after a refusal.
      Connection once(port);
      // Started after connecting, so the new connection is not part of the time; an answer and a
      // refusal are both recorded.
      const auto t0 = SteadyClock::now();
      try {
        once.call("search", p);
      } catch (const std::exception&) {
      }
      t.push_back(ms_since(t0));
    }
    print("search: most common word, offset 2^30", stats(t));
  }

  std::vector<double> suggest;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = SteadyClock::now();
    // Prefixes come from the 50 most common words. substr stops at the end of a shorter word, so
    // word(0) gives "lo" and word(15) gives "kal".
    conn.call("search_suggest", Json{{"prefix", word(i % 50).substr(0, 3)}, {"limit", 8}});
    suggest.push_back(ms_since(t0));
  }
  print("search_suggest, 3-letter prefixes", stats(suggest));
}

// Reads of private spaces with 1,000 members and 10,000 posts and of 500
// follows, beside get_info.
void bench_private_reads() {
  using Clock = std::chrono::steady_clock;
  std::cout << "private spaces and follows (node pinned to CPUs 0 and 1, one connection):\n";
  g_reference.reset();
  TempDir tmp;
  PinnedNode node(tmp, {});
  // Unlike in bench_reads the node is started first, because the rows below need its public key,
  // which it is asked for over the connection.
  const uint16_t port = node.start();
  std::string cookie = devnode::testing::read_file(node.dir() / ".cookie");
  cookie.erase(cookie.find_last_not_of(" \n\r\t") + 1);
  Connection conn(port, devnode::testing::cookie_header(cookie));
  const std::string me_hex = conn.call("get_identity_info", nlohmann::json::object())["public_key"];
  PublicKey me{};
  const auto me_bytes = from_hex(me_hex).value();
  std::copy(me_bytes.begin(), me_bytes.end(), me.begin());
  SpaceId space{};
  space[0] = 4;
  space[15] = 1;
  {
    // A second writer on the node's own store, as two nodes share one.
    auto store = Store::open(node.dir() / "qn.sqlite").value();
    // The 10,000 posts are one second apart from here, so the newest is still about 10,000 seconds
    // old.
    const int64_t base = std::time(nullptr) - 20000;
    store->write(
        [&](Db& db) {
          ledger::PrivateSpace s;
          s.id = space;
          s.creator = me;
          s.encrypted_name = std::string(80, 'a');
          s.created_at = base;
          ledger::create_private_space(db, s, std::string(144, 'b'));
          // Adds 999 members beside the creator. The index is split over two key bytes, high byte
          // first, so 258 gives 1 and 2, and the keys all differ.
          for (int i = 1; i < 1000; ++i) {
            PublicKey m{};
            m[0] = static_cast<uint8_t>(i >> 8);
            m[1] = static_cast<uint8_t>(i);
            ledger::add_member(db, space, {m, "member", base + i, me},
                               ledger::KeyBox{0, std::string(144, 'c'), me});
          }
          for (int i = 0; i < 10000; ++i) {
            ledger::ContentRow row;
            // An empty title, the blank line and a marker with the index; the index gives each
            // body, and so each content id, a different hash.
            row.body = "\n\n[PRIVATE:v1:" + std::to_string(i) + "]";
            uint8_t digest[32];
            korvalent::sha256(reinterpret_cast<const uint8_t*>(row.body.data()), row.body.size(),
                              digest);
            std::array<uint8_t, 32> h{};
            std::copy(digest, digest + 32, h.begin());
            row.id = ledger::post_content_id(space, me, h, static_cast<uint64_t>(base + i), 1);
            row.space_id = space;
            row.author = me;
            row.thread_id = row.id;
            row.title = "";
            row.created_at = (base + i) * 1000;
            row.last_engagement = row.created_at;
            ledger::insert_content(db, row, base + i);
          }
          for (int i = 0; i < 500; ++i) {
            ledger::SpaceRow s;
            s.name = "Followed " + std::to_string(i);
            // The id is derived from the name, so the number in the name is what keeps the 500
            // spaces apart.
            s.id = named_space_id(*s.name);
            s.created_at = base;
            ledger::insert_space(db, s);
            ledger::follow_space(db, me, s.id, base + i);
          }
          return true;
        },
        [](bool) { return true; });
  }
  const std::string sp = encode_space_id(space);
  struct Case {
    const char* what;
    const char* method;
    nlohmann::json params;
  };
  // get_info has to stay first: its median becomes the reference that the other cases are printed
  // beside.
  const Case cases[] = {
      {"get_info", "get_info", nlohmann::json::object()},
      {"get_my_private_spaces (1,000 members)", "get_my_private_spaces", {{"user", me_hex}}},
      {"list_space_content, private, 10,000 posts, limit 50",
       "list_space_content",
       {{"space_id", sp}, {"limit", 50}}},
      {"list_followed_spaces (500 follows)", "list_followed_spaces", {{"user", me_hex}}},
  };
  for (const auto& c : cases) {
    // Untimed rounds for each method, before the clock for the whole run is started.
    for (int i = 0; i < 20; ++i) conn.call(c.method, c.params);
    std::vector<double> t;
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      const auto t0 = Clock::now();
      conn.call(c.method, c.params);
      t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    // Sorted for the picks below: of 1,000 samples, t[500] is taken as p50 and t[990] as p99.
    // Changing the number of rounds means changing both indexes and the 1000 in the request rate.
    std::sort(t.begin(), t.end());
    std::printf("  %-55s %7.0f req/s  p50 %.3f ms  p99 %.3f ms\n", c.what, 1000 / secs, t[500],
                t[990]);
    bench_line(std::string(c.what) + ", p50", t[500], "ms");
    // The first case is get_info: the others are set beside it.
    if (&c == &cases[0]) g_reference = Reference{"stand-in get_info, same run", t[500]};
  }
}

}  // namespace devnode::bench
