// The native side of browser storage that the shell page mirrors: the
// shared store of the keys several clients use, and the protection key.
// Both are opened on first use; a failure is answered and retried later.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "shared_store.h"
#include "webframe/result.h"

namespace framelet {

class BrowserStorage {
 public:
  // `korvalent_dir` is <roaming>/korvalent.
  explicit BrowserStorage(std::filesystem::path korvalent_dir)
      : inner_(std::make_shared<Inner>(std::move(korvalent_dir))) {}

  webframe::Result<SharedChanges> read(int64_t since) const;
  webframe::Result<int64_t> write(const std::string& key,
                                  const std::optional<std::string>& value) const;
  // Blocking (it may ask the Secret Service): call it off the UI thread.
  webframe::Result<std::string> protection_key() const;

  std::filesystem::path store_file() const { return inner_->dir / "shared-storage.sqlite"; }

 private:
  struct Inner {
    explicit Inner(std::filesystem::path d) : dir(std::move(d)) {}
    const std::filesystem::path dir;
    std::mutex mutex;
    std::unique_ptr<SharedStore> store;  // under mutex
  };
  webframe::Result<SharedStore*> store() const;
  std::shared_ptr<Inner> inner_;
};

}  // namespace framelet
