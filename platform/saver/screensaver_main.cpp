#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/d3d9/x11_connection.h"
#include "platform/saver/saver_command_line.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/screensaver.h"
#include "platform/saver/x11_server_watch.h"
#include "platform/system/clock.h"
#include "platform/wayland/wayland_saver.h"

namespace kestravo {

namespace {

bool needsXServer(SaverMode mode) {
    return mode == SaverMode::FullScreen || mode == SaverMode::Preview ||
           mode == SaverMode::Hosted || mode == SaverMode::Windowed ||
           mode == SaverMode::Configure || mode == SaverMode::Wallpaper;
}

bool commandRuns = true;
// One line at start on standard error: which renderer draws the show, and why.
void tellRenderer() {
    std::fprintf(stderr, "kestravo: %s\n", rendererLine(decideRenderer()).c_str());
}

// Where the show runs, once prepareScreenSaverDisplay has chosen.
enum class Route { Undecided, X11, Wayland, Failed };
Route route = Route::Undecided;
// Why neither could be opened, for Route::Failed. (Kept in a function: the route is chosen
// while static objects are still being made.)
std::string& routeProblem() {
    static std::string problem;
    return problem;
}

// WAYLAND_SOCKET: a connection handed over by the program that started this one (a locker
// that runs its background program inside a compositor of its own).
bool hasWaylandDisplay() {
    for (const char* variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// A window handed over (XScreenSaver's, --window-id, a preview's parent) is an X window; the
// rest may run natively on Wayland: full screen, a window of its own, and the root window's
// show (an idle daemon's line) when there is no X display to put it on.
bool mayRunOnWayland(const SaverCommand& command) {
    return command.mode == SaverMode::FullScreen || command.mode == SaverMode::Windowed ||
           command.mode == SaverMode::Wallpaper ||
           (command.mode == SaverMode::Hosted && command.window == 0);
}

Route chooseRoute(const SaverCommand& command) {
    bool forced = command.windowSystem == WindowSystemChoice::Wayland;
    bool wayland = mayRunOnWayland(command) && command.windowSystem != WindowSystemChoice::X11 &&
                   (forced || hasWaylandDisplay());
    // The root window's show goes to Wayland only when no X display opens (unless forced).
    if (wayland && !forced && command.mode == SaverMode::Hosted && openX11Display(nullptr)) {
        return Route::X11;
    }
    if (wayland) {
        std::string problem;
        if (openWaylandDisplay(&problem)) {
            return Route::Wayland;
        }
        if (forced || !openX11Display(nullptr)) {
            routeProblem() = problem;
            return Route::Failed;
        }
        return Route::X11;
    }
    if (openX11Display(nullptr)) {
        return Route::X11;
    }
    if (!mayRunOnWayland(command) && hasWaylandDisplay() && command.mode != SaverMode::Configure) {
        routeProblem() =
            "a window handed over (a preview, --window-id, XScreenSaver's) is an X window, and "
            "no X display opened: under Wayland only /s, --root and --window run natively";
        return Route::Failed;
    }
    return Route::X11;
}

}  // namespace

bool prepareScreenSaverDisplay(const std::vector<ProgramOption>& programOptions) {
    static bool prepared = false;
    static bool ready = false;
    if (prepared) {
        return ready;
    }
    prepared = true;
    SaverCommand command =
        parseSaverCommand(processArguments(), std::getenv("XSCREENSAVER_WINDOW"), programOptions);
    commandRuns = command.mode != SaverMode::Invalid && command.mode != SaverMode::Help &&
                  command.mode != SaverMode::Version;
    if (command.haveClock) {
        useVirtualClock(command.clockStart);
    }
    RendererChoice renderer = RendererChoice::Auto;
    if (parseRendererChoice(command.renderer, &renderer)) {
        setRendererChoice(renderer);
    }
    if (command.mode == SaverMode::Headless) {
        useHeadlessDisplay(command.headless.width, command.headless.height);
        ready = true;
    } else if (needsXServer(command.mode)) {
        if (!command.xDisplay.empty()) {
            // Everything that talks to the X server (dialogs and message boxes too) goes there.
            setenv("DISPLAY", command.xDisplay.c_str(), 1);
        }
        route = chooseRoute(command);
        ready = route == Route::Wayland || (route == Route::X11 && !isDisplayLost());
        setRunCoversEveryOutput(route == Route::Wayland && command.mode == SaverMode::Wallpaper);
        if (route == Route::X11 && ready && x11Connection() != nullptr) {
            watchXServer(ConnectionNumber(x11Connection()));
        }
    }
    return ready;
}

bool commandLineRunsMode() {
    return commandRuns;
}

int ScreenSaverMain(int argc, char** argv, const ScreenSaverProgram& program) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    SaverCommand command =
        parseSaverCommand(args, std::getenv("XSCREENSAVER_WINDOW"), program.options);
    switch (command.mode) {
        case SaverMode::Invalid:
            std::fprintf(stderr, "kestravo: %s\nTry 'kestravo --help' for the usage.\n",
                         command.error.c_str());
            // Under XScreenSaver a hack that exits is started again at once, in a loop.
            return stayBlackUntilTold(command.exitCode);
        case SaverMode::Help:
            std::fputs(saverUsage(program.options).c_str(), stdout);
            return 0;
        case SaverMode::Version:
            std::printf("kestravo %s\n", program.version);
            return 0;
        case SaverMode::Password:
            return 0;  // no saver password on this system
        case SaverMode::Configure:
            if (program.configureDialog == nullptr) {
                std::fprintf(stderr, "kestravo: this saver has no options to set\n");
                return 0;
            }
            return program.configureDialog(static_cast<HWND>(command.window));
        case SaverMode::Idle:
            return runIdleWatcher(command, argc > 0 ? argv[0] : "kestravo");
        case SaverMode::Headless:
            prepareScreenSaverDisplay(program.options);
            tellRenderer();
            return runHeadlessSaver(command.headless, program.saverProc);
        default:
            prepareScreenSaverDisplay(program.options);
            if (route == Route::Failed) {
                std::fprintf(stderr, "kestravo: %s\n", routeProblem().c_str());
                return 1;
            }
            tellRenderer();
            if (route == Route::Wayland) {
                return runWaylandSaver(command, program.saverProc);
            }
            return runX11Saver(command, program.saverProc);
    }
}

}  // namespace kestravo
