#include "ui_thread.h"

#include <glib.h>

#include <memory>

namespace webframe::gtk {

void post_to_ui(std::function<void()> fn) {
  auto* boxed = std::make_unique<std::function<void()>>(std::move(fn)).release();
  // Default priority, not idle: replies and events must not wait behind
  // redraws and layout.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed,
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
}

}  // namespace webframe::gtk
