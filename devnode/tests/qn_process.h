// Test and benchmark helpers: run the real qn binary as a child process in
// a temporary folder, and talk HTTP and WebSocket to it on loopback.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webframe/testing/files.h"
#include "webframe/testing/ports.h"
#include "webframe/testing/temp_dir.h"

namespace devnode::testing {

using webframe::testing::free_port_pair;
using webframe::testing::read_file;
using webframe::testing::TempDir;

// One qn child. Its output goes to files next to `log_prefix`. The
// destructor kills a child that still runs.
class QnProcess {
 public:
  QnProcess(const std::vector<std::string>& args, std::optional<std::string> password,
            const std::filesystem::path& log_prefix);
  QnProcess(const QnProcess&) = delete;
  QnProcess& operator=(const QnProcess&) = delete;
  ~QnProcess();

  // The exit code once it has exited within `limit`; 128 + signal when killed.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void signal(int signo);
  bool running();
  std::string out() const;
  std::string err() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_path_, err_path_;
};

// Runs qn to the end (at most `limit`) and returns its exit code.
int run_qn(const std::vector<std::string>& args, std::optional<std::string> password,
           const std::filesystem::path& log_prefix,
           std::chrono::milliseconds limit = std::chrono::seconds(30));

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit);

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// One request on a fresh connection. `headers` are added as given.
HttpAnswer http_request(uint16_t port, const std::string& verb, const std::string& target,
                        const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers);

std::string cookie_header(const std::string& cookie);

}  // namespace devnode::testing
