/*
 * Reduces start-up links or an event payload to one serialised URL; the event path then puts it in
 * a mutex-guarded cell, which take() empties.
 */
#include "deep_link.h"

#include "url.h"
#include "webframe/json.h"

namespace lanternhub {

void PendingDeepLink::store(std::string link) {
  std::lock_guard lock(mutex_);
  link_ = std::move(link);
}

std::optional<std::string> PendingDeepLink::take() {
  std::lock_guard lock(mutex_);
  // Moving link_ out alone would leave the optional engaged with a moved-from string; the exchange
  // also resets it, so a second take() finds nothing.
  return std::exchange(link_, std::nullopt);
}

std::optional<std::string> first_start_link(const std::vector<std::string>& links) {
  if (links.empty()) return std::nullopt;
  return serialize_absolute_url(links.front());
}

std::optional<std::string> first_link_of_event(std::string_view payload) {
  const auto value = webframe::Json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  std::optional<std::string> first;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    auto url = serialize_absolute_url(item.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    // The loop runs on after the first URL, since a bad later item still voids the event.
    if (!first) first = std::move(url);
  }
  return first;
}

void on_deep_link_urls(PendingDeepLink& cell, std::string_view payload) {
  if (auto link = first_link_of_event(payload)) cell.store(std::move(*link));
}

}  // namespace lanternhub
