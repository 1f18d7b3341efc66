// Loopback ports for tests, picked by the system rather than fixed, so that
// parallel tests do not collide.
#pragma once

#include <cstdint>

namespace webframe::testing {

// A loopback port that was free a moment ago and that nothing listens on
// (connecting to it is refused), picked at random below the system's range
// for outgoing connections; 0 when none could be had.
uint16_t free_port();

// A port p such that p and p + 1 (a node's peer and RPC ports) are both free
// on the loopback address, as a server would probe them; 0 when none was found.
uint16_t free_port_pair();

}  // namespace webframe::testing
