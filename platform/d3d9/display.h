// The display the graphics layer runs on: X11 (the monitors of an X server, through XRandR),
// another window system plugged in (window_system.h: Wayland's outputs), or headless (EGL
// surfaceless, no X server), and the windows the show draws into.
//
// Adapters are monitors: adapter 0 is the primary monitor, the adapter group is every monitor.
// Headless there is one adapter with a settable current mode and a list of common modes.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

struct AdapterInfo {
    D3DDISPLAYMODE currentMode;         // size, X8R8G8B8, refresh rate
    std::vector<D3DDISPLAYMODE> modes;  // every mode of the monitor's output
    int x = 0, y = 0;                   // place of the monitor on the X screen
};

// Opens the X display (null name: $DISPLAY). False when there is none.
bool openX11Display(const char* name);
// Runs on another window system (Wayland); the system stays the caller's and must outlive the
// display (until closeDisplay or another display is chosen).
class WindowSystem;
void useWindowSystem(WindowSystem* system);
// Runs without an X server; adapter 0 gets the given current mode.
void useHeadlessDisplay(int width, int height);
bool isHeadless();
// The X connection went away (or was closed); later graphics calls fail instead of aborting.
bool isDisplayLost();
void closeDisplay();

// Test hook: replaces the adapter list and the caps that GetDeviceCaps reports (for both
// device types; a null caps pointer restores the real ones). An empty list restores the real
// adapters.
void overrideAdapters(const std::vector<AdapterInfo>& adapters);
void overrideDeviceCaps(const D3DCAPS9* halCaps, const D3DCAPS9* refCaps);
// Test hook: the next Present of any device fails, as one whose device was lost would.
void failNextPresent();

// Windows the device can present into. A headless window is a size without pixels on any
// screen; the device renders into it all the same.
HWND createHeadlessWindow(int width, int height);
void destroyHeadlessWindow(HWND window);
// The window's rectangle on the screen (X11: root coordinates). False for an unknown window.
bool getWindowRect(HWND window, RECT* rect);

}  // namespace kestravo
