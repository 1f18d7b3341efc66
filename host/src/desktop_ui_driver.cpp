/*
 * Drives a page by sending it JavaScript through an automation client, and captures windows by
 * running command-line tools. The polling page methods go through wait_for, which repeats run()
 * until the script returns true, so a check and the action it guards travel in one script.
 * Captures, pixel reads and identity creation go through output_of, whose errors are passed on or
 * answered with a fallback. capture_window repeats capture_once and examines the picture until one
 * qualifies. For nodes, node_access reads the port and credential from files, and node_call uses
 * them for one blocking HTTP request.
 */
#include "desktop_ui_driver.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iterator>
#include <sstream>
#include <thread>

#include "webframe/testing/files.h"
#include "webframe/text.h"

namespace lanternhub::testing {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using webframe::Json;
using webframe::make_error;
using webframe::Result;

namespace {

// In scope of every page call. Fields are found by placeholder first (each
// form's placeholders differ), then by their label's exact text.
constexpr const char* kHelpers = R"(
const norm = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();
const shown = (el) => !!el && el.getClientRects().length > 0 &&
    getComputedStyle(el).visibility !== 'hidden';
const all = (selector) => [...document.querySelectorAll(selector)].filter(shown);
const pageText = () => norm(document.body ? document.body.innerText : '');
const field = (name) => {
  const byPlaceholder = all('input, textarea').find((e) => e.placeholder === name);
  if (byPlaceholder) return byPlaceholder;
  for (const label of all('label')) {
    if (norm(label.textContent) !== name) continue;
    const c = label.control ||
        (label.htmlFor ? document.getElementById(label.htmlFor) : null) ||
        label.querySelector('input, select, textarea');
    if (c && shown(c)) return c;
  }
  return null;
};
const button = (label) => all('button').find((b) => norm(b.textContent) === label) || null;
// The prototype's setter, so that the framework's own value tracking sees
// a change, then the event that typing or choosing would fire.
const setValue = (el, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, value);
  el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', {bubbles: true}));
};
)";

// Takes over the descriptor and closes it. Reading ends at end of file or at a read error, and in
// both cases what has arrived so far is returned.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fd);
  return out;
}

// Strips the tail only: "abc \r\n" becomes "abc", while leading blanks stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// The helpers are put in front of the body as one script, so a body must not declare a top-level
// name that they already use, such as `field` or `all`.
Result<Json> DesktopPage::run(const std::string& body, std::chrono::milliseconds timeout) {
  return client_.eval(std::string(kHelpers) + body, window_, timeout);
}

std::string DesktopPage::text() {
  auto r = run("return pageText();", 10s);
  return r && r->is_string() ? r->get<std::string>() : std::string();
}

bool DesktopPage::wait_for(const std::string& body, std::chrono::milliseconds timeout) {
  return webframe::testing::eventually(
      [&] {
        auto r = run(body, 10s);
        // An error or any result other than true means another poll. Each attempt has its own 10 s
        // limit, separate from the overall timeout.
        return r && *r == true;
      },
      timeout);
}

bool DesktopPage::wait_text(const std::string& text, std::chrono::milliseconds timeout) {
  // Dumping the text as JSON gives a quoted and escaped JavaScript literal, so quotes or
  // backslashes in it cannot end the string early. The other methods embed their arguments the
  // same way.
  return wait_for("return pageText().includes(" + Json(text).dump() + ");", timeout);
}

// The value is read back after it is set, and a mismatch counts as not yet. A select without such
// an option, for instance, is tried again until the 30 s run out, and the call returns false.
bool DesktopPage::fill(const std::string& name, const std::string& value) {
  return wait_for("const e = field(" + Json(name).dump() +
                      "); if (!e || e.disabled) return false; e.focus(); setValue(e, " +
                      Json(value).dump() + "); return e.value === " + Json(value).dump() + ";",
                  30s);
}

// Null also comes back when the page call itself fails, so it does not prove that the field is
// missing.
Json DesktopPage::value_of(const std::string& name) {
  auto r = run("const e = field(" + Json(name).dump() + "); return e ? e.value : null;");
  return r ? *r : Json();
}

// Check and click run in one script, so the button cannot become disabled between them. Returning
// true right after the click ends the polling, which keeps a later poll from clicking again.
bool DesktopPage::click(const std::string& label, std::chrono::milliseconds timeout) {
  return wait_for("const b = button(" + Json(label).dump() +
                      "); if (!b || b.disabled) return false; b.click(); return true;",
                  timeout);
}

// The first animation frame callback runs before a paint and the nested one before the next, so by
// then the first frame has been produced.
void DesktopPage::settle() {
  (void)run(
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); "
      "return true;",
      10s);
}

