// The quit message of the window thread: a failure anywhere posts it with exit code 1, and
// the screen-saver framework's message loop ends at the next retrieval (before any timer
// message), exiting with its code.
#pragma once

namespace kestravo {

void PostQuitMessage(int exitCode);
// True when a quit message is waiting; its code goes to *exitCode when not null.
bool isQuitPending(int* exitCode);
// Takes the pending quit message away (the loop ends with it; tests start clean).
void clearQuitMessage();

}  // namespace kestravo
