/*
 * Implements the framework's window calls over one shared table: windows map to their procedures,
 * timers are keyed by window and id, and posted messages wait in a first-in, first-out queue.
 * SendMessageA calls the procedure at once, while PostMessageA only queues. startLoopTurn checks a
 * pending quit first, then delivers one posted message, and only then looks at a stop signal, so a
 * posted WM_CLOSE runs before a stop is acted on. DestroyWindow marks the window, sends
 * WM_DESTROY, drops its timers, recurses into its live children and finally hands the native
 * window to the window system.
 */
#include <cstdlib>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/saver/saver_window_table.h"
#include "platform/saver/stop_signals.h"
#include "platform/system/messages.h"

namespace kestravo {

// A function-local static, so the table is built on first use, even from a static constructor, and
// every caller shares the one instance.
SaverWindowTable& saverWindows() {
    static SaverWindowTable table;
    return table;
}

SaverWindowInfo* SaverWindowTable::find(HWND window) {
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : &found->second;
}

// Destroyed entries stay in the map until clear() and are skipped here, so DestroyWindow's
// recursion never visits a child that is already gone.
std::vector<HWND> SaverWindowTable::childrenOf(HWND parent) const {
    std::vector<HWND> children;
    for (const auto& [window, info] : windows) {
        if (info.parent == parent && !info.destroyed) {
            children.push_back(window);
        }
    }
    return children;
}

bool SaverWindowTable::registerClass(const std::string& name, WNDPROC proc) {
    // emplace leaves an existing entry alone, so registering a name a second time keeps the first
    // procedure and returns false.
    return classes.emplace(name, proc).second;
}

WNDPROC SaverWindowTable::classProc(const std::string& name) const {
    auto found = classes.find(name);
    return found == classes.end() ? nullptr : found->second;
}

bool SaverWindowTable::dispatchPosted() {
    if (posted.empty()) {
        return false;
    }
    // Copied and popped before delivery, so a handler that posts again adds to the back of the
    // queue and this message is not delivered twice.
    PostedMessage message = posted.front();
    posted.pop_front();
    SendMessageA(message.window, message.message, message.wParam, message.lParam);
    return true;
}

LoopTurn startLoopTurn(HWND saver, int* exitCode) {
    SaverWindowTable& table = saverWindows();
    // A quit wins over everything still queued, and those messages are not delivered by this turn.
    if (isQuitPending(exitCode)) {
        clearQuitMessage();
        return LoopTurn::Ended;
    }
    if (table.dispatchPosted()) {
        return LoopTurn::Handled;
    }
    if (takeStopRequest()) {
        SaverWindowInfo* info = table.find(saver);
        // The saver window may already be gone while no quit is pending; the run then ends with
        // code 0.
        if (info == nullptr || info->destroyed) {
            *exitCode = 0;
            return LoopTurn::Ended;
        }
        // Handled rather than Ended: the quit is posted by WM_DESTROY (through DefScreenSaverProc)
        // and is seen on the next turn.
        DestroyWindow(saver);
        return LoopTurn::Handled;
    }
    return LoopTurn::Nothing;
}

SaverClock::duration SaverWindowTable::periodOf(const SaverTimer& timer) const {
    // Example: elapse 10 with a 33 ms shortest period gives 33 ms, elapse 50 gives 50 ms, and a
    // zero shortest period leaves every elapse as asked.
    SaverClock::duration asked = std::chrono::milliseconds(timer.elapse);
    return asked < shortestPeriod ? shortestPeriod : asked;
}

void SaverWindowTable::setTimer(HWND window, UINT_PTR id, UINT elapse) {
    // operator[] creates the entry or reuses it, so setting an existing id restarts it from now
    // with the new elapse.
    SaverTimer& timer = timers[{window, id}];
    timer.elapse = elapse;
    timer.due = SaverClock::now() + periodOf(timer);
}

bool SaverWindowTable::killTimer(HWND window, UINT_PTR id) {
    return timers.erase({window, id}) > 0;
}

void SaverWindowTable::killTimersOf(HWND window) {
    std::erase_if(timers, [window](const auto& entry) { return entry.first.first == window; });
}

bool SaverWindowTable::hasTimers() const {
    return !timers.empty();
}

bool SaverWindowTable::dispatchDueTimer(SaverClock::time_point now) {
    // The map is ordered by window and then id, so when several timers are due the lowest key
    // fires, and only one is sent per call.
    for (auto& [key, timer] : timers) {
        if (timer.due <= now) {
            // The next one counts from now: late ticks are not made up for.
            timer.due = now + periodOf(timer);
            // The key is copied out before SendMessageA, whose handler may kill this timer and
            // erase the entry; the function returns at once, so the iterator is never used again.
            HWND window = key.first;
            UINT_PTR id = key.second;
            SendMessageA(window, WM_TIMER, id, 0);
            return true;
        }
    }
    return false;
}

void SaverWindowTable::dispatchAllTimers() {
    // Keys are gathered first because handlers may set or kill timers during the round; a timer
    // set during the round gets no message in it.
    std::vector<std::pair<HWND, UINT_PTR>> keys;
    for (const auto& entry : timers) {
        keys.push_back(entry.first);
    }
    for (const auto& key : keys) {
        // A timer killed by an earlier tick of this round gets no message.
        if (timers.count(key) != 0) {
            SendMessageA(key.first, WM_TIMER, key.second, 0);
        }
    }
}

// Example: due 250 ms after now gives 250, due 3 s ahead gives 1000, and overdue gives 0. With no
// timer the loop still wakes once a second.
int SaverWindowTable::waitLimit(SaverClock::time_point now) const {
    SaverClock::time_point due = nextDue();
    if (due == SaverClock::time_point::max()) {
        return 1000;
    }
    // duration_cast truncates, so a timer due 0.9 ms ahead gives 0.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    return wait < 0 ? 0 : (wait > 1000 ? 1000 : static_cast<int>(wait));
}

SaverClock::time_point SaverWindowTable::nextDue() const {
    SaverClock::time_point earliest = SaverClock::time_point::max();
    for (const auto& entry : timers) {
        if (entry.second.due < earliest) {
            earliest = entry.second.due;
        }
    }
    return earliest;
}

void SaverWindowTable::clear() {
    windows.clear();
    classes.clear();
    posted.clear();
    timers.clear();
    // Also drops the frame cap; the window system hooks are kept.
    shortestPeriod = {};
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SaverWindowInfo* info = saverWindows().find(window);
    // An unknown or destroyed window, or one without a procedure, swallows the message and yields
    // 0.
    if (info == nullptr || info->destroyed || info->proc == nullptr) {
        return 0;
    }
    return info->proc(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only presence is checked: a message posted to a destroyed window is queued, and SendMessageA
    // drops it at delivery.
    if (saverWindows().find(window) == nullptr) {
        return 0;
    }
    saverWindows().post({window, message, wParam, lParam});
    return 1;
}

BOOL DestroyWindow(HWND window) {
    SaverWindowTable& table = saverWindows();
    SaverWindowInfo* info = table.find(window);
    if (info == nullptr || info->destroyed) {
        return 0;
    }
    WNDPROC proc = info->proc;
    bool ownsNative = info->ownsNative;
    // Marked first, so that nothing sent during WM_DESTROY can destroy it a second time.
    info->destroyed = true;
    if (proc != nullptr) {
        proc(window, WM_DESTROY, 0, 0);
    }
    // Timers are dropped after WM_DESTROY, so no WM_TIMER reaches the window later.
    table.killTimersOf(window);
    // Children go with their parent.
    for (HWND child : table.childrenOf(window)) {
        DestroyWindow(child);
    }
    // A window marked as not owning its native window is left for its owner to remove; windows
    // from CreateWindowExA keep the default true.
    if (ownsNative && table.system().destroyNative) {
        table.system().destroyNative(window);
    }
    return 1;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    return getWindowRect(window, rect) ? 1 : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void* /*timerProc*/) {
    SaverWindowInfo* info = saverWindows().find(window);
    if (info == nullptr || info->destroyed) {
        return 0;
    }
    // A zero elapse is raised to 1 ms, or to the shortest period if that is longer.
    saverWindows().setTimer(window, id, elapse == 0 ? 1 : elapse);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    return saverWindows().killTimer(window, id) ? 1 : 0;
}

std::uint16_t RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // cbSize must equal the struct's size, as its default member initializer sets it; a null name
    // is refused before it reaches std::string.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->cbSize != sizeof(WNDCLASSEXA)) {
        return 0;
    }
    if (!saverWindows().registerClass(windowClass->lpszClassName, windowClass->lpfnWndProc)) {
        return 0;
    }
    return 1;
}

