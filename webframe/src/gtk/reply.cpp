#include <utility>

#include "webframe/app.h"

namespace webframe {

Reply::Reply(Sink sink, std::string dropped_message)
    : sink_(std::move(sink)), dropped_message_(std::move(dropped_message)) {}

Reply::Reply(Reply&& other) noexcept
    : sink_(std::exchange(other.sink_, nullptr)),
      dropped_message_(std::move(other.dropped_message_)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (sink_) send(false, Json(dropped_message_));
    sink_ = std::exchange(other.sink_, nullptr);
    dropped_message_ = std::move(other.dropped_message_);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) send(false, Json(dropped_message_));
}

void Reply::resolve(Json value) {
  send(true, std::move(value));
}
void Reply::reject(Json value) {
  send(false, std::move(value));
}

void Reply::send(bool ok, Json value) {
  // A reply is used once; later answers are dropped.
  Sink sink = std::exchange(sink_, nullptr);
  if (sink) sink(ok, std::move(value));
}

}  // namespace webframe
