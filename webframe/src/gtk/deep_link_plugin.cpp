/*
 * Finds deep links among the program's arguments and makes this program the user's default handler
 * for a URL scheme. setup fills the lower-cased scheme list that current matches against, so it
 * has to run first. register_scheme checks its argument, then writes the desktop entry and the
 * mimeapps.list that names it. Links handed over while the program runs come in through a listener
 * and go out as an event.
 */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "desktop_entry.h"
#include "webframe/paths.h"
#include "webframe/plugins.h"

namespace webframe {

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool valid_scheme(std::string_view s) {
  // The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Result<std::filesystem::path> user_data_dir() {
  // An empty variable counts as unset, so the next choice is tried.
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d) return std::filesystem::path(d);
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".local" / "share";
  return make_error("the user's data folder cannot be determined");
}

}  // namespace

Result<void> DeepLinkPlugin::setup(AppHandle app, const Json& settings) {
  app_ = std::move(app);
  // Cleared before any early return, so a repeated setup without schemes leaves none behind.
  schemes_.clear();
  if (!settings.is_object() || !settings.contains("desktop")) return ok();
  const Json& desktop = settings.at("desktop");
  if (!desktop.is_object() || !desktop.contains("schemes")) return ok();
  const Json& schemes = desktop.at("schemes");
  if (!schemes.is_array()) return make_error("desktop.schemes must be an array of scheme names");
  for (const Json& s : schemes) {
    if (!s.is_string() || !valid_scheme(s.get_ref<const std::string&>())) {
      // Schemes before the invalid one stay in schemes_ when this fails.
      return make_error("desktop.schemes holds an invalid scheme name: " + s.dump());
    }
    schemes_.push_back(lower(s.get_ref<const std::string&>()));
  }
  return ok();
}

Result<std::vector<std::string>> DeepLinkPlugin::current() const {
  std::vector<std::string> links;
  const auto& args = process_args();
  // Argument 0 is the program itself.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const size_t colon = arg.find(':');
    if (colon == std::string::npos || !valid_scheme(std::string_view(arg).substr(0, colon)))
      continue;
    const std::string scheme = lower(std::string_view(arg).substr(0, colon));
    for (const auto& s : schemes_) {
      if (s == scheme) {
        // The link keeps its own spelling; only the scheme was lower-cased for the comparison.
        links.push_back(arg);
        break;
      }
    }
  }
  return links;
}

Result<void> DeepLinkPlugin::register_scheme(const std::string& scheme) const {
  // Checked before anything is written, since the scheme goes into lines of both files and a line
  // break in it would start a new key.
  if (!valid_scheme(scheme)) return make_error("invalid URL scheme name: " + scheme);
  auto exe = executable_path();
  if (!exe) return make_error("Failed to find this program: " + exe.error());
  auto data = user_data_dir();
  if (!data) return std::move(data).take_error();
  auto roaming = roaming_dir();
  if (!roaming) return std::move(roaming).take_error();

  const std::string desktop_file = desktop_id_ + ".desktop";
  std::string name = app_.valid() ? app_.context().product.name : std::string();
  if (name.empty()) name = desktop_id_;
  auto entry = gtk::scheme_desktop_entry(name, *exe, lower(scheme));
  if (!entry) return std::move(entry).take_error();
  // The entry is written first, so mimeapps.list never names a desktop file that failed to be
  // written.
  if (auto r = gtk::write_file_atomically(*data / "applications" / desktop_file, *entry); !r)
    return r;

  const auto list = *roaming / "mimeapps.list";
  // Stays empty when there is no list yet, which yields a new file with just the section and this
  // handler.
  std::string current;
  {
    std::ifstream in(list, std::ios::binary);
    if (in) {
      std::ostringstream buf;
      buf << in.rdbuf();
      current = buf.str();
    } else if (errno != ENOENT && std::filesystem::exists(list)) {
      return make_error("cannot read " + list.string() + ": " + std::strerror(errno));
    }
  }
  return gtk::write_file_atomically(
      list, gtk::mimeapps_with_default(current, lower(scheme), desktop_file));
}

void DeepLinkPlugin::announce(const std::vector<std::string>& urls) const {
  if (!app_.valid()) return;
  // The replace handler keeps a link with invalid UTF-8 from throwing during the dump.
  app_.emit(kNewUrlEvent, Json(urls).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The callback holds a bare this, so the plugin must stay alive and in place while the listener
// can call it. An earlier listener is kept if opening the new one fails.
Result<void> DeepLinkPlugin::listen_for_hand_overs(const std::string& channel) {
  // Heard on the listener's own thread, so that no caller can hold up the
  // window; the announcement reaches the listeners on the UI thread. An
  // empty list is a start without links: it asks for the program's window
  // all the same.
  auto listener =
      LinkListener::open(channel, [this](std::vector<std::string> links) { announce(links); });
  if (!listener) return std::move(listener).take_error();
  listener_ = std::move(*listener);
  return ok();
}

}  // namespace webframe
