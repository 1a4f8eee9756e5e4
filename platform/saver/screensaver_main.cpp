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

namespace kestravo {

namespace {

bool needsXServer(SaverMode mode) {
    return mode == SaverMode::FullScreen || mode == SaverMode::Preview ||
           mode == SaverMode::Hosted || mode == SaverMode::Windowed || mode == SaverMode::Configure;
}

bool commandRuns = true;
// One line at start on standard error: which renderer draws the show, and why.
void tellRenderer() {
    std::fprintf(stderr, "kestravo: %s\n", rendererLine(decideRenderer()).c_str());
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
        ready = openX11Display(nullptr);
        if (ready) {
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
            tellRenderer();
            return runX11Saver(command, program.saverProc);
    }
}

}  // namespace kestravo
