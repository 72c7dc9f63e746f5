// GTK, started once for the windows the program shows through it (the set-up dialog and
// message boxes). It runs on X11, like the rest of the program.
#pragma once

namespace platform {

// Starts GTK on the first call; false when it cannot (no display).
bool GtkReady();

// Handles pending GTK events until none is left, so closed windows leave the screen.
void GtkDrainEvents();

}  // namespace platform
