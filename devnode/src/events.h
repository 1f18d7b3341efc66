// The event hub behind /ws: counts the sockets held, and hands each
// published event to every socket, which keeps its own subscription set.
#pragma once

#include <array>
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

// Every local client connects from 127.0.0.1, so a count per address would
// let one local process shut all the others out. The hub caps the sockets
// held in all, well above what the suite's own apps need at once, and
// sockets that subscribe to nothing soon after connecting are closed (see
// the server), so idle ones cannot fill the cap for long.
class EventHub {
 public:
  EventHub(const Clock& clock, size_t socket_limit, int64_t quiet_seconds = 60)
      : clock_(clock), limit_(socket_limit), quiet_seconds_(quiet_seconds) {}

  // A socket slot; released when the slot is destroyed.
  class Slot {
   public:
    explicit Slot(EventHub* hub) : hub_(hub) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { hub_->release(); }

   private:
    EventHub* hub_;
  };
  // Null when the limit of sockets is held.
  std::unique_ptr<Slot> acquire();
  size_t limit() const { return limit_; }
  // How long a socket may stay open without a subscription.
  int64_t quiet_seconds() const { return quiet_seconds_; }

  void attach(const std::shared_ptr<EventSink>& sink);

  // Sends {"jsonrpc":"2.0","method":"event","params":{"type","timestamp","data"}}
  // to every attached sink. `type` must be one of kEventTypes.
  void publish(std::string_view type, const nlohmann::ordered_json& data);

 private:
  void release();

  const Clock& clock_;
  size_t limit_;
  int64_t quiet_seconds_;
  std::mutex mutex_;
  size_t held_ = 0;
  std::vector<std::weak_ptr<EventSink>> sinks_;
};

}  // namespace devnode
