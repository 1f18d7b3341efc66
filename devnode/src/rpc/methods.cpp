/*
 * Checks each row before storing it in the method table and throws std::logic_error on a bad one.
 */
#include "rpc/methods.h"

#include <stdexcept>

namespace devnode::rpc {

void add_method(MethodTable& table, std::string_view name, MethodSpec spec) {
  const std::string key(name);
  if (!spec.run) throw std::logic_error("method " + key + " has no body");
  // Catches both mismatches: a private row that names no user member, and a user_param on another
  // access class.
  if ((spec.access == Access::kUserPrivate) != (spec.user_param != nullptr)) {
    throw std::logic_error("method " + key + ": a user_param goes with Access::kUserPrivate");
  }
  if (!table.emplace(key, std::move(spec)).second) {
    throw std::logic_error("method " + key + " is registered twice");
  }
}

}  // namespace devnode::rpc
