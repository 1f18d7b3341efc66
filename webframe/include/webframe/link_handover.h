// Links that reach a second start of a program go to its first process: a
// process started with links hands them to the one of the same user that
// listens on the channel, a Unix socket in the user's own runtime folder
// (no one else can enter it, and the peer's user is checked on both ends
// all the same), and ends; the listener announces them as later links. A
// start without links hands over an empty list, which asks the first
// process for its window.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webframe/result.h"

namespace webframe {

// The channel of one program and one configuration folder.
std::string link_channel(std::string_view program, const std::filesystem::path& folder);

// Where the channels' sockets lie: $XDG_RUNTIME_DIR when it is this user's
// and closed to others, else "webframe-<uid>" in the temporary folder,
// made mode 0700. Fails when that folder is someone else's or open to
// others: the program then runs without a channel.
Result<std::filesystem::path> link_folder();

// True when a process of this user listening on `channel` took the links.
bool hand_over_links(const std::string& channel, const std::vector<std::string>& links);

// Listens on a channel from a thread of its own, so that a caller that
// connects and sends nothing, or trickles, holds up no one: each caller has
// `deadline` in all to hand over at most `max_bytes`, and at most
// `max_callers` are heard at once.
class LinkListener {
 public:
  struct Limits {
    std::chrono::milliseconds deadline{2000};
    size_t max_bytes = 256 * 1024;
    size_t max_callers = 16;
  };
  // Called on the listener's thread with each hand-over's links (an empty
  // list for a start without links).
  using OnLinks = std::function<void(std::vector<std::string> links)>;

  // Fails when another process listens on the channel already.
  static Result<std::unique_ptr<LinkListener>> open(const std::string& channel, OnLinks on_links,
                                                    Limits limits);
  static Result<std::unique_ptr<LinkListener>> open(const std::string& channel, OnLinks on_links) {
    return open(channel, std::move(on_links), Limits{});
  }

  LinkListener(const LinkListener&) = delete;
  LinkListener& operator=(const LinkListener&) = delete;
  // Stops listening; no call of `on_links` runs after it returns.
  ~LinkListener();

  struct Impl;

 private:
  explicit LinkListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace webframe
