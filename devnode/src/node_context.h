// What every RPC method may use: the node's settings, its identity, its
// store, its event hub and its clock.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "events.h"
#include "node_settings.h"
#include "store.h"
#include "verify/signature.h"

namespace devnode {

inline constexpr std::string_view kNodeVersion = "0.1.0";

struct NodeContext {
  NodeSettings settings;
  const KeyPair& key;
  Store& store;
  EventHub& events;
  const Clock& clock;
};

}  // namespace devnode
