// The saver window's procedure: creates the scene when the window is created, runs the frame
// clock from a 1 ms window timer (at most one frame every 20 ms), shuts the show down when
// the window goes, and swallows a few early or isolated mouse moves so that they do not close
// the saver.
#pragma once

#include <cstdint>

#include "host/saver_host.h"
#include "platform/saver/screensaver.h"
#include "platform/system/types.h"

namespace kestravo {

// The host the procedure drives (set once, before the window is created).
void setSaverHost(SaverHost* host);

// State of the frame clock and the mouse filter (window thread only).
struct FrameClock {
    bool frameIdle = false;          // the host exists and no frame is running
    std::int32_t lastFrameTime = 0;  // clock at the start of the last frame, ms
    std::int32_t mouseBudget = 10;   // mouse moves still to swallow, in units of 2
    std::int32_t lastRefill = 0;     // clock at the last budget refill, ms
    bool refillStarted = false;      // lastRefill has been set by the first message
    bool frameRunning = false;       // renderFrame is on the stack
    bool shutdownPending = false;    // the window went while a frame was running
    bool shutDown = false;           // the host has been shut down (once only)
};

FrameClock& frameClock();
// Back to the state at program start (tests).
void resetFrameClock();

constexpr UINT_PTR kFrameTimerId = 1;

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void createScene(HWND window);
void frameTick();

}  // namespace kestravo
