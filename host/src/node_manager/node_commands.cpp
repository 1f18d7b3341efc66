/*
 * Coroutines that drive one node through the shared AppState, whose node manager and cached RPC
 * credential each have their own lock. Starting clears the cached credential and removes a stale
 * cookie before launching; get_rpc_auth then waits for the new cookie and fills the cache.
 * Stopping or switching network clears it again. Where both locks are held, the node lock is taken
 * first, an order new code must keep to avoid a deadlock.
 */
#include "node_manager/node_commands.h"

#include <functional>
#include <system_error>

#include "node_manager/network_table.h"
#include "node_manager/node_log.h"
#include "node_manager/rpc_credential.h"
#include "webframe/files.h"
#include "webframe/paths.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;
using webframe::Task;

namespace {

// The metadata rule: a path whose status cannot be read counts as absent; a
// folder counts as present.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  // status() follows symlinks, so a dangling link counts as absent.
  return !ec && st.type() != fs::file_type::not_found;
}

Task<void> clear_rpc_auth(AppState& state) {
  auto auth = co_await state.rpc_auth->lock();
  auth->reset();
}

}  // namespace

void remove_stale_cookie(const fs::path& data_dir) {
  const fs::path cookie = data_dir / kCookieFileName;
  if (!path_exists(cookie)) return;
  // Without a lock file no node runs there; any other failure leaves the
  // question open, and the cookie stays.
  auto lock =
      webframe::FileLock::try_acquire(data_dir / ".lock", webframe::FileLock::Open::kExisting);
  if (!lock || lock->state() == webframe::FileLock::State::kBusy) return;
  std::error_code ec;
  fs::remove(cookie, ec);
  // Holding the lock until here keeps a node from starting meanwhile.
}

Task<Result<void>> start_node(AppState& state, std::string password, webframe::Runtime& runtime) {
  // Cleared even when the node already runs; the next get_rpc_auth then reads the cookie again.
  // The credential lock is released before the node lock is taken.
  co_await clear_rpc_auth(state);
  auto node = co_await state.node_manager->lock();
  if (!node->is_running()) {
    const fs::path data_dir = node->data_dir;
    // The reference holds because data_dir stays in the coroutine frame until the awaited job
    // ends.
    auto remove = [&data_dir] { remove_stale_cookie(data_dir); };
    co_await webframe::run_blocking(std::move(remove));
  }
  auto started = co_await node->start(std::move(password), runtime);
  co_return started;
}

Task<void> stop_node(AppState& state) {
  auto node = co_await state.node_manager->lock();
  co_await node->stop();
  // Still under the node lock, so no other start can launch a node before the old credential is
  // gone.
  co_await clear_rpc_auth(state);
}

Task<std::string> get_rpc_endpoint(AppState& state) {
  uint16_t port = 0;
  {
    auto node = co_await state.node_manager->lock();
    port = node->rpc_port;
  }
  co_return rpc_endpoint_url(port);
}

Task<Result<std::string>> get_rpc_auth(AppState& state, CookieWait wait) {
  {
    auto auth = co_await state.rpc_auth->lock();
    // A cached credential is returned without looking at the node or the file, which is why start,
    // stop and a network switch must clear it.
    if (auth->has_value()) {
      std::string cached = **auth;
      co_return cached;
    }
  }
  fs::path cookie_path;
  {
    auto node = co_await state.node_manager->lock();
    cookie_path = node->data_dir / kCookieFileName;
  }

  // n counts the pauses already made. With the defaults the loop gives up after 240 pauses of 500
  // ms, about two minutes, and leaves the missing cookie for the read below to report.
  for (int n = 0;; ++n) {
    auto look = [&cookie_path] { return path_exists(cookie_path); };
    if (co_await webframe::run_blocking(std::move(look))) break;
    if (n == wait.max_waits) break;
    // True at n = 3, 7, 11 and so on, so the first liveness check comes after three pauses, 1.5 s
    // by default.
    if (n % 4 == 3) {
      bool running = false;
      std::optional<int> code;
      std::shared_ptr<NodeRunNotes> notes;
      fs::path data_dir;
      {
        // Copies what the error text needs, then frees the lock, so that a stop or start is not
        // held up by the waits below.
        auto node = co_await state.node_manager->lock();
        running = node->is_running();
        code = node->last_exit_code;
        notes = node->run_notes;
        data_dir = node->data_dir;
      }
      if (!running) {
        std::optional<std::string> cause;
        if (code) {
          co_await await_last_words(notes);
          cause = ended_text(*code, notes.get(), data_dir);
        }
        // The general text serves when there is no exit code or ended_text finds no cause for it.
        co_return make_error(cause ? *cause : kNodeExitedText);
      }
    }
    co_await webframe::sleep_for(wait.interval);
  }

  auto read = [&cookie_path]() -> Result<std::string> {
    // Checked again because the loop also ends at its limit without a cookie, and the file may
    // vanish after it was seen.
    if (!path_exists(cookie_path)) return make_error(kCookieMissingText);
    auto credential = read_cookie_credential(cookie_path);
    if (!credential) return make_error("Failed to read cookie: " + credential.error());
    return credential;
  };
  auto credential = co_await webframe::run_blocking(std::move(read));
  // Failures are not cached, so the next call looks for the cookie afresh.
  if (!credential) co_return credential;

  {
    auto auth = co_await state.rpc_auth->lock();
    *auth = *credential;
  }
  co_return credential;
}

Task<std::string> get_network(AppState& state) {
  auto node = co_await state.node_manager->lock();
  std::string network = node->network;
  co_return network;
}

Task<Result<void>> set_network(AppState& state, std::string network) {
  auto node = co_await state.node_manager->lock();
  if (node->network == network) co_return webframe::ok();

  co_await node->stop();
  // The credential belongs to the node just stopped, whatever comes next.
  co_await clear_rpc_auth(state);
  // Tested only after the stop: an unknown name still ends the node, but network, port and folder
  // keep their old values.
  if (!is_known_network(network)) co_return make_error("Invalid network: " + network);

  node->network = network;
  node->rpc_port = rpc_port_for_network(network);
  // Derived from base_dir, not from the current data_dir; otherwise suffixes would pile up, as in
  // "korvalent-testnet-regtest".
  node->data_dir = data_dir_for_network(node->base_dir, network);

  // Only the network name is changed, so the other saved settings survive.
  std::function<void(DesktopSettings&)> change = [&network](DesktopSettings& s) {
    s.network = network;
  };
  auto saved = co_await state.settings_updates->update(state.settings_path, change);
  // A failed save is returned to the caller, yet the switch in memory stands.
  co_return saved;
}

Task<std::string> get_log_file_path(AppState& state) {
  auto node = co_await state.node_manager->lock();
  std::string path = webframe::path_text(node->data_dir / kNodeLogFileName);
  co_return path;
}

}  // namespace lanternhub
