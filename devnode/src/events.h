// The event hub behind /ws: counts sockets per address, and hands each
// published event to every socket, which keeps its own subscription set.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"

namespace devnode {

inline constexpr std::array<std::string_view, 8> kEventTypes = {
    "content_new",       "content_engaged", "sync_status",   "peer_connected",
    "peer_disconnected", "block_created",   "space_updated", "mempool_changed"};

bool is_event_type(std::string_view type);

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from any thread; the sink filters by its subscriptions.
  virtual void offer(const std::string& type, std::shared_ptr<const std::string> frame) = 0;
};

class EventHub {
 public:
  EventHub(const Clock& clock, size_t per_address_limit)
      : clock_(clock), limit_(per_address_limit) {}

  // A connection slot for one address; released when the slot is destroyed.
  class Slot {
   public:
    Slot(EventHub* hub, std::string address) : hub_(hub), address_(std::move(address)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { hub_->release(address_); }

   private:
    EventHub* hub_;
    std::string address_;
  };
  // Null when the address already holds the limit of sockets.
  std::unique_ptr<Slot> acquire(const std::string& address);
  size_t limit() const { return limit_; }

  void attach(const std::shared_ptr<EventSink>& sink);

  // Sends {"jsonrpc":"2.0","method":"event","params":{"type","timestamp","data"}}
  // to every attached sink. `type` must be one of kEventTypes.
  void publish(std::string_view type, const nlohmann::ordered_json& data);

 private:
  void release(const std::string& address);

  const Clock& clock_;
  size_t limit_;
  std::mutex mutex_;
  std::map<std::string, size_t> per_address_;
  std::vector<std::weak_ptr<EventSink>> sinks_;
};

}  // namespace devnode
