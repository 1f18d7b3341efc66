// The one deep link ("korvalent:" URLs) waiting for the desktop UI: stored at
// start-up or when a later link is announced, taken by take_pending_deeplink.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternhub {

class PendingDeepLink {
 public:
  // Replaces any link that is still waiting.
  void store(std::string link);
  // The waiting link, leaving none.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> link_;
};

using SharedPendingDeepLink = std::shared_ptr<PendingDeepLink>;

// The serialised first link of the links this process was started with, when
// it is a valid absolute URL.
std::optional<std::string> first_start_link(const std::vector<std::string>& links);

// A "deep-link://new-url" payload: the serialised first URL of a JSON array of
// absolute URLs. Nothing for an empty array, and nothing (the event is
// ignored whole) for anything that is not such an array.
std::optional<std::string> first_link_of_event(std::string_view payload);

// The listener for "deep-link://new-url": stores the event's first link.
void on_deep_link_urls(PendingDeepLink& cell, std::string_view payload);

}  // namespace lanternhub
