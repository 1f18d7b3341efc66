/*
 * Counts socket slots against a limit and sends each event to the sinks still alive, with one
 * mutex guarding both the count and the list. Sinks are held weakly, so attaching one does not
 * keep it alive. The hub must outlive its slots, whose destructors call release().
 */
#include "events.h"

#include <algorithm>

#include "rpc/json_rpc.h"

namespace devnode {

bool is_event_type(std::string_view type) {
  return std::find(kEventTypes.begin(), kEventTypes.end(), type) != kEventTypes.end();
}

std::unique_ptr<EventHub::Slot> EventHub::acquire() {
  std::lock_guard lock(mutex_);
  if (held_ >= limit_) return nullptr;
  ++held_;
  return std::make_unique<Slot>(this);
}

void EventHub::release() {
  std::lock_guard lock(mutex_);
  if (held_ > 0) --held_;
}

void EventHub::attach(const std::shared_ptr<EventSink>& sink) {
  std::lock_guard lock(mutex_);
  // Expired entries are swept out on each attach, so the list does not keep growing as sinks come
  // and go.
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                              [](const std::weak_ptr<EventSink>& w) { return w.expired(); }),
               sinks_.end());
  sinks_.push_back(sink);
}

void EventHub::publish(std::string_view type, const nlohmann::ordered_json& data) {
  rpc::OrderedJson params;
  params["type"] = std::string(type);
  params["timestamp"] = clock_.now_ms();
  // Data that is not an object, such as null or an array, is sent as {}.
  params["data"] = data.is_object() ? data : rpc::OrderedJson::object();
  rpc::OrderedJson frame;
  frame["jsonrpc"] = "2.0";
  frame["method"] = "event";
  frame["params"] = std::move(params);
  auto text = std::make_shared<const std::string>(rpc::dump(frame));
  const std::string type_text(type);

  // Sinks are pinned under the mutex but called after it is released: one that calls back into the
  // hub or gives up its slot would otherwise deadlock.
  std::vector<std::shared_ptr<EventSink>> live;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : sinks_) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) s->offer(type_text, text);
}

}  // namespace devnode
