/*
 * Drives the saver's host from window messages. ScreenSaverProc creates the scene on WM_CREATE and
 * starts a timer, and each timer tick renders a frame through the host set by setSaverHost, at
 * most one every 20 ms. WM_DESTROY shuts the host down once. All timing and flags live in the
 * single FrameClock from frameClock, and resetFrameClock replaces it. Mouse moves spend a budget
 * that refills over time.
 */
#include "saver/kestravo.h"

#include "platform/system/clock.h"
#include "settings/settings.h"

namespace kestravo {

namespace {

// Every use checks for null, so without a host messages still pass but nothing is created or
// drawn.
SaverHost* saverHost = nullptr;

std::int32_t now32() {
    return static_cast<std::int32_t>(timeGetTime());
}

// One unit back per 100 ms, up to 4, so that a single isolated move is swallowed later on.
void refillMouseBudget() {
    FrameClock& clock = frameClock();
    // The first call only starts the refill clock; lastRefill + 100 is then ahead of now, so
    // nothing is added yet.
    if (!clock.refillStarted) {
        clock.refillStarted = true;
        clock.lastRefill = now32();
    }
    std::int32_t now = now32();
    // Wrapping add: the clock is an unsigned count read as signed.
    std::int32_t refillDue =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.lastRefill) + 100u);
    if (refillDue < now && clock.mouseBudget < 4) {
        clock.mouseBudget += 1;
        clock.lastRefill = now32();
    }
}

void shutdownHost() {
    FrameClock& clock = frameClock();
    clock.shutdownPending = false;
    // The shutDown flag keeps the host's shutdown to one call, even if WM_DESTROY and a finished
    // frame both arrive here.
    if (!clock.shutDown && saverHost != nullptr) {
        clock.shutDown = true;
        saverHost->shutdown();
    }
}

}  // namespace

void setSaverHost(SaverHost* host) {
    saverHost = host;
}

FrameClock& frameClock() {
    static FrameClock clock;
    return clock;
}

void resetFrameClock() {
    frameClock() = FrameClock{};
}

void createScene(HWND window) {
    // Without a host or a created device, initScene is never tried.
    if (saverHost == nullptr || FAILED(saverHost->create(window))) {
        recordError(".\\Kestravo.cpp", 81);
        return;
    }
    if (FAILED(saverHost->initScene())) {
        recordError(".\\Kestravo.cpp", 82);
    }
}

void frameTick() {
    FrameClock& clock = frameClock();
    std::int32_t now = now32();
    std::int32_t elapsed = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(clock.lastFrameTime));
    if (elapsed >= 20 || clock.lastFrameTime > now) {
        // frameIdle stays false while the frame runs, so a WM_TIMER from messages the frame pumps
        // cannot start a nested frame.
        clock.frameIdle = false;
        clock.frameRunning = true;
        clock.lastFrameTime = now;
        if (saverHost != nullptr) {
            saverHost->renderFrame();
        }
        clock.frameRunning = false;
        if (clock.shutdownPending) {
            shutdownHost();
            // frameIdle stays false after this return, so later timer ticks draw nothing.
            return;
        }
        clock.frameIdle = true;
    }
}

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameClock& clock = frameClock();
    refillMouseBudget();

    switch (message) {
        case WM_CREATE:
            createScene(window);
            clock.frameIdle = true;
            // The 1 ms timer only polls; frameTick's 20 ms test sets the pace.
            SetTimer(window, kFrameTimerId, 1, nullptr);
            break;
        case WM_DESTROY:
            KillTimer(window, kFrameTimerId);
            clock.frameIdle = false;
            // A frame still running here has pumped messages itself; everything is on this
            // thread, so waiting for it would never end: it shuts the host down when it returns.
            if (clock.frameRunning) {
                clock.shutdownPending = true;
            } else {
                shutdownHost();
            }
            break;
        case WM_TIMER:
            if (clock.frameIdle) {
                frameTick();
            }
            break;
        case WM_MOUSEMOVE:
            // Each move costs 2, and a refill gives back 1. From a budget of 4, the first move is
            // swallowed with 2 left. The second drops it to 0 and goes on to DefScreenSaverProc.
            clock.mouseBudget -= 2;
            if (clock.mouseBudget > 0) {
                return 0;
            }
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

}  // namespace kestravo
