// Modal dialogs from a dialog template, shown with GTK 3 on the X display ($DISPLAY).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/dialog/dialog_controls.h"
#include "platform/dialog/dialog_template.h"

namespace kestravo {

// Builds the dialog's window and controls (placed at their dialog-unit positions converted
// with the base units of the dialog font, in tab order), sends WM_INITDIALOG, shows the
// window centred on the screen and dispatches push-button presses as WM_COMMAND until the
// procedure calls endDialog, whose result it returns. The window has no close box; closing
// requests of the window manager, Enter and Escape are ignored. owner: an X window the
// dialog stays on top of, or 0. Returns -1 when there is no display to show it on.
int runModalDialog(const DialogTemplate& dialog, HWND owner, DialogProcedure& procedure);

}  // namespace kestravo
