// Two nodes may share one store (two people on one machine, in the
// clients' tests). The watch polls the store for items another process
// wrote and announces them on this node's event socket as if accepted
// here, within about a second.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "events.h"
#include "store.h"

namespace devnode {

class StoreWatch : public EventSink, public std::enable_shared_from_this<StoreWatch> {
 public:
  StoreWatch(boost::asio::io_context& io, Store& store, EventHub& events);
  // Attaches to the hub (to learn what this process announced) and polls.
  void start();
  void stop();
  void offer(const std::string& type, std::shared_ptr<const std::string> frame) override;

 private:
  void schedule();
  void poll();

  boost::asio::steady_timer timer_;
  Store& store_;
  EventHub& events_;
  int64_t last_seq_ = 0;
  int64_t horizon_ = 0;  // rows up to here were committed a tick ago
  std::mutex mutex_;
  std::set<std::string> announced_;  // content ids this process announced
  bool stopped_ = false;
};

}  // namespace devnode