HWND CreateWindowExA(DWORD /*exStyle*/, const char* className, const char* /*title*/,
                     DWORD /*style*/, int /*x*/, int /*y*/, int width, int height, HWND parent,
                     const void* /*menu*/, HMODULE /*instance*/, void* /*parameter*/) {
    SaverWindowTable& table = saverWindows();
    // Without a createChild hook, as before setWindowSystem, no window can be made.
    if (className == nullptr || width <= 0 || height <= 0 || !table.system().createChild) {
        return 0;
    }
    WNDPROC proc = table.classProc(className);
    if (proc == nullptr) {
        return 0;
    }
    HWND window = table.system().createChild(parent, width, height);
    if (window == 0) {
        return 0;
    }
    // Defaults apply: closesOnInput is false, so these windows never close on input, and
    // ownsNative is true.
    SaverWindowInfo info;
    info.proc = proc;
    info.parent = parent;
    table.add(window, info);
    // WM_CREATE comes after add, so the procedure can already set timers on the window or look it
    // up.
    proc(window, WM_CREATE, 0, 0);
    return window;
}

namespace {

void closeOnInput(HWND window, const SaverWindowInfo* info) {
    if (info != nullptr && info->closesOnInput && !info->destroyed) {
        // Posted rather than sent, so the close happens on a later loop turn, outside the input
        // handler.
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

}  // namespace

LRESULT DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SaverWindowInfo* info = saverWindows().find(window);
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            closeOnInput(window, info);
            return 0;
        case WM_ACTIVATE:
            // The activation state is in the low word of wParam.
            if ((wParam & 0xffff) == WA_INACTIVE) {
                closeOnInput(window, info);
            }
            return 0;
        case WM_MOUSEMOVE: {
            if (info == nullptr || !info->closesOnInput) {
                return 0;
            }
            int x = GET_X_LPARAM(lParam);
            int y = GET_Y_LPARAM(lParam);
            // The first move seen only records the point it reached.
            if (!info->hasStartPoint) {
                info->hasStartPoint = true;
                info->startX = x;
                info->startY = y;
                return 0;
            }
            // Example: from a start of (100,100), a move to (103,102) gives 3+2=5, which is over
            // 4, so the window closes; (102,102) gives 4 and it stays.
            if (std::abs(x - info->startX) + std::abs(y - info->startY) > 4) {
                closeOnInput(window, info);
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace kestravo
