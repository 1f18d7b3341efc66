// The program's side of the web-view application: the command handler, the
// setup hook and the window-event handler that carry calls into the host's
// core and replies back out.
#pragma once

#include <memory>
#include <string>

#include "webframe/app.h"

namespace lanternhub {

// The application handle, once setup has it; window events that arrive
// before that are ignored.
struct HostHandle {
  webframe::AppHandle app;
};

bool handle_invoke(webframe::Invocation& call);

// The file scheme's answer: a tile icon that list_apps names, or nothing.
webframe::Result<webframe::FileAnswer> serve_tile_icon(webframe::AppHandle app,
                                                       const std::string& path);

webframe::Result<void> setup_app(webframe::AppHandle app, HostHandle& handle);

void handle_window_event(const HostHandle& handle, webframe::Window& window,
                         const webframe::WindowEvent& event);

// Once the event loop has ended: returns only when the node has ended (the
// stop's SIGTERM, at most its grace time, then SIGKILL), so the node never
// outlives the host holding its folder's lock and port.
void finish_before_exit(const HostHandle& handle);

}  // namespace lanternhub
