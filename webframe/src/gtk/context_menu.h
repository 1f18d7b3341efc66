// What a right click offers in the apps' windows. The engine's own menu
// speaks of browsing (Back, Reload, "Open Image in New Window", "Save Image
// As…"), which means nothing in a window that is an app; only editing text
// keeps its menu: Cut, Copy and Paste in a text field, Copy on selected text.
#pragma once

#include <webkit2/webkit2.h>

namespace webframe::gtk {

// Drops every entry of `menu` that is not kept for this place; true when
// something is left to show.
bool trim_context_menu(WebKitContextMenu* menu, bool editable, bool selection);

}  // namespace webframe::gtk
