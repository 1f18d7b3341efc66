/*
 * Decides whether a URL may be opened outside the program and hands it to a launcher. The setup
 * step turns the "open" setting into a regular expression, and each later call tests its URL
 * against that before launching. The launcher is the one given to the constructor or, if that is
 * empty, the desktop's default handler through GIO.
 */
#include <gio/gio.h>

#include "gobject_ptr.h"
#include "webframe/plugins.h"

namespace webframe {

namespace {

Result<void> launch_with_system_handler(const std::string& url) {
  GError* raw_error = nullptr;
  // The handler is started on its own; nothing waits for it.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    gtk::GErrorPtr error(raw_error);
    return make_error("Failed to open " + url + ": " + (error ? error->message : "no handler"));
  }
  return ok();
}

}  // namespace

ShellPlugin::ShellPlugin(Launcher launcher)
    : launcher_(launcher ? std::move(launcher) : Launcher(launch_with_system_handler)) {}

Result<void> ShellPlugin::setup(AppHandle, const Json& settings) {
  // Cleared first, so a repeated setup that returns early or fails leaves opening off.
  enabled_ = false;
  if (!settings.is_object() || !settings.contains("open")) return ok();
  const Json& open = settings.at("open");
  std::string pattern;
  if (open.is_boolean()) {
    if (!open.get<bool>()) return ok();
    pattern = kDefaultOpenPattern;
  } else if (open.is_string()) {
    pattern = open.get<std::string>();
  } else {
    return ok();
  }
  try {
    pattern_ = std::regex(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    return make_error("the open pattern " + pattern +
                      " is not a valid regular expression: " + e.what());
  }
  enabled_ = true;
  return ok();
}

Result<void> ShellPlugin::open(const std::string& url) const {
  if (!enabled_) return make_error("Opening URLs is not enabled");
  // A match anywhere in the URL is enough; a pattern meant for the whole URL needs its own ^ and
  // $.
  if (!std::regex_search(url, pattern_)) {
    return make_error("Refused to open \"" + url + "\": it does not match the allowed pattern");
  }
  return launcher_(url);
}

}  // namespace webframe
