/*
 * Drives a running program over a Unix socket, one line of JSON for each request and each reply.
 * The client's named operations build a request, send it through the shared request method and
 * unwrap the answer with ok_value. AutomatedProgram makes a temporary folder, starts the program
 * with its socket there, and tries to connect until that works, the program ends or time runs out.
 * Its destructor undoes this in reverse, ending the program before it removes the folder.
 */
#include "webframe/testing/automation.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace webframe::testing {

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// Turns a reply into its "value" or an error. A transport error passes through unchanged, and a
// missing or false "ok" becomes an error with the reply's own text, or the whole reply if that
// text is not a string.
Result<Json> ok_value(Result<Json> reply) {
  if (!reply) return reply;
  if (!reply->is_object() || !reply->value("ok", false)) {
    return make_error(reply->is_object() && reply->contains("error") &&
                              (*reply)["error"].is_string()
                          ? (*reply)["error"].get<std::string>()
                          : "unexpected reply " + reply->dump());
  }
  // A successful reply without a value gives JSON null, not an error.
  return reply->contains("value") ? (*reply)["value"] : Json();
}

}  // namespace

Result<AutomationClient> AutomationClient::connect(const std::filesystem::path& socket_path,
                                                   std::chrono::milliseconds timeout) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // One byte is kept for the ending NUL: with the 108 bytes Linux has here, 107 characters fit and
  // 108 are refused.
  if (path.size() >= sizeof(addr.sun_path)) return make_error("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Each attempt takes a new socket, since the state of one whose connect failed is not
    // specified.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return make_error("socket: " + errno_text());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
      return AutomationClient(fd);
    // Taken before close, which may change errno.
    const std::string why = errno_text();
    ::close(fd);
    // Tested after an attempt, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() > end)
      return make_error("cannot connect to " + path + ": " + why);
    std::this_thread::sleep_for(20ms);
  }
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
AutomationClient::AutomationClient(AutomationClient&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), buffer_(std::move(o.buffer_)) {}

AutomationClient& AutomationClient::operator=(AutomationClient&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    buffer_ = std::move(o.buffer_);
  }
  return *this;
}

AutomationClient::~AutomationClient() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Json> AutomationClient::request(const Json& req, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return make_error("not connected");
  // JSON text escapes newlines inside strings, so the added one is the only one and marks the end
  // of the request.
  const std::string line = req.dump() + "\n";
  size_t sent = 0;
  while (sent < line.size()) {
    // send may take only part of the line, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error here instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("send: " + errno_text());
    }
    sent += static_cast<size_t>(n);
  }
  // The time limit covers the wait for the reply, not the sending before it.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Bytes after the newline stay in the buffer for the next call, so it is searched before
    // anything is read.
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string reply = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      // With false as the last argument, bad JSON gives a discarded value instead of an exception.
      Json parsed = Json::parse(reply, nullptr, false);
      if (parsed.is_discarded()) return make_error("reply is not JSON: " + reply);
      return parsed;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return make_error("no reply to " + req.dump() + " within the time limit");
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno != EINTR) return make_error("poll: " + errno_text());
    // A timeout or an interrupted poll goes round again, where the time left is worked out anew
    // and ends the loop at zero.
    if (r <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0) return make_error("the program closed the automation socket");
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("recv: " + errno_text());
    }
    // A reply can arrive in pieces, such as {"ok":tr and then ue}, so they are joined until a
    // newline shows up.
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

Result<Json> AutomationClient::eval(const std::string& function_body, const std::string& window,
                                    std::chrono::milliseconds timeout) {
  return ok_value(
      request(Json{{"op", "eval"}, {"window", window}, {"script", function_body}}, timeout));
}

Result<void> AutomationClient::wait_loaded(const std::string& window,
                                           std::chrono::milliseconds timeout) {
  auto r = ok_value(request(Json{{"op", "wait_loaded"}, {"window", window}}, timeout));
  if (!r) return std::move(r).take_error();
  return ok();
}

Result<void> AutomationClient::emit(const std::string& event, const std::string& payload) {
  auto r = ok_value(request(Json{{"op", "emit"}, {"event", event}, {"payload", payload}}));
  if (!r) return std::move(r).take_error();
  return ok();
}

