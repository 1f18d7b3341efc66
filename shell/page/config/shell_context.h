// framelet's compiled-in configuration, the same in all six builds: product,
// the one window, the content-security policy and the plug-in settings. The
// builds differ only in the asset table handed in.
#pragma once

#include <string_view>

#include "webframe/app.h"

namespace framelet {

inline constexpr std::string_view kProductName = "Korvalent Chat";
inline constexpr std::string_view kProductVersion = "0.1.0";
inline constexpr std::string_view kProductIdentifier = "com.korvalent.framelet";

inline constexpr std::string_view kShellPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* "
    "ws://127.0.0.1:* ws://localhost:*; frame-src 'self'; worker-src 'self' blob:";

// Built once per run on the context thread; reads nothing.
webframe::AppContext build_shell_context(webframe::AssetTable assets);

}  // namespace framelet
