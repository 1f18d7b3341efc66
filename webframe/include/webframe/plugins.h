// The two plug-ins the programs use: opening URLs with the system's handler,
// and deep links of a URL scheme.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "webframe/app.h"
#include "webframe/link_handover.h"

namespace webframe {

// Settings: {"open": true} turns open() on with the default pattern;
// {"open": "<regex>"} uses that pattern instead. Anything else leaves it off.
class ShellPlugin : public Plugin {
 public:
  static constexpr const char* kDefaultOpenPattern =
      R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  // `launcher` opens a URL that passed validation; the default hands it to
  // the system's default handler (g_app_info_launch_default_for_uri).
  using Launcher = std::function<Result<void>(const std::string& url)>;
  explicit ShellPlugin(Launcher launcher = {});

  std::string name() const override { return "shell"; }
  Result<void> setup(AppHandle app, const Json& settings) override;

  // Refuses URLs that do not match the pattern, or when open is off.
  Result<void> open(const std::string& url) const;

 private:
  Launcher launcher_;
  bool enabled_ = false;
  std::regex pattern_;
};

// Settings: {"desktop": {"schemes": ["korvalent", ...]}}.
class DeepLinkPlugin : public Plugin {
 public:
  static constexpr const char* kNewUrlEvent = "deep-link://new-url";

  std::string name() const override { return "deep-link"; }
  Result<void> setup(AppHandle app, const Json& settings) override;

  // The links of a configured scheme this process was started with.
  Result<std::vector<std::string>> current() const;
  // Registers `scheme` for the current user: an XDG desktop entry
  // "<id>.desktop" in $XDG_DATA_HOME/applications with
  // MimeType=x-scheme-handler/<scheme>; and Exec="<this program>" %u, made
  // the default in <roaming>/mimeapps.list.
  Result<void> register_scheme(const std::string& scheme) const;
  // Announces links that reach the running process later.
  void announce(const std::vector<std::string>& urls) const;
  // Makes this process the one that later starts on `channel` hand their
  // links to (see link_handover.h); each hand-over is announced, an empty
  // one (a start without links) as an empty list. Fails when
  // another process listens already. After setup.
  Result<void> listen_for_hand_overs(const std::string& channel);

  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  AppHandle app_;
  std::vector<std::string> schemes_;
  std::string desktop_id_ = "korvalent-lanternhub";
  // Last: it ends first, and with it every announcement.
  std::unique_ptr<LinkListener> listener_;
};

}  // namespace webframe
