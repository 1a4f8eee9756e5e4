// The saver's run on a Wayland compositor: its windows are the surfaces of WaylandScreens,
// its input comes through WaylandInput, and the message loop waits on the compositor's
// connection, the stop signals and the window timers together.
#include "platform/wayland/wayland_saver.h"

#include <epoxy/egl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/saver/saver_window_table.h"
#include "platform/saver/stop_signals.h"
#include "platform/system/messages.h"
#include "platform/system/program_arguments.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_surfaces.h"

namespace kestravo {

namespace {

constexpr int kOwnWindowWidth = 600;
constexpr int kOwnWindowHeight = 480;
// How long the wallpaper sleeps on the connection at most while the compositor shows none of
// its surfaces (milliseconds): its frame callback, or any other event, wakes it sooner.
constexpr int kFrameWait = 1000;

// The connection and its screens live as long as the process: the display module and EGL
// hold on to them.
WaylandConnection* connection = nullptr;
WaylandScreens* screens = nullptr;
// The connection came through WAYLAND_SOCKET (a locker's): it cannot be opened again.
bool handedOver = false;

// The outputs as the wallpaper's heads were made for them: each one's registry name and size.
using OutputLayout = std::vector<std::tuple<std::uint32_t, int, int>>;

OutputLayout outputLayout() {
    OutputLayout layout;
    for (const WaylandOutput* output : connection->outputs()) {
        layout.emplace_back(output->name, output->width, output->height);
    }
    return layout;
}

// The show's heads are fixed when its device is made, so a wallpaper whose outputs changed
// starts again, as the same process, with a head on each output there is now. The stop
// signals stay blocked across the start, so that one sent meanwhile ends the new run (the
// new run's catchStopSignals lets them in).
void startAgain() {
    std::fflush(nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    std::string name = programInvocationName().empty() ? "kestravo" : programInvocationName();
    std::vector<std::string> arguments = programArguments();
    std::vector<char*> argv{name.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The program's file by its own name (so that the process keeps its name), or without
    // /proc as it was started.
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0) {
        path[length] = '\0';
        execv(path, argv.data());
    }
    execvp(name.c_str(), argv.data());
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

// The exit code when the wallpaper's outputs have changed and it cannot go on. A locker that
// handed its connection over starts its background program again when it ends.
int startAgainOnNewOutputs() {
    if (handedOver) {
        return 0;
    }
    startAgain();
    std::fprintf(stderr, "kestravo: the wallpaper cannot start again on the new outputs\n");
    return 1;
}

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

// The wallpaper draws a frame only when the compositor has shown its last one (its frame
// callback came): under a full-screen window or on an output that is off it draws nothing, and
// the loop sleeps on the connection until the compositor shows it again. When its outputs
// change it ends the show and tells so through outputsChanged.
int messageLoop(HWND saver, bool wallpaper, bool* outputsChanged) {
    SaverWindowTable& table = saverWindows();
    const OutputLayout shownOn = outputLayout();
    int exitCode = 0;
    for (;;) {
        LoopTurn turn = startLoopTurn(saver, &exitCode);
        if (turn == LoopTurn::Ended) {
            return exitCode;
        }
        if (turn == LoopTurn::Handled) {
            continue;
        }
        bool mayDraw = !wallpaper || screens->showFrameWanted();
        int timeout = mayDraw ? table.waitLimit(SaverClock::now()) : kFrameWait;
        // The compositor's events are read every turn, however busy the timers keep the loop.
        if (!readEvents(timeout) || !connection->alive()) {
            // A locker that embeds the wallpaper closes its compositor at unlock: a normal end.
            if (wallpaper) {
                return 0;
            }
            std::fprintf(stderr, "kestravo: the Wayland compositor went away\n");
            return 1;
        }
        if (wallpaper && !*outputsChanged && outputLayout() != shownOn) {
            *outputsChanged = true;
            DestroyWindow(saver);
            continue;
        }
        screens->coverNewOutputs();
        SaverClock::time_point now = SaverClock::now();
        if (wallpaper) {
            if (!screens->showFrameWanted() || table.nextDue() > now) {
                continue;
            }
            screens->askShowFrames(now);
        }
        table.dispatchDueTimer(now);
    }
}

// A wallpaper started while the compositor has no output (all gone, or a locker's compositor
// that has not made them yet) waits for one; false when it should end instead (a stop signal,
// the connection closed).
bool waitForAnOutput() {
    while (connection->outputs().empty()) {
        if (takeStopRequest() || !readEvents(kFrameWait) || !connection->alive()) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool openWaylandDisplay(std::string* problem) {
    if (connection != nullptr) {
        useWindowSystem(screens);
        return true;
    }
    const char* socket = std::getenv("WAYLAND_SOCKET");
    handedOver = socket != nullptr && *socket != '\0';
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
    bool wallpaper = command.mode == SaverMode::Wallpaper;
    if (wallpaper && connection->layerShell() == nullptr) {
        std::fprintf(stderr,
                     "kestravo: the Wayland compositor has no layer shell "
                     "(zwlr_layer_shell_v1) to put a wallpaper on\n");
        return 1;
    }
    if (wallpaper && connection->outputs().empty()) {
        // The settings were read without an output to size the show by.
        return waitForAnOutput() ? startAgainOnNewOutputs() : 0;
    }
    // The wallpaper binds no seat: keys and the pointer never reach it.
    std::optional<WaylandInput> input;
    if (!wallpaper) {
        input.emplace(*connection, *screens);
    }
    SaverWindowInfo info;
    info.proc = saverProc;
    HWND saver = 0;
    if (command.mode == SaverMode::Windowed) {
        saver = screens->openWindow(kOwnWindowWidth, kOwnWindowHeight, "Kestravo");
    } else if (wallpaper) {
        saver = screens->coverOutputs(kWallpaperCover);
        saverWindows().setShortestTimerPeriod(std::chrono::microseconds(1000000 / command.maxFps));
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
    if (input.has_value()) {
        input->setTarget(saver);
    }
    SendMessageA(saver, WM_CREATE, 0, 0);
    bool outputsChanged = false;
    int exitCode = messageLoop(saver, wallpaper, &outputsChanged);
    if (connection->alive()) {
        wl_display_flush(connection->display());
    } else if (wallpaper) {
        return 0;  // whatever failed on the way down failed on the closed connection
    }
    if (outputsChanged && exitCode == 0) {
        return startAgainOnNewOutputs();
    }
    return exitCode;
}

}  // namespace kestravo
