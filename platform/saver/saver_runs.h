// Inside the platform layer: the two ways the framework runs the saver window, on the X
// server and headless into picture files, and the idle watcher that starts the full-screen
// show as a child process. Each returns the process's exit code.
#pragma once

#include "platform/saver/saver_command_line.h"
#include "platform/saver/screensaver.h"

namespace kestravo {

int runX11Saver(const SaverCommand& command, WNDPROC saverProc);
int runHeadlessSaver(const HeadlessOptions& options, WNDPROC saverProc);
// programName: how this program was started (argv[0]), should /proc/self/exe be missing.
int runIdleWatcher(const SaverCommand& command, const char* programName);

// A hack that XScreenSaver started with a command line that is refused: its window is left
// black until XScreenSaver ends it (an exit would have it started again and again). Returns
// exitCode then, or at once when there is no window to keep.
int stayBlackUntilTold(int exitCode);

}  // namespace kestravo
