/*
 * Strips a WebKit context menu down to the editing entries that fit the place clicked, and reports
 * whether any are left. A first pass collects what to drop and a second removes it.
 */
#include "context_menu.h"

#include <vector>

namespace webframe::gtk {

namespace {

bool kept(WebKitContextMenuAction action, bool editable, bool selection) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return editable;
    // A text field keeps Copy even with nothing selected; elsewhere it needs a selection.
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return editable || selection;
    default:
      return false;
  }
}

}  // namespace

bool trim_context_menu(WebKitContextMenu* menu, bool editable, bool selection) {
  // Collected first because removing an item during the walk would free the list node that
  // it->next is read from.
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    // Separators go too: what is kept is one short group.
    if (webkit_context_menu_item_is_separator(item) ||
        !kept(webkit_context_menu_item_get_stock_action(item), editable, selection)) {
      dropped.push_back(item);
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace webframe::gtk
