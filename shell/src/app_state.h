// The shell's managed state: fixed at start-up and only read afterwards.
// Readers lock the mutex just long enough to copy the field they need.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace framelet {

struct ShellState {
  std::filesystem::path data_dir;  // the network data folder (the node's files, exchange files)
  std::string app_id;              // names the route file and the geometry file
};

class AppState {
 public:
  AppState(std::filesystem::path data_dir, std::string app_id)
      : inner_(std::make_shared<Inner>(ShellState{std::move(data_dir), std::move(app_id)})) {}

  std::filesystem::path data_dir() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->state.data_dir;
  }
  std::string app_id() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->state.app_id;
  }

 private:
  struct Inner {
    explicit Inner(ShellState s) : state(std::move(s)) {}
    std::mutex mutex;
    ShellState state;
  };
  // Shared, so the state can be copied into the framework's managed values.
  std::shared_ptr<Inner> inner_;
};

}  // namespace framelet
