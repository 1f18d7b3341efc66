#include "protection_key.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "webframe/files.h"
#include "webframe/text.h"

namespace framelet {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

namespace {

Result<std::string> random_key() {
  uint8_t bytes[kProtectionKeyBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("no random source: " + webframe::system_error_text(errno));
    }
    got += static_cast<size_t>(n);
  }
  return webframe::base64_encode(std::span<const uint8_t>(bytes, sizeof bytes));
}

bool is_key(std::string_view text) {
  auto bytes = webframe::base64_decode(text);
  return bytes && bytes->size() == kProtectionKeyBytes;
}

// Reads an existing key file; nothing when there is none.
Result<std::optional<std::string>> read_key_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return make_error("cannot read " + file.string() + ": " + webframe::system_error_text(errno));
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096) {
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::string(webframe::trim_unicode_ws(text)));
}

void move_damaged_aside(const fs::path& file) {
  for (int n = 1; n <= 1000; ++n) {
    fs::path target = file;
    target += ".damaged-" + std::to_string(n);
    if (webframe::rename_no_replace(file, target) != EEXIST) return;
  }
}

// A new key (`given`, else a random one), written privately and moved into
// place only when no key exists there yet.
Result<std::string> create_key_file(const fs::path& file,
                                    const std::optional<std::string>& given = std::nullopt) {
  auto key = given ? Result<std::string>(*given) : random_key();
  if (!key) return key;
  auto created = webframe::write_file_new(file, *key + "\n", {.mode = 0600});
  if (!created) return make_error("cannot create " + file.string() + ": " + created.error());
  // Another process was first: an empty error asks the caller to read its key.
  if (!*created) return make_error("");
  return key;
}

}  // namespace

Result<std::string> key_from_file(const fs::path& file) {
  if (file.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(file.parent_path(), ec);
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto existing = read_key_file(file);
    if (!existing) return std::move(existing).take_error();
    if (*existing) {
      if (is_key(**existing)) return std::move(**existing);
      move_damaged_aside(file);
    }
    auto created = create_key_file(file);
    if (created || !created.error().empty()) return created;
  }
  return make_error("cannot settle the key in " + file.string());
}

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "org.korvalent.StorageProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct SecretFree {
  void operator()(gchar* p) const { secret_password_free(p); }
};

// The key from the Secret Service; an error when the service is not there.
// A new entry takes `seed` (a key this user already has) when there is one.
Result<std::string> key_from_secret_service(const std::optional<std::string>& seed) {
  GError* raw_error = nullptr;
  std::unique_ptr<gchar, SecretFree> found(secret_password_lookup_sync(
      key_schema(), nullptr, &raw_error, "purpose", "browser-storage", nullptr));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (error) return make_error(std::string("Secret Service: ") + error->message);
  if (found && is_key(found.get())) return std::string(found.get());
  auto key = seed ? Result<std::string>(*seed) : random_key();
  if (!key) return key;
  raw_error = nullptr;
  const gboolean stored = secret_password_store_sync(
      key_schema(), SECRET_COLLECTION_DEFAULT, "Korvalent browser storage key", key->c_str(),
      nullptr, &raw_error, "purpose", "browser-storage", nullptr);
  error.reset(raw_error);
  if (!stored || error)
    return make_error(std::string("Secret Service: ") + (error ? error->message : "not stored"));
  return key;
}

// The lock is held while the key is looked up or made, so that two shells
// starting together end with one key. Without it the key is looked up all
// the same.
Result<webframe::FileLock> lock_key(const fs::path& file) {
  if (file.has_parent_path()) {
    std::error_code ec;
    webframe::create_private_dirs(file.parent_path(), ec);
  }
  return webframe::FileLock::acquire(file);
}

}  // namespace

Result<std::string> load_protection_key_with(const fs::path& fallback_file,
                                             const fs::path& lock_file, const Keyring* keyring) {
  const auto lock = lock_key(lock_file);
  if (keyring != nullptr && *keyring) {
    // A key kept in the file before a keyring ran stays the user's key.
    std::optional<std::string> seed;
    if (auto existing = read_key_file(fallback_file); existing && *existing && is_key(**existing))
      seed = **existing;
    if (auto key = (*keyring)(seed)) {
      // The file keeps the same key, so that a start without the keyring (no
      // session bus) finds it instead of making another one.
      if (!seed) (void)create_key_file(fallback_file, *key);
      return key;
    }
  }
  return key_from_file(fallback_file);
}

Result<std::string> load_protection_key(const fs::path& fallback_file, const fs::path& lock_file) {
  // Without a session bus, asking would try to launch one; there is no
  // keyring to reach then anyway.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!(bus && *bus)) return load_protection_key_with(fallback_file, lock_file, nullptr);
  const Keyring secret_service = key_from_secret_service;
  return load_protection_key_with(fallback_file, lock_file, &secret_service);
}

}  // namespace framelet
