// The screen-saver framework: the saver window, its messages, the window timer, the closing
// rules on input and the message loop. The program supplies the window procedure of the saver
// window (and the options dialog); the framework creates the window for the mode named on the
// command line and runs the loop until a quit message ends it.
//
// Windows are X11 windows, or headless windows (display.h) when the show is rendered to
// files. Everything runs on one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/saver/saver_command_line.h"
#include "platform/system/resources.h"
#include "platform/system/types.h"

namespace kestravo {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

// Window messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_MBUTTONDOWN = 0x0207;

// wParam of WM_ACTIVATE.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// lParam of WM_MOUSEMOVE: x in the low 16 bits, y in the next 16, both signed.
constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(high & 0xffff) << 16) |
                               static_cast<std::uint32_t>(low & 0xffff));
}
constexpr int GET_X_LPARAM(LPARAM value) {
    return static_cast<std::int16_t>(value & 0xffff);
}
constexpr int GET_Y_LPARAM(LPARAM value) {
    return static_cast<std::int16_t>((value >> 16) & 0xffff);
}

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- windows

// Calls the window's procedure with the message at once.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message; the loop delivers it before input and timers.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_DESTROY to the window (after its child windows' turn comes: children first go
// with their parent), then removes it from the screen. False for an unknown window.
BOOL DestroyWindow(HWND window);
// The window's rectangle on the screen.
BOOL GetWindowRect(HWND window, RECT* rect);

// Timers: WM_TIMER with wParam = id, at most every elapse milliseconds, delivered only when
// no other message is waiting. Setting an existing id restarts it.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void* timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Window classes for the extra windows of a multi-head device: only the procedure and the name
// matter here. Registering a name twice fails (returns 0).
struct WNDCLASSEXA {
    UINT cbSize = sizeof(WNDCLASSEXA);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HMODULE hInstance = nullptr;
    const void* hIcon = nullptr;
    const void* hCursor = nullptr;
    const void* hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    const void* hIconSm = nullptr;
};
constexpr UINT CS_CLASSDC = 0x0040;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

std::uint16_t RegisterClassExA(const WNDCLASSEXA* windowClass);
// A window of a registered class, owned by parent: it goes when the parent goes. It stays
// hidden until a full-screen device places it over the monitor of its head.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, const void* menu, HMODULE instance,
                     void* parameter);

// What the framework does with the saver window's messages that the program passes on:
// closes the full-screen saver on a key press, a mouse button, loss of activation, or a
// mouse move more than 4 pixels (|dx| + |dy|) away from the pointer's place when the window
// was created; destroys the window on WM_CLOSE and posts the quit message with code 0 on
// WM_DESTROY.
LRESULT DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- the program's entry

struct ScreenSaverProgram {
    WNDPROC saverProc = nullptr;
    // The options dialog, owned by the given window (0: none). Returns the exit code. Null
    // while the program has none: a short message is shown instead.
    int (*configureDialog)(HWND owner) = nullptr;
    // The program's own command-line options (beside the framework's) and its version, for
    // --help and --version.
    std::vector<ProgramOption> options;
    const char* version = "";
};

// Chooses the display for the mode named on the process's command line (headless with its
// size, or the X server) before static objects that need a display are constructed. Safe to
// call more than once. programOptions are the program's own options (as in
// ScreenSaverProgram), so that the command line reads the same here as in ScreenSaverMain.
bool prepareScreenSaverDisplay(const std::vector<ProgramOption>& programOptions = {});

// False when the command line read by prepareScreenSaverDisplay runs nothing (--help,
// --version, or one that is refused): such a run reads and writes no file. True before it ran.
bool commandLineRunsMode();

// Parses the command line, runs the mode and returns the process's exit code.
int ScreenSaverMain(int argc, char** argv, const ScreenSaverProgram& program);

}  // namespace kestravo