Result<std::vector<std::string>> AutomationClient::windows() {
  auto r = ok_value(request(Json{{"op", "windows"}}));
  if (!r) return std::move(r).take_error();
  // A value that is not an array gives an empty list, and entries that are not strings are
  // skipped.
  std::vector<std::string> labels;
  if (r->is_array()) {
    for (const auto& l : *r) {
      if (l.is_string()) labels.push_back(l.get<std::string>());
    }
  }
  return labels;
}

Result<void> AutomationClient::close(const std::string& window) {
  auto r = ok_value(request(Json{{"op", "close"}, {"window", window}}));
  if (!r) return std::move(r).take_error();
  return ok();
}

Result<void> AutomationClient::quit() {
  auto r = ok_value(request(Json{{"op", "quit"}}, 10s));
  if (!r) return std::move(r).take_error();
  return ok();
}

// --- AutomatedProgram ----------------------------------------------------------

Result<std::unique_ptr<AutomatedProgram>> AutomatedProgram::start(ProgramOptions options) {
  // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in NUL.
  std::string tmpl = (std::filesystem::temp_directory_path() / "webframe-test-XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return make_error("mkdtemp: " + errno_text());
  // From here on a failed start releases this object, whose destructor ends the child, if there is
  // one, and removes the folder.
  std::unique_ptr<AutomatedProgram> program(new AutomatedProgram());
  program->home_ = name.data();
  const auto& home = program->home_;
  const auto socket = home / "automation.sock";

  SpawnOptions spawn;
  // The shell only points both output streams at a file, then becomes the
  // program itself.
  spawn.program = "/bin/sh";
  // The first argument after the script becomes $0 and the rest $@, so program /a/b with x and y
  // runs as /a/b x y. exec keeps the process id, so waiting and killing reach the program and not
  // a shell around it.
  spawn.args = {"-c", "exec \"$0\" \"$@\" >>\"$WEBFRAME_TEST_LOG\" 2>&1", options.program.string()};
  spawn.args.insert(spawn.args.end(), options.args.begin(), options.args.end());
  spawn.extra_env = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"WEBFRAME_AUTOMATION_SOCKET", socket.string()},
      {"WEBFRAME_TEST_LOG", (home / "output.log").string()},
  };
  // Applied last, so the caller's entries replace the defaults above.
  for (auto& [k, v] : options.env) spawn.extra_env[k] = v;
  spawn.kill_on_release = true;
  auto child = ChildProcess::spawn(spawn);
  if (!child) return make_error("cannot start " + options.program.string() + ": " + child.error());
  program->child_.emplace(std::move(child.value()));

  const auto end = std::chrono::steady_clock::now() + options.start_timeout;
  while (true) {
    // Short attempts, so that a program which has already ended is noticed between them and not
    // after the whole start timeout.
    auto client = AutomationClient::connect(socket, 100ms);
    if (client) {
      program->client_.emplace(std::move(client.value()));
      return program;
    }
    auto status = program->child_->try_wait();
    // The outer result says whether the check worked; the inner value is empty while the program
    // still runs.
    if (status && status->has_value()) {
      return make_error(options.program.string() + " ended with code " + std::to_string(**status) +
                        " before its automation socket opened: " + program->stderr_text());
    }
    if (std::chrono::steady_clock::now() > end) {
      return make_error(options.program.string() +
                        " did not open its automation socket: " + program->stderr_text());
    }
  }
}

// Reads the log that start points both output streams at, so standard output is in it too. A
// missing file gives an empty string.
std::string AutomatedProgram::stderr_text() const {
  std::ifstream in(home_ / "output.log");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Result<int> AutomatedProgram::quit(std::chrono::milliseconds timeout) {
  // The answer is ignored because the exit code below decides the outcome.
  if (client_) (void)client_->quit();
  auto code = child_->wait_for(timeout);
  if (!code) return std::move(code).take_error();
  if (!code->has_value()) return make_error("the program did not end after quit");
  return **code;
}

AutomatedProgram::~AutomatedProgram() {
  // There is no child if starting failed early. A running one is asked to quit, given five
  // seconds, then killed and waited for, so that it no longer writes to the folder when that is
  // removed.
  if (child_ && child_->running()) {
    if (client_) (void)client_->request(Json{{"op", "quit"}}, 2s);
    auto done = child_->wait_for(5s);
    if (!done || !done->has_value()) {
      (void)child_->kill();
      (void)child_->wait();
    }
  }
  client_.reset();
  child_.reset();
  // The overload with an error code does not throw on a file system error, which in a destructor
  // would end the process.
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

}  // namespace webframe::testing
