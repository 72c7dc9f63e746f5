/*
 * Starts GTK once, on X11 only, and empties its event queue.
 */
#include "platform/gtk_session.h"

#include <gtk/gtk.h>

namespace platform {

bool GtkReady() {
  // Runs only on the first call; a failure stays cached too.
  static const bool ready = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

void GtkDrainEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace platform
