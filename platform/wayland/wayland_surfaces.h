// The saver's surfaces on a Wayland compositor, and the window system the display module
// draws through (window_system.h).
//
// Full screen, every output is covered by one surface of ours above everything: a layer-shell
// surface on the overlay layer (anchored to all edges, the output's size, keyboard exclusive;
// a wallpaper's lies on the background layer without the keyboard),
// or where the compositor has no layer shell a full-screen xdg_toplevel on that output. The
// saver window (head 0) covers the first output; the window of a multi-head device's other
// head covers the output it is placed over; every other output gets a black cover. Outputs
// that come are covered, outputs that go take their surface's role with them (the window
// stays, drawing into nothing). With --window the saver window is an ordinary xdg_toplevel.
//
// A WaylandSurface holds what any presenter needs (the wl_surface, its size, frame pacing);
// EGL adds a wl_egl_window on top, made only when the device asks for one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d9/window_system.h"
#include "platform/wayland/wayland_connection.h"

struct wl_egl_window;
struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;

namespace kestravo {

class WaylandScreens;

// How the surfaces that cover the outputs stand among the compositor's layers (with a layer
// shell): the saver above everything with the keyboard to itself, a wallpaper below
// everything without it.
struct CoverStyle {
    bool background = false;              // the background layer; otherwise the overlay layer
    bool takesKeyboard = true;            // keyboard exclusive; otherwise no keyboard at all
    const char* purpose = "screensaver";  // the layer surface's namespace
};
constexpr CoverStyle kSaverCover{};
constexpr CoverStyle kWallpaperCover{true, false, "wallpaper"};

class WaylandSurface {
  public:
    WaylandScreens* owner = nullptr;
    HWND window = 0;  // 0: a black cover of an output
    wl_surface* surface = nullptr;
    WaylandOutput* output = nullptr;  // the output it covers; null off every output
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    // The size the compositor configured (0 x 0 until it has).
    int width = 0, height = 0;
    bool configured = false;
    int pendingWidth = 0, pendingHeight = 0;  // an xdg_toplevel's size until its configure
    wl_buffer* black = nullptr;
    wl_egl_window* eglWindow = nullptr;

    // Frame pacing for a presenter that draws when the compositor wants a frame: due when no
    // frame callback is pending or the pending one is overdue (a hidden surface gets none),
    // so a hidden surface is never waited for.
    bool frameDue(std::chrono::steady_clock::time_point now) const;
    // Asks for the next frame callback; call before committing a picture.
    void askFrame(std::chrono::steady_clock::time_point now);
    void forgetFrame();
    // A frame callback was asked for and has not come yet (the surface may be hidden).
    bool framePending() const { return frameCallback_ != nullptr; }

  private:
    wl_callback* frameCallback_ = nullptr;
    std::chrono::steady_clock::time_point frameAsked_{};
};

class WaylandScreens final : public WindowSystem {
  public:
    explicit WaylandScreens(WaylandConnection& connection);
    ~WaylandScreens() override;
    WaylandScreens(const WaylandScreens&) = delete;
    WaylandScreens& operator=(const WaylandScreens&) = delete;

    // Full screen: covers every output in the style given; the saver window, on the first, is
    // returned (0 when there is no output).
    HWND coverOutputs(const CoverStyle& style = kSaverCover);
    // A window of its own (an ordinary xdg_toplevel); 0 on failure.
    HWND openWindow(int width, int height, const char* title);
    // A window of a multi-head device's other head: on no output until placed.
    HWND createChild(int width, int height);
    void destroyWindow(HWND window);
    // Covers outputs that have come since (called from the run loop, not from an event).
    void coverNewOutputs();

    // A frame of the show is wanted: a surface of the show (the saver window, or another
    // head's) on an output has no frame callback waiting, because it has not drawn yet or the
    // compositor has shown its last picture. A surface the compositor does not show (covered,
    // its output off) keeps its callback waiting.
    bool showFrameWanted() const;
    // Asks a frame callback of every such surface; call before the frame that commits them.
    void askShowFrames(std::chrono::steady_clock::time_point now);

    WaylandSurface* surfaceOf(HWND window) const;
    WaylandSurface* surfaceOf(wl_surface* surface) const;
    // Told when the compositor asks to close a surface (xdg_toplevel close): its window, or 0
    // for a cover.
    std::function<void(HWND window)> closeRequested;

    unsigned eglPlatform() const override;
    void* eglNativeDisplay() const override { return connection_.display(); }
    std::vector<AdapterInfo> adapters() override;
    bool windowRect(HWND window, RECT* rect) override;
    void placeWindow(HWND window, const RECT* area) override;
    void* eglNativeWindow(HWND window) override;
    bool alive() override { return connection_.alive(); }
    // Shows CPU pictures through wl_shm buffers (wayland_picture_presenter.cpp).
    std::unique_ptr<PicturePresenter> picturePresenter(HWND window,
                                                       HeadPlacement placement) override;

    // Event handlers of the roles (the listeners call them).
    void configured(WaylandSurface& surface, int width, int height);
    void roleClosed(WaylandSurface& surface);

  private:
    WaylandSurface& makeSurface(HWND window);
    void destroySurface(WaylandSurface* surface);
    // Gives the surface its role over the output and waits for the compositor's first
    // configure; false when none came.
    bool giveRole(WaylandSurface& surface, WaylandOutput* output);
    void dropRole(WaylandSurface& surface);
    void showBlack(WaylandSurface& surface);
    WaylandSurface* onOutput(const WaylandOutput* output) const;
    void outputRemoved(WaylandOutput& output);

    WaylandConnection& connection_;
    std::vector<std::unique_ptr<WaylandSurface>> surfaces_;
    bool fullScreen_ = false;
    CoverStyle cover_{};
    HWND nextWindow_;
};

}  // namespace kestravo