bool DesktopPage::wait_main_view(size_t tiles, std::chrono::milliseconds timeout) {
  // The match is case-sensitive, so "Disconnected" does not pass for "Connected". The tile count
  // must be exact and takes in visible tiles only: with 5 expected, 4 or 6 keep it waiting.
  return wait_for(
      "const bar = all('.status-bar')[0]; return !!bar && "
      "norm(bar.innerText).includes('Connected') && all('.app-tile').length === " +
          std::to_string(tiles) + ";",
      timeout);
}

Result<std::string> output_of(const fs::path& program, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env) {
  webframe::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.extra_env = env;
  options.pipe_output = true;
  auto child = webframe::ChildProcess::spawn(options);
  if (!child) return make_error("cannot run " + program.string() + ": " + child.error());
  const int err_fd = child->take_stderr();
  // Both pipes are drained at once, so neither can fill up and stall the program.
  std::string err;
  std::thread errors([&] { err = read_all(err_fd); });
  std::string out = read_all(child->take_stdout());
  // The join must come before err is used below: until then the thread may still be appending to
  // it.
  errors.join();
  auto code = child->wait();
  if (!code) return make_error(code.error());
  // Standard error is reported only here; when the program succeeds it is dropped.
  if (*code != 0) {
    return make_error(program.filename().string() + " exited with " + std::to_string(*code) + ": " +
                      err);
  }
  return out;
}

namespace {

// Picks the window with the largest area. A failed search or unreadable geometry is no error:
// "root" stays the choice unless some window beats it.
Result<void> capture_once(int pid, const fs::path& file) {
  std::string best = "root";
  long best_area = 0;
  auto ids = output_of("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)});
  if (ids) {
    std::istringstream lines(*ids);
    for (std::string id; std::getline(lines, id);) {
      if (id.empty()) continue;
      auto geometry = output_of("xdotool", {"getwindowgeometry", "--shell", id});
      if (!geometry) continue;
      long width = 0, height = 0;
      std::istringstream fields(*geometry);
      for (std::string line; std::getline(fields, line);) {
        if (line.starts_with("WIDTH=")) width = std::stol(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stol(line.substr(7));
      }
      // A 900 x 640 window (576000) beats a 10 x 10 helper window (100). The strict comparison
      // keeps the first of equal windows and passes over those of zero area.
      if (width * height > best_area) {
        best_area = width * height;
        best = id;
      }
    }
  }
  std::error_code ec;
  // The error code is not looked at, since a missing folder shows up as a failure of the import
  // call below.
  fs::create_directories(file.parent_path(), ec);
  auto shot = output_of("import", {"-window", best, file.string()});
  if (!shot) return make_error(shot.error());
  return webframe::ok();
}

// The size and number of distinct colours of an image; zeros when it
// cannot be read.
struct ImageFacts {
  long width = 0, height = 0, colours = 0;
};
ImageFacts facts_of(const fs::path& file) {
  ImageFacts f;
  // Prints width, height and number of distinct colours, in the order they are read below.
  auto text = output_of("identify", {"-format", "%w %h %k", file.string()});
  if (text) std::istringstream(*text) >> f.width >> f.height >> f.colours;
  return f;
}

}  // namespace

Result<void> capture_window(int pid, const fs::path& file, const CaptureWait& wait) {
  // Any page that shows text and widgets has far more than this.
  constexpr long kPaintedColours = 16;
  // The window system may show a page's change some hundred milliseconds
  // late, so agreeing captures must lie at least this far apart.
  constexpr auto kStillFor = 400ms;
  // The deadline is tested after an attempt, so at least one capture is made even with a zero
  // timeout, and the last one may run past it.
  const auto end = std::chrono::steady_clock::now() + wait.timeout;
  std::string failure, previous;
  ImageFacts f;
  for (;;) {
    const auto taken = std::chrono::steady_clock::now();
    if (auto r = capture_once(pid, file); !r) {
      failure = r.error();
    } else {
      failure.clear();
      std::string now = webframe::testing::read_file(file);
      // Compares the files byte for byte. In the first round `previous` is still empty, so a still
      // capture needs at least two rounds.
      const bool same = now == previous;
      previous = std::move(now);
      // Counting the colours decodes the picture: only a capture that may
      // be taken is looked at.
      if (same || !wait.still) {
        f = facts_of(file);
        // The colour test comes first, so `accept` is not called for a blank or unreadable
        // picture, whose count is below the limit.
        if (f.colours >= kPaintedColours && (!wait.accept || wait.accept(file, f.width, f.height))) {
          return webframe::ok();
        }
      }
    }
    if (std::chrono::steady_clock::now() > end) break;
    // Counted from the start of the capture: if it took 150 ms, a still wait sleeps another 250
    // ms, and if it took longer than 400 ms there is no sleep.
    std::this_thread::sleep_until(taken + (wait.still ? kStillFor : 50ms));
  }
  // A successful capture clears `failure`, so this reports an error only if the last attempt
  // failed.
  if (!failure.empty()) return make_error(failure);
  f = facts_of(file);
  return make_error("the window did not settle: last capture " + std::to_string(f.width) + "x" +
                    std::to_string(f.height) + " with " + std::to_string(f.colours) + " colours");
}

Result<std::array<int, 3>> pixel_at(const fs::path& file, long x, long y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  // The channels are fractions from 0 to 1. Adding 0.5 before int() rounds to the nearest value:
  // 0.5 gives 127.5 + 0.5 = 128.
  auto text = output_of("convert", {file.string(), "-format",
                                    "%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at +
                                        ".g+0.5)] %[fx:int(255*" + at + ".b+0.5)]",
                                    "info:"});
  if (!text) return make_error(text.error());
  std::array<int, 3> rgb{-1, -1, -1};
  std::istringstream(*text) >> rgb[0] >> rgb[1] >> rgb[2];
  // When the output ends before a third number, blue keeps its initial -1.
  if (rgb[2] < 0) return make_error("cannot read a pixel: " + *text);
  return rgb;
}

Result<NodeAccess> node_access(const fs::path& network_dir) {
  const std::string addr = trimmed(webframe::testing::read_file(network_dir / ".rpc_addr"));
  const std::string cookie = trimmed(webframe::testing::read_file(network_dir / ".cookie"));
  const auto colon = addr.rfind(':');
  if (addr.empty() || cookie.empty() || colon == std::string::npos) {
    return make_error("no .rpc_addr or .cookie in " + network_dir.string());
  }
  NodeAccess access;
  access.port = static_cast<uint16_t>(std::stoi(addr.substr(colon + 1)));
  access.auth = "Basic " + webframe::base64_encode("__cookie__:" + cookie);
  return access;
}

Result<Json> node_call(const NodeAccess& node, const std::string& method, const Json& params) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), node.port}, ec);
  if (ec) return make_error("cannot connect to the node: " + ec.message());
  // A node that stops answering fails the call instead of hanging the test.
  timeval limit{60, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  webframe::OrderedJson body;
  body["jsonrpc"] = "2.0";
  body["id"] = 1;
  body["method"] = method;
  body["params"] = params;
  http::request<http::string_body> request{http::verb::post, "/", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(node.port));
  request.set(http::field::authorization, node.auth);
  request.set(http::field::content_type, "application/json");
  request.body() = body.dump();
  // Sets the Content-Length from the body, so it has to follow the body's assignment.
  request.prepare_payload();
  http::write(socket, request, ec);
  if (ec) return make_error("cannot send to the node: " + ec.message());
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, ec);
  if (ec) return make_error("no answer from the node: " + ec.message());

  const Json answer = Json::parse(response.body(), nullptr, /*allow_exceptions=*/false);
  // The HTTP status is not examined; the body alone decides. Text that does not parse is no object
  // and ends here too.
  if (!answer.is_object()) return make_error("not JSON: " + response.body());
  if (answer.contains("error")) {
    return make_error(answer["error"].value("message", answer["error"].dump()));
  }
  // An answer with neither member counts as success with a null result.
  return answer.value("result", Json());
}

