// Test tooling: drive a running webframe program through its automation
// socket (WEBFRAME_AUTOMATION_SOCKET), and start a program under one.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webframe/json.h"
#include "webframe/process.h"
#include "webframe/result.h"
#include "webframe/testing/eventually.h"

namespace webframe::testing {

using namespace std::chrono_literals;

class AutomationClient {
 public:
  // Connects to the socket, retrying until `timeout` while the program is
  // still starting.
  static Result<AutomationClient> connect(const std::filesystem::path& socket,
                                          std::chrono::milliseconds timeout);

  AutomationClient(AutomationClient&& o) noexcept;
  AutomationClient& operator=(AutomationClient&& o) noexcept;
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;
  ~AutomationClient();

  // Sends one request and returns its reply object ({"ok":..., ...}).
  Result<Json> request(const Json& req, std::chrono::milliseconds timeout = 30s);

  // Runs `function_body` in the page (it may `await` and `return`); the
  // result as JSON, or the page's error.
  Result<Json> eval(const std::string& function_body, const std::string& window = "main",
                    std::chrono::milliseconds timeout = 30s);
  Result<void> wait_loaded(const std::string& window = "main",
                           std::chrono::milliseconds timeout = 30s);
  Result<void> emit(const std::string& event, const std::string& payload);
  Result<std::vector<std::string>> windows();
  // Closes a window as its close button would.
  Result<void> close(const std::string& window = "main");
  Result<void> quit();

 private:
  explicit AutomationClient(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string buffer_;
};

struct ProgramOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::chrono::milliseconds start_timeout = 30s;
};

// A program started under an automation socket in a private temporary
// folder that also serves as its HOME and XDG folders. Quits the program
// (then kills it) and removes the folder when released.
class AutomatedProgram {
 public:
  static Result<std::unique_ptr<AutomatedProgram>> start(ProgramOptions options);
  ~AutomatedProgram();

  AutomationClient& client() { return *client_; }
  ChildProcess& process() { return *child_; }
  const std::filesystem::path& home() const { return home_; }
  // Text the program wrote to standard error so far (for failure messages).
  std::string stderr_text() const;
  // Asks the program to quit and waits for its exit code.
  Result<int> quit(std::chrono::milliseconds timeout = 10s);

 private:
  AutomatedProgram() = default;
  std::filesystem::path home_;
  std::optional<ChildProcess> child_;
  std::optional<AutomationClient> client_;
};

}  // namespace webframe::testing
