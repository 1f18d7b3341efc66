// JSON-RPC 2.0 request parsing and reply writing. The parser keeps the raw
// text of `params` as received, which request signatures are made over, and
// refuses what JSON parsers usually let pass (byte-order marks, doubled keys).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace devnode::rpc {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kAuthRequired = -32001,
  kAuthFailed = -32002,
  kContentNotFound = -32004,  // also spaces, offers and media that are not known
  kBadContentId = -32006,
  kNotSponsored = -32010,
};

struct RpcError {
  int code = kInternalError;
  std::string message;
};

struct Request {
  Json id;
  std::string method;
  Json params;                  // always an object
  std::string_view raw_params;  // points into the body; "{}" when absent
};

struct ParseFailure {
  RpcError error;
  Json id;  // null unless the id could be read
};

std::variant<Request, ParseFailure> parse_request(std::string_view body);

// Finds the text of a top-level member's value in an already valid JSON
// object text. Empty when absent.
std::string_view find_member_text(std::string_view object_text, std::string_view key);

// Replies, compact, with the key order the clients parse:
// {"jsonrpc","error":{"code","message"},"id"} and {"jsonrpc","id","result"}.
std::string error_reply(const Json& id, int code, std::string_view message);
std::string result_reply(const Json& id, const OrderedJson& result);

// Makes a text safe to put into an error message: printable ASCII only,
// double quotes turned into single quotes, at most `max_len` characters.
std::string sanitize_for_message(std::string_view text, size_t max_len = 80);

// Compact JSON text; invalid UTF-8 (impossible after parsing) is replaced.
std::string dump(const OrderedJson& value);

}  // namespace devnode::rpc