Result<void> create_identity(const fs::path& qn, const std::string& flag, const fs::path& base,
                             const std::string& password) {
  std::vector<std::string> args;
  // The network flag goes ahead of the subcommand, as in "--testnet identity create --data-dir
  // <base>". An empty flag is left out, since it would otherwise be passed as an empty argument.
  if (!flag.empty()) args.push_back(flag);
  for (const char* a : {"identity", "create", "--data-dir"}) args.emplace_back(a);
  args.push_back(base.string());
  // The password travels in the environment, which keeps it out of the argument list.
  auto out = output_of(qn, args, {{"KORVALENT_PASSWORD", password}});
  if (!out) return make_error(out.error());
  return webframe::ok();
}

std::string invite_link(const std::string& offer_id, const std::string& sponsor,
                        const std::string& network) {
  webframe::OrderedJson payload;
  payload["v"] = 1;
  payload["offer_id"] = offer_id;
  payload["sponsor"] = sponsor;
  payload["net"] = network;
  std::string token = webframe::base64_encode(payload.dump());
  // Turns standard base64 into the URL alphabet and drops the padding: "+/8=" becomes "-_8".
  std::replace(token.begin(), token.end(), '+', '-');
  std::replace(token.begin(), token.end(), '/', '_');
  token.erase(std::remove(token.begin(), token.end(), '='), token.end());
  return "korvalent://invite/" + token;
}

}  // namespace lanternhub::testing
