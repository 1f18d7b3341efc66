/*
 * Builds one large menu of stock entries, trims it for three kinds of place, and compares what is
 * left with the expected actions. The menu is made from real WebKit items, so the test needs an X
 * display.
 */
#include "context_menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include <vector>

#include "gobject_ptr.h"

namespace webframe::gtk {
namespace {

using Actions = std::vector<WebKitContextMenuAction>;

// The engine's menus as it builds them for an image link, a page, a text
// field and a selection, all in one: what each place keeps of it.
TEST(ContextMenu, KeepsOnlyTheEditingEntriesOfTheirPlace) {
  // The menu's items are GTK actions underneath.
  setenv("GDK_BACKEND", "x11", 0);
  // Must come before the first menu item is made; without a display the test stops here.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
  const Actions engine = {
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
      WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
  };
  // The first row expects an empty menu, which covers the false result of trim_context_menu.
  struct Case {
    const char* place;
    bool editable, selection;
    Actions left;
  } cases[] = {
      {"a tile or a list", false, false, {}},
      {"selected text", false, true, {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"a text field",
       true,
       false,
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    // A fresh menu for each case, since trimming changes it in place.
    auto menu = GObjectPtr<WebKitContextMenu>::adopt(webkit_context_menu_new());
    for (const WebKitContextMenuAction action : engine) {
      webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_from_stock_action(action));
      // A separator after each of the 14 entries makes 28 items, so separators also stand between
      // and after the entries that are kept.
      webkit_context_menu_append(menu.get(), webkit_context_menu_item_new_separator());
    }
    // The result must agree with the list: false for the tile, true for the other two.
    EXPECT_EQ(trim_context_menu(menu.get(), c.editable, c.selection), !c.left.empty());
    Actions left;
    for (GList* it = webkit_context_menu_get_items(menu.get()); it; it = it->next) {
      left.push_back(
          webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(it->data)));
    }
    // Compares order as well as content: Cut, Copy, Paste as they were appended. A separator left
    // behind would add an element and fail here.
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace webframe::gtk
