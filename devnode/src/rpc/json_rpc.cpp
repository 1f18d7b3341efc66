/*
 * Turns a request body into a checked Request or a ParseFailure, and writes the replies.
 * parse_request() has the strict reader vet the whole text, checks the envelope members, then has
 * find_member_text() scan the same body again for the untouched text of `params`. The small
 * scanners rely on that first pass and check little themselves. Request::raw_params is a view, so
 * the body must outlive the Request. Both kinds of reply end in dump().
 */
#include "rpc/json_rpc.h"

#include "webframe/strict_json.h"

namespace devnode::rpc {
namespace {

// Counted with the outermost value as level 0, so 65 nested arrays pass and 66 do not. The
// kTooDeep message spells the number out and has to change along with it.
constexpr int kMaxDepth = 64;

// Returns t.size() when nothing but whitespace is left, so callers test the bound before they
// index.
size_t skip_ws(std::string_view t, size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// Picks the length by range and puts six bits into each trailing byte: U+00FC becomes 0xc0|3,
// 0x80|0x3c, that is C3 BC.
void append_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xc0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xe0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    *out += static_cast<char>(0xf0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a string starting at the opening quote; returns the index after
// the closing quote, or npos. Decodes into `out` when given.
size_t scan_string(std::string_view t, size_t i, std::string* out) {
  if (i >= t.size() || t[i] != '"') return std::string_view::npos;
  ++i;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') return i + 1;
    // Plain bytes are copied one at a time. That keeps multi-byte UTF-8 whole, as its bytes are
    // all 0x80 or above and cannot look like a quote or a backslash.
    if (c != '\\') {
      if (out) *out += c;
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) return std::string_view::npos;
    const char e = t[i + 1];
    // Steps over the backslash and the character after it together, so an escaped quote does not
    // end the string.
    i += 2;
    if (e != 'u') {
      if (out) {
        switch (e) {
          case 'b':
            *out += '\b';
            break;
          case 'f':
            *out += '\f';
            break;
          case 'n':
            *out += '\n';
            break;
          case 'r':
            *out += '\r';
            break;
          case 't':
            *out += '\t';
            break;
          // Quote, backslash and slash stand for themselves; valid JSON has no other escapes left
          // at this point.
          default:
            *out += e;
            break;
        }
      }
      continue;
    }
    if (i + 4 > t.size()) return std::string_view::npos;
    uint32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(t[i + k]);
      if (d < 0) return std::string_view::npos;
      cp = cp << 4 | static_cast<uint32_t>(d);
    }
    i += 4;
    if (cp >= 0xd800 && cp < 0xdc00 && i + 6 <= t.size() && t[i] == '\\' && t[i + 1] == 'u') {
      uint32_t lo = 0;
      bool ok = true;
      for (int k = 0; k < 4; ++k) {
        const int d = hex_digit(t[i + 2 + k]);
        if (d < 0) ok = false;
        lo = lo << 4 | static_cast<uint32_t>(d < 0 ? 0 : d);
      }
      // Only a matching low half is consumed. Otherwise i stays put and the second escape is read
      // by itself on the next turn.
      if (ok && lo >= 0xdc00 && lo < 0xe000) {
        cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
        i += 6;
      }
    }
    if (out) append_utf8(out, cp);
  }
  return std::string_view::npos;
}

// Skips one value of valid JSON without recursion.
size_t skip_value(std::string_view t, size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '"') return scan_string(t, i, nullptr);
  if (t[i] == '{' || t[i] == '[') {
    // One counter serves both kinds of bracket, which is enough because the reader has already
    // matched them. Strings are skipped whole, so a "}" inside one does not count.
    size_t depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = scan_string(t, i, nullptr);
        if (i == std::string_view::npos) return i;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        // The first character is an opening bracket, so depth is at least 1 here and cannot wrap
        // below zero.
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return std::string_view::npos;
  }
  // Numbers, true, false and null run up to the next delimiter or the end of the text.
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\t' &&
         t[i] != '\n' && t[i] != '\r') {
    ++i;
  }
  return i;
}

// Unsigned is tested first because is_number_integer() is also true for unsigned values, and an id
// above the int64_t range would be mangled. Null, arrays and objects become null.
OrderedJson scalar_to_ordered(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>();
  return nullptr;
}

ParseFailure failure(int code, std::string message, Json id = nullptr) {
  return ParseFailure{RpcError{code, std::move(message)}, std::move(id)};
}

}  // namespace

