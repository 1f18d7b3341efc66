// Serves the context's asset table under the app scheme.
#pragma once

#include <string>

#include "webframe/app.h"

namespace webframe {
class AppCore;
}

namespace webframe::gtk {

// Registers the scheme on the core's web context and marks it secure and
// CORS-enabled. UI thread, before any web view loads.
void register_asset_protocol(AppCore& core);

// Registers `scheme` answered by `server`, marked secure (so pages of the
// app origin load from it without a mixed-content refusal) but not
// CORS-enabled: pages may show its images, not read them.
void register_file_protocol(AppCore& core, const std::string& scheme, FileServer server);

}  // namespace webframe::gtk
