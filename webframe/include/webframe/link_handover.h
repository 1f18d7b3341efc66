// Links that reach a second start of a program go to its first process: a
// process started with links hands them to the one of the same user that
// listens on the channel, over an abstract Unix socket whose peer's user is
// checked on both ends, and ends; the listener announces them as later links.
// A start without links hands over an empty list, which asks the first
// process for its window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "webframe/result.h"

namespace webframe {

// The channel of one program and one configuration folder.
std::string link_channel(std::string_view program, const std::filesystem::path& folder);

// True when a process of this user listening on `channel` took the links.
bool hand_over_links(const std::string& channel, const std::vector<std::string>& links);

class LinkListener {
 public:
  // Fails when another process listens on the channel already.
  static Result<LinkListener> open(const std::string& channel);

  LinkListener(LinkListener&& other) noexcept;
  LinkListener& operator=(LinkListener&& other) noexcept;
  LinkListener(const LinkListener&) = delete;
  LinkListener& operator=(const LinkListener&) = delete;
  ~LinkListener();

  // The descriptor to watch for readiness.
  int fd() const { return fd_; }
  // Takes one waiting hand-over: its links, or nothing for a caller of
  // another user or one that sent no list of texts.
  std::optional<std::vector<std::string>> accept_one() const;

 private:
  explicit LinkListener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace webframe
