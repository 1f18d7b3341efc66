#include "command_handler.h"

#include <cmath>

#include "shell_commands.h"
#include "webframe/plugins.h"

namespace framelet {

using webframe::Json;
using webframe::make_error;
using webframe::OrderedJson;
using webframe::Result;

namespace {

std::string invalid_args(const std::string& command, std::string_view key,
                         const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + command + "`: " + reason;
}

Result<const Json*> member(const webframe::Invocation& call, std::string_view key) {
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    if (it != call.args.end()) return &*it;
  }
  return make_error(invalid_args(
      call.name, key, "command " + call.name + " missing required key " + std::string(key)));
}

Result<std::string> text_arg(const webframe::Invocation& call, std::string_view key) {
  auto v = member(call, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) {
    return make_error(invalid_args(
        call.name, key, std::string("invalid type: ") + (*v)->type_name() + ", expected a string"));
  }
  return (*v)->get<std::string>();
}

// A text, or null for "no value".
Result<std::optional<std::string>> optional_text_arg(const webframe::Invocation& call,
                                                     std::string_view key) {
  auto v = member(call, key);
  if (!v) return std::move(v).take_error();
  if ((*v)->is_null()) return std::optional<std::string>();
  if (!(*v)->is_string()) {
    return make_error(invalid_args(
        call.name, key,
        std::string("invalid type: ") + (*v)->type_name() + ", expected a string or null"));
  }
  return std::optional<std::string>((*v)->get<std::string>());
}

Result<int64_t> revision_arg(const webframe::Invocation& call, std::string_view key) {
  auto v = member(call, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_number() || !((*v)->get<double>() >= 0) ||
      (*v)->get<double>() != std::floor((*v)->get<double>())) {
    return make_error(invalid_args(call.name, key, "expected a whole number of at least 0"));
  }
  return (*v)->is_number_float() ? static_cast<int64_t>((*v)->get<double>()) : (*v)->get<int64_t>();
}

OrderedJson changes_json(const SharedChanges& c) {
  OrderedJson changes = OrderedJson::object();
  for (const auto& [key, value] : c.changes) {
    changes[key] = value ? OrderedJson(*value) : OrderedJson(nullptr);
  }
  OrderedJson out;
  out["revision"] = c.revision;
  out["changes"] = std::move(changes);
  return out;
}

}  // namespace

bool handle_command(webframe::Invocation& call, const AppState& state,
                    const BrowserStorage& storage) {
  const std::string& name = call.name;
  webframe::Reply& reply = call.reply;
  if (name == "get_rpc_config") {
    auto config = get_rpc_config(state);
    if (config) {
      reply.resolve_ordered(*config);
    } else {
      reply.reject_text(config.error());
    }
  } else if (name == "request_navigate") {
    auto app = text_arg(call, "app");
    auto path = app ? text_arg(call, "path") : Result<std::string>(make_error(""));
    if (!app || !path) {
      reply.reject_text(!app ? app.error() : path.error());
      return true;
    }
    auto written = request_navigate(state, *app, *path);
    if (written) {
      reply.resolve(nullptr);
    } else {
      reply.reject_text(written.error());
    }
  } else if (name == "poll_route") {
    auto route = poll_route(state);
    reply.resolve(route ? Json(*route) : Json(nullptr));
  } else if (name == "focus_self") {
    if (call.window) focus_self(*call.window);
    reply.resolve(nullptr);
  } else if (name == "open_external_url") {
    auto url = text_arg(call, "url");
    if (!url) {
      reply.reject_text(url.error());
      return true;
    }
    auto opened = open_external_url(*url, [app = call.app](const std::string& u) -> Result<void> {
      auto* shell = app.plugin<webframe::ShellPlugin>();
      if (shell == nullptr) return make_error("Opening URLs is not enabled");
      return shell->open(u);
    });
    if (opened) {
      reply.resolve(nullptr);
    } else {
      reply.reject_text(opened.error());
    }
  } else if (name == "shared_storage_read") {
    auto since = revision_arg(call, "since");
    if (!since) {
      reply.reject_text(since.error());
      return true;
    }
    auto changes = storage.read(*since);
    if (changes) {
      reply.resolve_ordered(changes_json(*changes));
    } else {
      reply.reject_text(changes.error());
    }
  } else if (name == "shared_storage_write") {
    auto key = text_arg(call, "key");
    auto value =
        key ? optional_text_arg(call, "value") : Result<std::optional<std::string>>(make_error(""));
    if (!key || !value) {
      reply.reject_text(!key ? key.error() : value.error());
      return true;
    }
    if (key->empty()) {
      reply.reject_text(invalid_args(name, "key", "the key is empty"));
      return true;
    }
    auto revision = storage.write(*key, *value);
    if (revision) {
      reply.resolve(Json{{"revision", *revision}});
    } else {
      reply.reject_text(revision.error());
    }
  } else if (name == "storage_protection_key") {
    // The Secret Service may take its time; the UI thread does not wait.
    call.app.runtime().post([storage, r = std::make_shared<webframe::Reply>(std::move(reply))] {
      auto key = storage.protection_key();
      if (key) {
        r->resolve(*key);
      } else {
        r->reject_text(key.error());
      }
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace framelet