std::string_view find_member_text(std::string_view t, std::string_view key) {
  size_t i = skip_ws(t, 0);
  if (i >= t.size() || t[i] != '{') return {};
  ++i;
  for (;;) {
    i = skip_ws(t, i);
    if (i >= t.size() || t[i] == '}') return {};
    std::string name;
    i = scan_string(t, i, &name);
    if (i == std::string_view::npos) return {};
    i = skip_ws(t, i);
    if (i >= t.size() || t[i] != ':') return {};
    i = skip_ws(t, i + 1);
    // Whitespace before the value is already skipped and skip_value() stops right behind it, so
    // the view holds the value's text and nothing around it.
    const size_t start = i;
    i = skip_value(t, i);
    if (i == std::string_view::npos) return {};
    if (name == key) return t.substr(start, i - start);
    i = skip_ws(t, i);
    if (i >= t.size() || t[i] != ',') return {};
    ++i;
  }
}

// The id is read before the other members so that later failures can echo it; failures up to that
// point carry a null id.
std::variant<Request, ParseFailure> parse_request(std::string_view body) {
  // Ill-formed UTF-8 is left to the reader so that the message names where
  // it stands.
  webframe::StrictJsonOptions options;
  options.check_utf8_first = false;
  options.max_depth = kMaxDepth;
  auto read = webframe::read_json_strict(body, options);
  // Each fault returns, so read.value is dereferenced only after kNone.
  switch (read.fault) {
    case webframe::JsonFault::kNone:
      break;
    case webframe::JsonFault::kByteOrderMark:
      return failure(kParseError, "Parse error: a byte-order mark is not allowed");
    case webframe::JsonFault::kDoubledKey:
      return failure(kParseError,
                     "Parse error: duplicate key " + sanitize_for_message(read.detail, 40));
    case webframe::JsonFault::kTooDeep:
      return failure(kParseError, "Parse error: nesting deeper than 64 levels");
    case webframe::JsonFault::kInvalidUtf8:
    case webframe::JsonFault::kSyntax:
      return failure(kParseError, "Parse error: " + sanitize_for_message(read.reader_message, 120));
  }
  Json doc = std::move(*read.value);
  if (doc.is_array()) {
    return failure(kInvalidRequest, "Invalid request: batch requests are not supported");
  }
  if (!doc.is_object()) return failure(kInvalidRequest, "Invalid request: expected a JSON object");

  Json id = nullptr;
  const auto id_it = doc.find("id");
  if (id_it == doc.end()) {
    return failure(kInvalidRequest,
                   "Invalid request: id is required (notifications are not supported)");
  }
  // An explicit null id is refused here as well.
  if (!id_it->is_number() && !id_it->is_string()) {
    return failure(kInvalidRequest, "Invalid request: id must be a number or a text");
  }
  id = *id_it;
  const auto ver = doc.find("jsonrpc");
  if (ver == doc.end() || !ver->is_string() || ver->get_ref<const std::string&>() != "2.0") {
    return failure(kInvalidRequest, "Invalid request: jsonrpc must be 2.0", id);
  }
  const auto method = doc.find("method");
  if (method == doc.end() || !method->is_string() ||
      method->get_ref<const std::string&>().empty()) {
    return failure(kInvalidRequest, "Invalid request: method must be a non-empty text", id);
  }
  Request req;
  req.id = id;
  req.method = method->get<std::string>();
  const auto params = doc.find("params");
  if (params == doc.end()) {
    req.params = Json::object();
    // Views a string literal, so this one does not depend on the body's lifetime.
    req.raw_params = "{}";
  } else if (!params->is_object()) {
    return failure(kInvalidParams, "Invalid params: params must be an object", id);
  } else {
    req.params = std::move(*params);
    // Taken from the body and not from a dump of the parsed value, which could differ in spacing,
    // escapes and key order and so break signatures made over the text.
    req.raw_params = find_member_text(body, "params");
    if (req.raw_params.empty()) {
      return failure(kInternalError, "Internal error: params text not found", id);
    }
  }
  return req;
}

std::string sanitize_for_message(std::string_view text, size_t max_len) {
  std::string out;
  for (const char c : text) {
    if (out.size() >= max_len) {
      out += "...";
      break;
    }
    if (c == '"') {
      out += '\'';
    } else if (c >= 0x20 && c < 0x7f) {
      out += c;
    } else {
      out += '?';
    }
  }
  return out;
}

// The -1 gives compact output and false keeps non-ASCII text as UTF-8. The replace handler matters
// because the default one throws on invalid UTF-8.
std::string dump(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string error_reply(const Json& id, int code, std::string_view message) {
  // OrderedJson writes members in the order they are assigned, so the order of these statements is
  // part of the reply format.
  OrderedJson reply;
  reply["jsonrpc"] = "2.0";
  OrderedJson err;
  err["code"] = code;
  err["message"] = sanitize_for_message(message, 300);
  reply["error"] = std::move(err);
  reply["id"] = scalar_to_ordered(id);
  return dump(reply);
}

std::string result_reply(const Json& id, const OrderedJson& result) {
  OrderedJson reply;
  reply["jsonrpc"] = "2.0";
  reply["id"] = scalar_to_ordered(id);
  reply["result"] = result;
  return dump(reply);
}

}  // namespace devnode::rpc
