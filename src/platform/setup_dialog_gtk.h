// Shows a dialog template as a real GTK 3 window and runs it modally with its procedure:
// widgets placed from the template's dialog-unit geometry, their signals turned into the
// commands the procedure expects, closing and Escape turned into the cancel command.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

// Runs the dialog until its procedure ends it and returns the result it ended with, or
// -1 when GTK cannot start (no display). The window is gone from the screen on return.
// An exception thrown by the procedure is carried out of the toolkit's callbacks and
// rethrown here once the window is destroyed.
intptr_t RunModalDialog(const DialogTemplate& dialog, DialogProcedure procedure);

// Every widget made from an item is named "ctl-<id>" (so the two labels are both
// "ctl-0"). Returns the first such widget under root in creation order, or nullptr.
GtkWidget* FindDialogControl(GtkWidget* root, int id);

// Mnemonic text for GTK: "&x" marks the mnemonic, "&&" is a literal "&", and GTK's own
// marker "_" is doubled so that it shows as itself.
std::string ToGtkMnemonic(const std::string& text);

}  // namespace platform
