// Test-only automation: a Unix socket that lets a test drive the pages of a
// running program (evaluate script, wait for the first load, emit events,
// close or list windows, quit). Started only when WEBFRAME_AUTOMATION_SOCKET is set.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "webframe/json.h"
#include "webframe/process.h"
#include "webframe/result.h"

namespace webframe {
class AppCore;
}

namespace webframe::gtk {

using webframe::kAutomationSocketEnv;

class AutomationServer {
 public:
  // Listens on `path` (replacing a stale socket there). UI thread.
  static Result<std::unique_ptr<AutomationServer>> start(AppCore& core, std::string path);
  ~AutomationServer();

  struct Connection;

 private:
  AutomationServer() = default;
  void accept(GSocketConnection* connection);
  void handle(const std::shared_ptr<Connection>& connection, const std::string& line);

  std::weak_ptr<AppCore> core_;
  std::string path_;
  GObjectPtr<GSocketService> service_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace webframe::gtk
