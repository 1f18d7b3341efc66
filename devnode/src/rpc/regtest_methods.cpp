// Test tooling on regtest only: lets a test drive the event socket.
#include "rpc/methods.h"
#include "rpc/params.h"

namespace devnode::rpc {
namespace {

Outcome regtest_emit_event(const CallContext& c, const Json& params) {
  std::string type;
  if (auto err = read_text(params, "type", &type)) return Outcome::fail(*err);
  // Only known event types go out. The refused name is passed through sanitize_for_message, with a
  // limit of 40, before it is echoed.
  if (!is_event_type(type)) {
    return Outcome::fail(kInvalidParams,
                         "Invalid params: unknown event type " + sanitize_for_message(type, 40));
  }
  // Without a data parameter the event carries an empty object, not null.
  OrderedJson data = OrderedJson::object();
  if (const auto it = params.find("data"); it != params.end()) {
    if (!it->is_object())
      return Outcome::fail(kInvalidParams, "Invalid params: data must be an object");
    // Json and OrderedJson are different types, so the value is converted by writing it out and
    // parsing it again.
    data = OrderedJson::parse(it->dump());
  }
  c.node.events.publish(type, data);
  OrderedJson r;
  r["published"] = true;
  return Outcome::ok(std::move(r));
}

}  // namespace

void register_regtest_methods(MethodTable& table) {
  add_method(table, "regtest_emit_event",
             {.access = Access::kNodeIdentity, .run = regtest_emit_event});
}

}  // namespace devnode::rpc
