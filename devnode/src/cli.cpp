/*
 * Turns the argument words into an Options value, or an error for the first word that does not
 * fit. The network flag and the two command words are read by position, then a loop takes the
 * options in any order. That loop relies on both, since command and network decide which options
 * are allowed. Required options are checked once the loop ends.
 */
#include "cli.h"

#include <algorithm>
#include <charconv>

#include "encoding.h"

namespace devnode {
namespace {

// The whole text must be one number that fits T: "12x" stops before the end, "70000" overflows
// uint16_t and "-1" is no unsigned number, so each of them gives nothing.
template <class T>
std::optional<T> parse_number(const std::string& text) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string usage_text() {
  return "usage:\n"
         "  qn [--testnet|--regtest] identity create --data-dir <base>\n"
         "  qn [--testnet|--regtest] node start --data-dir <base> --listen <addr:port>\n"
         "       [--store <file>] [--ws-limit <n>] [--ws-quiet-seconds <n>]\n"
         "       [--genesis <hex key>]...\n"
         "     regtest only: [--cookie <hex>] [--clock <unix seconds>]\n"
         "       [--min-pow-difficulty <n>] [--auto-sponsor] [--seed-fixture <file>]\n"
         "the password is read from KORVALENT_PASSWORD\n";
}

webframe::Result<Options> parse_command_line(const std::vector<std::string>& args) {
  Options opt;
  size_t i = 0;
  // The flag counts only as the first word; without it the network stays mainnet.
  if (i < args.size() && args[i] == "--testnet") {
    opt.network = Network::kTestnet;
    ++i;
  } else if (i < args.size() && args[i] == "--regtest") {
    opt.network = Network::kRegtest;
    ++i;
  }
  if (i + 1 >= args.size()) return webframe::make_error("missing command");
  if (args[i] == "identity" && args[i + 1] == "create") {
    opt.command = Options::Command::kIdentityCreate;
  } else if (args[i] == "node" && args[i + 1] == "start") {
    opt.command = Options::Command::kNodeStart;
  } else {
    return webframe::make_error("unknown command: " + args[i] + " " + args[i + 1]);
  }
  i += 2;
  bool have_listen = false;
  const bool regtest = opt.network == Network::kRegtest;
  const bool start = opt.command == Options::Command::kNodeStart;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word and moves i onto it, so the loop's own ++i then lands on the following
    // option. The reference a still names the option itself, which lets need() quote it in errors.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto need = [&](const char* what) { return webframe::make_error(a + " needs " + what); };
    if (a == "--data-dir") {
      auto v = value();
      if (!v || v->empty()) return need("a folder");
      opt.data_dir = *v;
      continue;
    }
    // From here on the options belong to node start; identity create accepts only --data-dir.
    if (!start) return webframe::make_error("unknown option for identity create: " + a);
    if (a == "--listen") {
      auto v = value();
      if (!v) return need("<addr:port>");
      // The last colon is taken, which passes over those inside an IPv6 address: "[::1]:8080"
      // gives port 8080.
      const auto colon = v->rfind(':');
      auto port =
          colon == std::string::npos ? std::nullopt : parse_number<uint16_t>(v->substr(colon + 1));
      if (!port || *port == 0 || *port == 65535) {
        return webframe::make_error("--listen needs <addr:port> with a port from 1 to 65534");
      }
      opt.listen_port = *port;
      have_listen = true;
    } else if (a == "--store") {
      auto v = value();
      if (!v || v->empty()) return need("a file");
      opt.store = *v;
    } else if (a == "--ws-limit") {
      auto v = value();
      auto n = v ? parse_number<size_t>(*v) : std::nullopt;
      if (!n || *n == 0) return need("a positive number");
      opt.ws_limit = *n;
    } else if (a == "--ws-quiet-seconds") {
      auto v = value();
      auto n = v ? parse_number<int64_t>(*v) : std::nullopt;
      if (!n || *n <= 0 || *n > 86400) return need("a number of seconds from 1 to 86400");
      opt.ws_quiet_seconds = *n;
    } else if (a == "--genesis") {
      auto v = value();
      auto key = v ? from_hex_exact(*v, 32) : std::nullopt;
      if (!key) return need("a 64-hex-digit public key");
      PublicKey pk;
      std::copy(key->begin(), key->end(), pk.begin());
      // Repeated --genesis options add up in the order given, while a repeat of another option
      // with a value replaces the earlier one.
      opt.genesis.push_back(pk);
    } else if (a == "--cookie" || a == "--clock" || a == "--min-pow-difficulty" ||
               a == "--auto-sponsor" || a == "--seed-fixture") {
      if (!regtest) return webframe::make_error(a + " is a test switch and needs --regtest");
      // Handled before value() is called, because this switch takes no value and would swallow the
      // next option.
      if (a == "--auto-sponsor") {
        opt.auto_sponsor = true;
        continue;
      }
      auto v = value();
      if (!v) return need("a value");
      if (a == "--cookie") {
        // Besides the minimum length, from_hex refuses an odd count, so 17 digits fail too. The
        // cookie is kept as the hex text, not as bytes.
        if (v->size() < 16 || !from_hex(*v)) return need("at least 16 hex digits");
        opt.cookie = *v;
      } else if (a == "--clock") {
        auto n = parse_number<int64_t>(*v);
        if (!n || *n < 0) return need("Unix seconds");
        opt.clock = *n;
      } else if (a == "--min-pow-difficulty") {
        // Parsed as unsigned and range-checked before the cast, so 256 is refused rather than cut
        // down to 0.
        auto n = parse_number<unsigned>(*v);
        if (!n || *n > 255) return need("a number from 0 to 255");
        opt.min_pow_difficulty = static_cast<uint8_t>(*n);
      } else {
        opt.seed_fixture = *v;
      }
    } else {
      return webframe::make_error("unknown option: " + a);
    }
  }
  if (opt.data_dir.empty()) return webframe::make_error("--data-dir is required");
  if (start && !have_listen) return webframe::make_error("--listen is required");
  return opt;
}

}  // namespace devnode
