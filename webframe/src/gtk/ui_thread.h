// Queues work on the GLib main context that the UI thread runs.
#pragma once

#include <functional>

namespace webframe::gtk {

// Runs `fn` on the UI thread from the main loop, never inline, so a caller
// on the UI thread is not re-entered. Safe from any thread.
void post_to_ui(std::function<void()> fn);

}  // namespace webframe::gtk
