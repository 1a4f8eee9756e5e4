// The saver's run on a Wayland compositor: its windows are the surfaces of WaylandScreens,
// its input comes through WaylandInput, and the message loop waits on the compositor's
// connection, the stop signals and the window timers together.
#include "platform/wayland/wayland_saver.h"

#include <epoxy/egl.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>

#include "platform/d3d9/display.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/saver/saver_window_table.h"
#include "platform/saver/stop_signals.h"
#include "platform/system/messages.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_surfaces.h"

namespace kestravo {

namespace {

constexpr int kOwnWindowWidth = 600;
constexpr int kOwnWindowHeight = 480;

// The connection and its screens live as long as the process: the display module and EGL
// hold on to them.
WaylandConnection* connection = nullptr;
WaylandScreens* screens = nullptr;

bool eglHasWaylandPlatform() {
    return epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_KHR_platform_wayland") ||
           epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_wayland");
}

// Reads what the compositor sent, waiting up to timeout milliseconds for it (or for a stop
// signal), and dispatches it. False when the connection has failed.
bool readEvents(int timeout) {
    wl_display* display = connection->display();
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stopSignalFd(), POLLIN, 0}};
    int count = poll(waits, stopSignalFd() >= 0 ? 2 : 1, timeout);
    if (count > 0 && (waits[0].revents & POLLIN) != 0) {
        if (wl_display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    if (count > 0 && (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    return wl_display_dispatch_pending(display) >= 0;
}

int messageLoop(HWND saver) {
    SaverWindowTable& table = saverWindows();
    int exitCode = 0;
    for (;;) {
        if (isQuitPending(&exitCode)) {
            clearQuitMessage();
            return exitCode;
        }
        if (table.dispatchPosted()) {
            continue;
        }
        if (takeStopRequest()) {
            SaverWindowInfo* info = table.find(saver);
            if (info == nullptr || info->destroyed) {
                return 0;
            }
            DestroyWindow(saver);
            continue;
        }
        int timeout = table.waitLimit(SaverClock::now());
        // The compositor's events are read every turn, however busy the timers keep the loop.
        if (!readEvents(timeout) || !connection->alive()) {
            std::fprintf(stderr, "kestravo: the Wayland compositor went away\n");
            return 1;
        }
        screens->coverNewOutputs();
        table.dispatchDueTimer(SaverClock::now());
    }
}

}  // namespace

bool openWaylandDisplay(std::string* problem) {
    if (connection != nullptr) {
        useWindowSystem(screens);
        return true;
    }
    std::unique_ptr<WaylandConnection> opened = WaylandConnection::open(problem);
    if (opened == nullptr) {
        return false;
    }
    // Only OpenGL asked for needs EGL here: without it the renderer chosen by itself is the
    // CPU's, which shows its pictures through shared memory.
    if (rendererChoice() == RendererChoice::Gl && !eglHasWaylandPlatform()) {
        *problem = "EGL has no Wayland platform (EGL_KHR_platform_wayland)";
        return false;
    }
    connection = opened.release();
    screens = new WaylandScreens(*connection);
    useWindowSystem(screens);
    return true;
}

int runWaylandSaver(const SaverCommand& command, WNDPROC saverProc) {
    if (screens == nullptr) {
        std::fprintf(stderr, "kestravo: no Wayland compositor\n");
        return 1;
    }
    catchStopSignals();
    WaylandInput input(*connection, *screens);
    SaverWindowInfo info;
    info.proc = saverProc;
    HWND saver = 0;
    if (command.mode == SaverMode::Windowed) {
        saver = screens->openWindow(kOwnWindowWidth, kOwnWindowHeight, "Kestravo");
    } else {
        saver = screens->coverOutputs();
        info.closesOnInput = true;
    }
    if (saver == 0) {
        std::fprintf(stderr, "kestravo: the Wayland compositor %s\n",
                     connection->outputs().empty() ? "has no output" : "shows no surface of ours");
        return 1;
    }
    // Closing any of its surfaces (a full-screen toplevel, a window's) closes the saver.
    screens->closeRequested = [saver](HWND) { PostMessageA(saver, WM_CLOSE, 0, 0); };
    SaverWindowTable& table = saverWindows();
    table.setWindowSystem(
        {[](HWND, int width, int height) -> HWND { return screens->createChild(width, height); },
         [](HWND window) { screens->destroyWindow(window); }});
    table.add(saver, info);
    input.setTarget(saver);
    SendMessageA(saver, WM_CREATE, 0, 0);
    int exitCode = messageLoop(saver);
    if (connection->alive()) {
        wl_display_flush(connection->display());
    }
    return exitCode;
}

}  // namespace kestravo
