// Serves the context's asset table under the app scheme.
#pragma once

namespace webframe {
class AppCore;
}

namespace webframe::gtk {

// Registers the scheme on the core's web context and marks it secure and
// CORS-enabled. UI thread, before any web view loads.
void register_asset_protocol(AppCore& core);

}  // namespace webframe::gtk
