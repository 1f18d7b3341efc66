/*
 * Polls the content table on a timer and publishes a content_new event for rows that this process
 * has not announced itself. start() sets both sequence marks to the newest row, so older content
 * is not announced, then attaches to the hub and arms the timer. From then on offer() collects the
 * ids announced through the hub, and poll() takes them out again as it passes their rows. The
 * mutex guards only that set of ids.
 */
#include "store_watch.h"

#include <chrono>

#include "encoding.h"
#include "rpc/json_rpc.h"
#include "verify/address.h"

namespace devnode {
namespace {

// A row is first seen as the newest on one tick and published on the next, so it waits roughly 300
// to 600 ms.
constexpr auto kInterval = std::chrono::milliseconds(300);

std::string content_id_text(std::span<const uint8_t> id) {
  return "sha256:" + to_hex(id);
}

}  // namespace

StoreWatch::StoreWatch(boost::asio::io_context& io, Store& store, EventHub& events)
    : timer_(io), store_(store), events_(events) {}

void StoreWatch::start() {
  last_seq_ = store_.read([](Db& db) {
    auto q = db.query("SELECT coalesce(max(seq), 0) FROM content;");
    q.step();
    return q.i64(0);
  });
  horizon_ = last_seq_;
  // shared_from_this() throws unless a shared_ptr already owns the watch, so it cannot be started
  // from a stack object or its own constructor.
  events_.attach(shared_from_this());
  schedule();
}

void StoreWatch::stop() {
  stopped_ = true;
  timer_.cancel();
}

void StoreWatch::offer(const std::string& type, std::shared_ptr<const std::string> frame) {
  if (type != "content_new") return;
  // With exceptions turned off, a malformed frame gives a discarded value, which is then ignored.
  const auto j = rpc::Json::parse(*frame, nullptr, false);
  if (j.is_discarded()) return;
  const auto id = j["params"]["data"].value("content_id", std::string());
  std::lock_guard lock(mutex_);
  announced_.insert(id);
}

void StoreWatch::schedule() {
  if (stopped_) return;
  timer_.expires_after(kInterval);
  // The handler holds a shared pointer, so the watch outlives a pending wait. The stopped_ check
  // covers a handler that was already queued when cancel() ran.
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec || self->stopped_) return;
    self->poll();
    self->schedule();
  });
}

void StoreWatch::poll() {
  struct Row {
    int64_t seq;
    rpc::OrderedJson data;
  };
  // Rows are taken up to the previous tick's newest only, so this
  // process's own announcement, made right after its commit, comes first.
  const int64_t upto = horizon_;
  std::vector<Row> rows;
  store_.read([&](Db& db) {
    auto top = db.query("SELECT coalesce(max(seq), 0) FROM content;");
    top.step();
    // With last_seq_ 10, horizon_ 12 and a newest row of 15, this tick handles 11 and 12 and
    // leaves 13 to 15 for the next.
    horizon_ = top.i64(0);
    auto q = db.query(
        "SELECT seq, id, kind, space_id, author, thread_id, parent_id FROM content "
        "WHERE seq > ?1 AND seq <= ?2 AND availability != 2 "
        "AND substr(space_id, 1, 1) NOT IN (x'03', x'04') ORDER BY seq;");
    q.bind(1, last_seq_).bind(2, upto);
    while (q.step()) {
      rpc::OrderedJson d;
      d["content_id"] = content_id_text(q.fixed<32>(1));
      d["content_type"] = q.i64(2) == 1 ? "Post" : "Reply";
      const SpaceId space = q.fixed<16>(3);
      d["space_id"] = encode_space_id(space);
      d["space_id_hex"] = to_hex(space);
      d["author_id"] = to_hex(q.fixed<32>(4));
      d["thread_id"] = content_id_text(q.fixed<32>(5));
      d["parent_id"] =
          q.is_null(6) ? rpc::OrderedJson() : rpc::OrderedJson(content_id_text(q.fixed<32>(6)));
      rows.push_back({q.i64(0), std::move(d)});
    }
    return 0;
  });
  // The mark moves by range and not by rows found, so rows the query filtered out are passed as
  // well.
  if (upto > last_seq_) last_seq_ = upto;
  for (auto& r : rows) {
    const std::string id = r.data["content_id"];
    {
      // The lock ends before publish(), since offer() takes the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      if (announced_.erase(id) > 0) continue;
    }
    events_.publish("content_new", r.data);
  }
  // What this process announced and has now been passed needs no memory.
  std::lock_guard lock(mutex_);
  if (announced_.size() > 10000) announced_.clear();
}

}  // namespace devnode
