// lanternhub's compiled-in configuration: product, the one window, the
// content-security policy, the plug-in settings, the window icon and the
// embedded asset table with the desktop UI.
#pragma once

#include <string_view>

#include "webframe/app.h"

namespace lanternhub {

inline constexpr std::string_view kProductName = "Korvalent";
inline constexpr std::string_view kProductVersion = "0.1.5";
inline constexpr std::string_view kProductIdentifier = "com.korvalent.desktop";

// The tile icons come from the file scheme's origin, which serves nothing
// but the icons that list_apps names.
inline constexpr std::string_view kIconScheme = "asset";
inline constexpr std::string_view kHostPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: asset://localhost; connect-src 'self' http://127.0.0.1:*; "
    "frame-src 'self'; "
    "worker-src 'self' blob:";

// Built once per run, before the application exists; reads nothing.
webframe::AppContext build_host_context();

}  // namespace lanternhub
