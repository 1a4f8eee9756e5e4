// A window system that the display module does not know itself (Wayland's room plugs one in
// with useWindowSystem): what the display calls, the GL context and the CPU device's
// presenters ask of it. The device and the frame composition see only windows (HWND),
// adapters and areas, whichever system is behind them.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/d3d9/head_placement.h"

namespace kestravo {

class PicturePresenter;  // platform/present/picture_presenter.h

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // The EGL platform (an EGL_PLATFORM_*_KHR value) and its native display.
    virtual unsigned eglPlatform() const = 0;
    virtual void* eglNativeDisplay() const = 0;
    // The screens as adapters, adapter 0 first, with their places in one coordinate space.
    virtual std::vector<AdapterInfo> adapters() = 0;
    // The window's area in that space; false for an unknown window.
    virtual bool windowRect(HWND window, RECT* rect) = 0;
    // Puts the window over a screen's area, or takes it off the screens (null area).
    virtual void placeWindow(HWND window, const RECT* area) = 0;
    // What eglCreatePlatformWindowSurface takes for the window; null for an unknown one.
    virtual void* eglNativeWindow(HWND window) = 0;
    // False once the connection has gone.
    virtual bool alive() = 0;
    // What shows the pictures of a device that draws on the CPU, without EGL, in the window
    // of one head placed as given; null when this window system cannot.
    virtual std::unique_ptr<PicturePresenter> picturePresenter(HWND window,
                                                               HeadPlacement placement) = 0;
};

}  // namespace kestravo
