// Inside the platform layer: the saver's guard against an X server that goes away. The run
// notices a lost connection at its next X request and ends; but a request inside the graphics
// driver at that moment may never return (Mesa's software path loops on a dead connection) or
// may crash. A watcher thread sees the connection hang up and, when the run has not ended
// shortly after, ends the process itself: exit code 1 and one line, never a hang. Any other
// end of the process after the server went away (a dialog's toolkit exits by itself) tells it
// too.
#pragma once

namespace kestravo {

// Starts watching the connection's socket (once per process).
void watchXServer(int connection);

// Says on standard error, once per process, that the X server went away.
void tellXServerGone();

}  // namespace kestravo
