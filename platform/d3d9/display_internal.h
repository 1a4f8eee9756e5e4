// Inside the platform layer only: what the graphics layer reads from the display module
// (display.h) besides its public calls.
#pragma once

#include <vector>

#include "platform/d3d9/display.h"

namespace kestravo {

class WindowSystem;
// The window system plugged in with useWindowSystem; null for X11, headless or none.
WindowSystem* nativeWindowSystem();
// The adapters in force: the test override when set, else the real monitors (X11) or the
// headless adapter. Empty when no display is open.
std::vector<AdapterInfo> currentAdapters();
// Where each adapter's monitor is on the screen (root coordinates), in adapter order: what
// currentAdapters() tells, without asking for modes (cheap enough for every frame).
std::vector<RECT> monitorAreas();
// Places a window over a monitor's area (root coordinates) and shows it, or hides it when
// area is null (its monitor has gone). Headless windows stay as they are.
void placeWindow(HWND window, const RECT* area);
// The caps set by overrideDeviceCaps for this device type, or null for the real ones.
const D3DCAPS9* overriddenCaps(D3DDEVTYPE type);
// True once after failNextPresent: this Present is to fail.
bool takeFailedPresent();
// Size of a headless window; false for an unknown one.
bool headlessWindowSize(HWND window, int* width, int* height);
// Counts display changes (open, headless, close): a GL context made for one display is
// stale once this has moved on.
int displayGeneration();
// Makes a round trip to the X server (when there is one) so that a connection that went away
// is noticed now; false when the display is lost.
bool checkDisplayConnection();
// Without a round trip: reads what the X server has sent and notices a connection that has
// failed, also under a request of the EGL driver (which shares it); false when the display is
// lost.
bool displayConnectionAlive();

}  // namespace kestravo
