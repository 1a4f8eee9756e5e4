// The saver as a Wayland client: full screen on every output (/s, and --root without an X
// display), or in a window of its own (--window).
#pragma once

#include <string>

#include "platform/saver/saver_command_line.h"
#include "platform/saver/screensaver.h"

namespace kestravo {

// Connects to the compositor at $WAYLAND_DISPLAY and makes it the display the device draws
// on. False, with a one-line reason in problem, when no compositor answers or EGL has no
// Wayland platform.
bool openWaylandDisplay(std::string* problem);
// Runs the saver window on the display opened above; returns the process's exit code.
int runWaylandSaver(const SaverCommand& command, WNDPROC saverProc);

}  // namespace kestravo
