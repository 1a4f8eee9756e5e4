// Inside the platform layer: SIGTERM and SIGINT close the saver window normally. The handler
// notes the request and wakes the message loop through a pipe the loop polls.
#pragma once

namespace kestravo {

void catchStopSignals();
// The pipe's end to poll for reading (-1 when it could not be made).
int stopSignalFd();
// True once for each request that came (the pipe is emptied too).
bool takeStopRequest();
// True once any request has come in this run, taken or not.
bool stopWasRequested();

}  // namespace kestravo
