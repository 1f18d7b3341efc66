/*
 * Starts qn with a controlled environment and its output in files, waits for it, and sends single
 * HTTP requests to it on loopback. wait_exit() is the one place that reaps the child and fills
 * status_. running(), signal() and the destructor rely on that, so a reaped pid is not signalled
 * again. run_qn() wraps the same class for commands that end by themselves.
 */
#include "qn_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "encoding.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace devnode::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

QnProcess::QnProcess(const std::vector<std::string>& args, std::optional<std::string> password,
                     const std::filesystem::path& log_prefix)
    : out_path_(log_prefix.string() + ".out"), err_path_(log_prefix.string() + ".err") {
  std::vector<std::string> env_storage;
  for (char** e = environ; *e; ++e) {
    // 19 is the length of "KORVALENT_PASSWORD=". An inherited password is dropped, so the child
    // sees only the one passed in, or none at all.
    if (std::strncmp(*e, "KORVALENT_PASSWORD=", 19) != 0) env_storage.emplace_back(*e);
  }
  if (password) env_storage.push_back("KORVALENT_PASSWORD=" + *password);
  std::vector<char*> envp;
  // envp points into the strings of env_storage, so that vector must not grow or change from here
  // until the spawn. The same goes for argv and argv_storage.
  for (auto& s : env_storage) envp.push_back(s.data());
  envp.push_back(nullptr);

  // KORVALENT_QN names another build of qn, as the benchmark's run against
  // an earlier build does; the test runner sets it to this build's own.
  const char* chosen = std::getenv("KORVALENT_QN");
  // An empty variable counts as unset and falls back to QN_BINARY.
  std::vector<std::string> argv_storage{chosen && *chosen ? chosen : QN_BINARY};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // posix_spawn does not search PATH, so argv[0] must be a path to the binary. It returns the
  // error number instead of setting errno, hence strerror(rc).
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
}

QnProcess::~QnProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie is left and it no longer writes when its files are
    // removed.
    wait_exit(std::chrono::seconds(10));
  }
  // The error_code overloads keep a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove(out_path_, ec);
  std::filesystem::remove(err_path_, ec);
}

std::optional<int> QnProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Once reaped, the kept status is returned at once; a second waitpid on that pid would fail. The
  // deadline is checked after the poll, so a limit of 0 still looks once.
  while (!status_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // Maps death by signal to the shell's numbering: SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

void QnProcess::signal(int signo) {
  // After reaping, the system may give the pid to another process, so it must not be signalled any
  // more.
  if (!status_) ::kill(pid_, signo);
}

// Not a plain query: the zero-length wait reaps a child that has ended and stores its status.
bool QnProcess::running() {
  return !wait_exit(std::chrono::milliseconds(0));
}

std::string QnProcess::out() const {
  return read_file(out_path_);
}
std::string QnProcess::err() const {
  return read_file(err_path_);
}

// -1 stands for a timeout and cannot clash with an exit code. On return the destructor has killed
// a child still running and removed the log files, so only the code is left.
int run_qn(const std::vector<std::string>& args, std::optional<std::string> password,
           const std::filesystem::path& log_prefix, std::chrono::milliseconds limit) {
  QnProcess p(args, std::move(password), log_prefix);
  auto code = p.wait_exit(limit);
  return code ? *code : -1;
}

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last look for a file that appeared during the final sleep; it also makes a limit of 0 check
  // once.
  return std::filesystem::exists(path);
}

HttpAnswer http_request(uint16_t port, const std::string& verb, const std::string& target,
                        const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(20));
  stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
  // 11 is Beast's way to write HTTP/1.1.
  http::request<http::string_body> req{http::string_to_verb(verb), target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set() replaces, so a caller can override Host, and of two headers with one name the last wins.
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  // Works out Content-Length from the body, so it must come after the body is set.
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body over 16 MiB makes the read throw.
  parser.body_limit(16 * 1024 * 1024);
  http::read(stream, buffer, parser);
  const auto& res = parser.get();
  HttpAnswer out;
  out.status = static_cast<int>(res.result_int());
  out.body = res.body();
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // When a header is repeated, the map keeps only its last value.
    out.headers[name] = std::string(f.value());
  }
  beast::error_code ec;
  // The answer is already copied, so an error here, as when the peer has closed first, is dropped
  // on purpose.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

std::string cookie_header(const std::string& cookie) {
  // Basic credentials are "user:password" in base64; the user is the fixed name __cookie__ and the
  // cookie text is the password.
  return "Basic " + base64_encode(as_bytes("__cookie__:" + cookie));
}

}  // namespace devnode::testing
