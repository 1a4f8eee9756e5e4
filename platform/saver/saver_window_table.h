// Inside the platform layer: the framework's record of its windows, their timers and the
// posted-message queue, shared by the X11 and headless runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/saver/screensaver.h"

namespace kestravo {

using SaverClock = std::chrono::steady_clock;

struct SaverWindowInfo {
    WNDPROC proc = nullptr;
    HWND parent = 0;
    bool closesOnInput = false;  // the full-screen saver closes on input
    bool ownsNative = true;      // the native window is ours to remove
    bool hasStartPoint = false;  // the pointer's place when the window was created
    int startX = 0;
    int startY = 0;
    bool destroyed = false;
};

struct SaverTimer {
    UINT elapse = 0;
    SaverClock::time_point due;
};

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the window system behind the framework does for it.
struct SaverWindowSystem {
    // A hidden black child window of the given size (the windows of a multi-head device's
    // other heads, which the device places over their monitors); 0 on failure.
    std::function<HWND(HWND parent, int width, int height)> createChild;
    // Removes a native window the framework created.
    std::function<void(HWND window)> destroyNative;
};

class SaverWindowTable {
  public:
    void setWindowSystem(SaverWindowSystem system) { windowSystem = std::move(system); }
    const SaverWindowSystem& system() const { return windowSystem; }

    void add(HWND window, const SaverWindowInfo& info) { windows[window] = info; }
    SaverWindowInfo* find(HWND window);
    std::vector<HWND> childrenOf(HWND parent) const;
    bool registerClass(const std::string& name, WNDPROC proc);
    WNDPROC classProc(const std::string& name) const;

    void post(const PostedMessage& message) { posted.push_back(message); }
    // Delivers the oldest posted message; false when none is waiting.
    bool dispatchPosted();

    // No timer fires more often than once a period (zero: as often as it asks): the frame
    // cap of a run that should stay light on the machine.
    void setShortestTimerPeriod(SaverClock::duration period) { shortestPeriod = period; }

    void setTimer(HWND window, UINT_PTR id, UINT elapse);
    bool killTimer(HWND window, UINT_PTR id);
    void killTimersOf(HWND window);
    bool hasTimers() const;
    // Delivers WM_TIMER for one timer that is due at now; false when none is.
    bool dispatchDueTimer(SaverClock::time_point now);
    // Delivers one WM_TIMER for every live timer, due or not (the headless run's tick).
    void dispatchAllTimers();
    // The earliest due time (max() when there is no timer).
    SaverClock::time_point nextDue() const;
    // How long a message loop may wait for input at now before a timer is due: from 0 to a
    // second, in milliseconds.
    int waitLimit(SaverClock::time_point now) const;

    // Forgets every window, timer, class and message (tests, and the start of a run).
    void clear();

  private:
    SaverClock::duration periodOf(const SaverTimer& timer) const;

    SaverWindowSystem windowSystem;
    SaverClock::duration shortestPeriod{};
    std::map<HWND, SaverWindowInfo> windows;
    std::map<std::string, WNDPROC> classes;
    std::deque<PostedMessage> posted;
    std::map<std::pair<HWND, UINT_PTR>, SaverTimer> timers;
};

SaverWindowTable& saverWindows();

// What the start of a message loop's turn did: the run ended, a message was handled (go round
// again), or nothing was waiting (the loop may wait on its window system).
enum class LoopTurn { Ended, Handled, Nothing };

// The start of every message loop's turn, the same on each window system: a posted quit ends
// the run with its code; a posted message is delivered; a stop signal destroys the saver
// window (whose destruction posts the quit), or ends the run with 0 when it is already gone.
LoopTurn startLoopTurn(HWND saver, int* exitCode);

}  // namespace kestravo
