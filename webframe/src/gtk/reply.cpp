/*
 * Carries one answer from a command back to its sink as JSON text. A non-null sink_ means the
 * answer is still owed; every path sends through it at most once, and a Reply destroyed while
 * still owing rejects with its dropped message.
 */
#include <utility>

#include "webframe/app.h"

namespace webframe {

namespace {
template <class J>
std::string to_text(const J& value) {
  // Invalid UTF-8 in a result must not throw out of a reply.
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}
}  // namespace

Reply::Reply(Sink sink, std::string dropped_message)
    : sink_(std::move(sink)), dropped_message_(std::move(dropped_message)) {}

// Swapping in null leaves the source owing nothing, so its destructor stays silent.
Reply::Reply(Reply&& other) noexcept
    : sink_(std::exchange(other.sink_, nullptr)),
      dropped_message_(std::move(other.dropped_message_)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    // The call this object held so far would otherwise lose its answer when the sink is
    // overwritten.
    if (sink_) send(false, to_text(Json(dropped_message_)));
    sink_ = std::exchange(other.sink_, nullptr);
    dropped_message_ = std::move(other.dropped_message_);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) send(false, to_text(Json(dropped_message_)));
}

void Reply::resolve(const Json& value) {
  send(true, to_text(value));
}
void Reply::resolve_ordered(const OrderedJson& value) {
  send(true, to_text(value));
}
void Reply::reject(const Json& value) {
  send(false, to_text(value));
}

void Reply::send(bool ok, std::string json_text) {
  // A reply is used once; later answers are dropped.
  Sink sink = std::exchange(sink_, nullptr);
  // sink_ is already null here, so an answer made from within the sink does nothing.
  if (sink) sink(ok, std::move(json_text));
}

}  // namespace webframe
