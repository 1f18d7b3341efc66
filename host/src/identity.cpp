/*
 * Reads, creates and archives the identity file in a data folder. Reading checks the length and
 * the magic, then turns the stored public key into an account address; the encrypted remainder is
 * not interpreted. Creation is left to a child process: identity_create_args builds its arguments,
 * and run_identity_create starts it, drains both its pipes and waits for its exit, all under one
 * deadline. Failures come back as error texts that begin with the step that failed.
 */
#include "identity.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "korvalent/bech32.h"
#include "node_manager/network_table.h"
#include "webframe/files.h"
#include "webframe/paths.h"
#include "webframe/process.h"

namespace lanternhub {

namespace fs = std::filesystem;
using webframe::make_error;
using webframe::Result;

webframe::OrderedJson IdentityStatus::to_json() const {
  webframe::OrderedJson out = webframe::OrderedJson::object();
  out["exists"] = exists;
  out["address"] = address ? webframe::OrderedJson(*address) : webframe::OrderedJson(nullptr);
  return out;
}

Result<std::string> account_address(std::span<const uint8_t, 32> public_key) {
  std::array<uint8_t, 33> payload{};
  // Byte 0 of the payload stays zero and the key fills bytes 1 to 32. The 33 bytes are 264 bits,
  // or 53 five-bit characters; with "vx", the separator and six checksum characters that makes 62.
  std::copy(public_key.begin(), public_key.end(), payload.begin() + 1);
  char out[korvalent::kBech32MaxLength + 1];
  size_t length = 0;
  const auto status =
      korvalent::bech32_encode_bytes("vx", 2, payload.data(), payload.size(),
                                     korvalent::Bech32Variant::kBech32m, out, sizeof out, &length);
  if (status != korvalent::Bech32Status::kOk) {
    return make_error(korvalent::bech32_status_text(status));
  }
  return std::string(out, length);
}

namespace {

// The metadata rule: a path whose status cannot be read counts as absent.
bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::status(path, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

Result<std::string> read_whole_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(webframe::system_error_text(errno));
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, because close may overwrite errno.
      const int error_number = errno;
      ::close(fd);
      return make_error(webframe::system_error_text(error_number));
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<IdentityStatus> read_identity_file(const fs::path& data_dir) {
  const fs::path path = data_dir / kIdentityFileName;
  // A missing file is a normal answer, not an error: exists is false and address is empty.
  if (!metadata_readable(path)) return IdentityStatus{};

  auto bytes = read_whole_file(path);
  if (!bytes) return make_error("Failed to read identity: " + bytes.error());
  // Must come before the magic check and the key loop: the key ends at index 5 + 31 = 36, so 37
  // bytes are the least that can be read.
  if (bytes->size() < kIdentityMinSize) return make_error("Invalid identity file: too short");
  if (bytes->compare(0, 4, "VXID") != 0) return make_error("Invalid identity file: bad magic");

  std::array<uint8_t, 32> key{};
  // The key starts at 5, after the four magic bytes and one byte that is not checked.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>((*bytes)[5 + i]);
  auto address = account_address(key);
  if (!address) return make_error("Failed to encode address: " + address.error());
  return IdentityStatus{true, std::move(*address)};
}

Result<void> archive_identity(const fs::path& data_dir, uint64_t seconds) {
  const fs::path path = data_dir / kIdentityFileName;
  if (!metadata_readable(path)) return webframe::ok();
  const std::string base = std::string(kIdentityArchivePrefix) + std::to_string(seconds);
  auto moved = webframe::move_to_free_name(path, [&](int attempt) {
    // The first attempt uses the plain name, later ones add their number:
    // identity.enc.bak-1700000000, then identity.enc.bak-1700000000-2.
    return data_dir / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
  });
  if (!moved) return make_error("Failed to archive identity: " + moved.error());
  return webframe::ok();
}

uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A negative count cast to unsigned would become a huge number, so it is cut to 0.
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

std::vector<std::string> identity_create_args(std::string_view network, const fs::path& base_dir) {
  std::vector<std::string> args;
  if (auto flag = network_flag(network)) args.emplace_back(*flag);
  args.insert(args.end(), {"identity", "create", "--data-dir", webframe::path_text(base_dir)});
  return args;
}

namespace {

std::string limit_text(std::chrono::milliseconds limit) {
  // Whole seconds read as seconds, anything else as milliseconds: 120000 gives "120 seconds", 1500
  // gives "1500 ms".
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " seconds";
  return std::to_string(limit.count()) + " ms";
}

// Reads both pipes to their end (or until the deadline); closes them.
// Returns false on a read error or when the deadline passed first.
bool drain_pipes(int out_fd, int err_fd, std::string& out, std::string& err,
                 std::chrono::steady_clock::time_point deadline, int& error_number,
                 bool& timed_out) {
  struct Stream {
    int fd;
    std::string* text;
  };
  std::array<Stream, 2> streams = {Stream{out_fd, &out}, Stream{err_fd, &err}};
  bool ok = true;
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      timed_out = true;
      ok = false;
      break;
    }
    std::array<pollfd, 2> fds{};
    // A stream that has ended has fd -1, which poll skips, leaving its revents at 0.
    for (size_t i = 0; i < 2; ++i) fds[i] = pollfd{streams[i].fd, POLLIN, 0};
    // The cast rounds down, so one is added: with 0.4 ms left, a wait of 0 would make the loop
    // spin until the deadline. The cap of 1000 ms keeps the value within an int, and the loop
    // simply polls again.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    const int r =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::min<int64_t>(wait_ms, 1000)));
    if (r < 0) {
      if (errno == EINTR) continue;
      error_number = errno;
      ok = false;
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      // Events other than POLLIN count too: a hang-up is also answered by a read, whose 0 marks
      // the end of the stream.
      if (streams[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].text->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        if (n < 0) {
          error_number = errno;
          ok = false;
        }
        ::close(streams[i].fd);
        streams[i].fd = -1;
      }
    }
    if (!ok) break;
  }
  // Closes what a timeout or an error left open; after a normal end both are already -1.
  for (auto& s : streams) {
    if (s.fd >= 0) ::close(s.fd);
  }
  return ok;
}

}  // namespace

Result<void> run_identity_create(const fs::path& exe, const std::vector<std::string>& args,
                                 const std::string& password, std::chrono::milliseconds limit) {
  webframe::SpawnOptions options;
  options.program = exe;
  options.args = args;
  options.extra_env = {{"KORVALENT_PASSWORD", password}};
  options.pipe_output = true;
  options.kill_on_release = true;
  auto child = webframe::ChildProcess::spawn(options);
  if (!child) return make_error("Failed to run identity create: " + child.error());

  // One deadline covers both the reading and the wait for the exit, so together they cannot take
  // twice the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string out, err;
  int error_number = 0;
  bool timed_out = false;
  // Both pipes are read at once because a child that fills one blocks until it is emptied.
  // drain_pipes takes over both descriptors and closes them on every path.
  const bool drained = drain_pipes(child->take_stdout(), child->take_stderr(), out, err, deadline,
                                   error_number, timed_out);
  if (!drained) {
    (void)child->kill();
    (void)child->wait();
    if (timed_out) {
      return make_error("Failed to run identity create: qn did not finish within " +
                        limit_text(limit));
    }
    return make_error("Failed to run identity create: " +
                      webframe::system_error_text(error_number));
  }

  // The end of both pipes is not the end of the process, which may close its output and run on, so
  // the exit gets the time that remains. That may have just dropped below zero, hence the floor of
  // 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  auto code = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
  if (!code) return make_error("Failed to run identity create: " + code.error());
  // No value means the child was still running at the limit; it is killed, then waited for so that
  // it is reaped.
  if (!code->has_value()) {
    (void)child->kill();
    (void)child->wait();
    return make_error("Failed to run identity create: qn did not finish within " +
                      limit_text(limit));
  }
  // The child's error output comes first, then its standard output, with invalid UTF-8 replaced so
  // that the message stays valid text.
  if (**code != 0) {
    return make_error("Failed to create identity: " + webframe::utf8_lossy(err) + " " +
                      webframe::utf8_lossy(out));
  }
  return webframe::ok();
}

bool password_too_long(std::string_view password) {
  // Counts characters, not bytes, and stops at the first one over the limit: 1024 two-byte letters
  // pass, 1025 of any length do not.
  size_t chars = 0;
  for (const char c : password) {
    // Every byte but a UTF-8 continuation byte begins a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > kMaxPasswordChars) return true;
  }
  return false;
}

}  // namespace lanternhub
