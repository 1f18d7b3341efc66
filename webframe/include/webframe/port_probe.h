#pragma once

#include <cstdint>

namespace webframe {

// True when a server could bind 127.0.0.1:port right now: binds with
// SO_REUSEADDR and listens, as a server would, then closes again.
bool loopback_port_free(uint16_t port);

}  // namespace webframe
