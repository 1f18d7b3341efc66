// get_info, get_sync_status, get_peers: the connection probe and status.
#include "encoding.h"
#include "korvalent/sha256.h"
#include "ledger/chain.h"
#include "rpc/methods.h"

namespace devnode::rpc {
namespace {

// The prefix and the hex key are the whole input of the hash, so the id stays the same for as long
// as the node keeps its key.
std::string node_id(const PublicKey& key) {
  // A stable peer id of the node, distinct from its account key.
  std::string input = "qn-peer:" + to_hex(key);
  uint8_t digest[32];
  korvalent::sha256(reinterpret_cast<const uint8_t*>(input.data()), input.size(), digest);
  // Keeps the first 16 of the 32 digest bytes, which makes an id of 32 hex digits.
  return to_hex(std::span<const uint8_t>(digest, 16));
}

Outcome get_info(const CallContext& c, const Json&) {
  const auto& s = c.node.settings;
  OrderedJson r;
  r["version"] = std::string(kNodeVersion);
  r["network"] = std::string(network_name(s.network));
  r["uptime_seconds"] = (c.node.clock.now_ms() - s.started_at_ms) / 1000;
  r["peer_count"] = 0;
  r["block_height"] = c.node.store.read([](Db& db) { return ledger::chain_tip(db).height; });
  r["node_id"] = node_id(c.node.key.public_key());
  r["rpc_port"] = s.rpc_port;
  r["p2p_port"] = s.p2p_port;
  return Outcome::ok(std::move(r));
}

Outcome get_sync_status(const CallContext& c, const Json&) {
  OrderedJson r;
  // No peers to sync with: the local chain is all there is.
  r["state"] = "synced";
  r["chain_percent"] = 100;
  r["peer_count"] = 0;
  // Bytes to mebibytes as a fraction: 1572864 bytes are reported as 1.5.
  r["storage_mb"] = static_cast<double>(c.node.store.size_bytes()) / (1024.0 * 1024.0);
  r["storage_target_mb"] = 1024;
  const auto tip = c.node.store.read([](Db& db) { return ledger::chain_tip(db); });
  // The member stays in the reply as null when the tip carries no block time.
  r["last_block_time"] = tip.last_block_time ? OrderedJson(*tip.last_block_time) : OrderedJson();
  return Outcome::ok(std::move(r));
}

Outcome get_peers(const CallContext&, const Json&) {
  return Outcome::ok(OrderedJson::array());
}

}  // namespace

// The rows set only a body, so the MethodSpec defaults hold: public access, repeats allowed, not
// run on the work pool. A client can poll all three without credentials.
void register_node_methods(MethodTable& table) {
  add_method(table, "get_info", {.run = get_info});
  add_method(table, "get_sync_status", {.run = get_sync_status});
  add_method(table, "get_peers", {.run = get_peers});
}

}  // namespace devnode::rpc
