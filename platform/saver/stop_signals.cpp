/*
 * Turns SIGTERM and SIGINT into a request that the message loop takes on its own thread. The
 * handler sets two flags and writes a byte to a non-blocking pipe whose read end the loop can poll
 * to wake. takeStopRequest empties the pipe and clears the one-shot flag, while the other flag
 * stays set.
 */
#include "platform/saver/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace kestravo {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t stopEverRequested = 0;
int signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    stopRequested = 1;
    stopEverRequested = 1;
    if (signalPipe[1] >= 0) {
        // The write end is non-blocking, so when the pipe is full the byte is dropped instead of
        // blocking the handler; the flag still records the request.
        ssize_t ignored = write(signalPipe[1], "x", 1);
        (void)ignored;
    }
}

}  // namespace

void catchStopSignals() {
    // Made once; if it fails, both ends stay -1 and only the flags carry requests.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A program that starts itself again keeps them blocked meanwhile: one sent then comes now.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

int stopSignalFd() {
    return signalPipe[0];
}

bool takeStopRequest() {
    if (signalPipe[0] >= 0) {
        char drained[16];
        // Reads until the pipe is empty, so many signals still yield a single request.
        while (read(signalPipe[0], drained, sizeof(drained)) > 0) {
        }
    }
    if (stopRequested == 0) {
        return false;
    }
    stopRequested = 0;
    return true;
}

bool stopWasRequested() {
    return stopEverRequested != 0;
}

}  // namespace kestravo
