#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/display.h"
#include "platform/saver/saver_command_line.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/screensaver.h"

namespace kestravo {

namespace {

// The process's own arguments, read before main() runs (static construction needs them).
std::vector<std::string> processArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t pos = 0; pos < all.size();) {
        std::string arg(all.c_str() + pos);
        pos += arg.size() + 1;
        args.push_back(arg);
    }
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

bool needsXServer(SaverMode mode) {
    return mode == SaverMode::FullScreen || mode == SaverMode::Preview ||
           mode == SaverMode::Hosted || mode == SaverMode::Configure;
}

void printUsage() {
    std::fprintf(stderr,
                 "usage: kestravo [/s | /p ID | /l ID | /c[:ID] | /a ID]\n"
                 "       kestravo -window-id ID | -root\n"
                 "       kestravo --headless --frames N --size WxH --out DIR [--every K] "
                 "[--clock MS] [--profile]\n");
}

}  // namespace

bool prepareScreenSaverDisplay() {
    static bool prepared = false;
    static bool ready = false;
    if (prepared) {
        return ready;
    }
    prepared = true;
    SaverCommand command =
        parseSaverCommand(processArguments(), std::getenv("XSCREENSAVER_WINDOW"));
    if (command.mode == SaverMode::Headless) {
        useHeadlessDisplay(command.headless.width, command.headless.height);
        ready = true;
    } else if (needsXServer(command.mode)) {
        ready = openX11Display(nullptr);
    }
    return ready;
}

int ScreenSaverMain(int argc, char** argv, const ScreenSaverProgram& program) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    SaverCommand command = parseSaverCommand(args, std::getenv("XSCREENSAVER_WINDOW"));
    switch (command.mode) {
        case SaverMode::Invalid:
            std::fprintf(stderr, "kestravo: %s\n", command.error.c_str());
            printUsage();
            return -1;
        case SaverMode::Password:
            return 0;  // no saver password on this system
        case SaverMode::Configure:
            if (program.configureDialog == nullptr) {
                std::fprintf(stderr, "kestravo: this saver has no options to set\n");
                return 0;
            }
            return program.configureDialog(static_cast<HWND>(command.window));
        case SaverMode::Headless:
            prepareScreenSaverDisplay();
            return runHeadlessSaver(command.headless, program.saverProc);
        default:
            prepareScreenSaverDisplay();
            return runX11Saver(command, program.saverProc);
    }
}

}  // namespace kestravo
