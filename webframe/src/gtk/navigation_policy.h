// Where a window's top frame may go: its own origin only. A web page asked
// for instead is opened with the system's handler; anything else is refused,
// so a trusted window never shows foreign content. (Frames are held to the
// origin by the pages' frame-src policy.)
#pragma once

#include <string_view>

namespace webframe::gtk {

enum class NavigationVerdict {
  kAllow,           // a page of the app origin (or an empty about: page)
  kOpenExternally,  // an http(s) URL: handed to the shell plug-in's opener
  kRefuse,          // everything else
};

NavigationVerdict top_level_navigation_verdict(std::string_view uri);

}  // namespace webframe::gtk
