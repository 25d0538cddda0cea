#include "shell/gtk/gtk_ui_thread.h"

#include <glib.h>

namespace zr::shell::gtk {

void post_to_main_loop(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(data);
        try {
          (*fn)();
        } catch (...) {
          // work posted by the back end never takes the loop down
        }
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zr::shell::gtk
