// The screen saver's command line: the modes of the Windows screen-saver convention
// ("/s", "/p ID", "/l ID", "/c", "/c:ID", "/a ID"), the XScreenSaver conventions for running
// inside a given window ("-window-id ID", "-root", $XSCREENSAVER_WINDOW) and the headless
// rendering of frames into picture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestravo {

enum class SaverMode {
    FullScreen,  // s
    Preview,     // p ID, l ID: a child of the given window
    Configure,   // c, c:ID, nothing: the options dialog
    Password,    // a ID: nothing to do on this system
    Hosted,      // the show inside a window handed over by XScreenSaver (0: the root window)
    Headless,    // frames rendered into picture files
    Invalid,
};

struct HeadlessOptions {
    int frames = 0;
    int width = 0;
    int height = 0;
    std::string outDir;
    int every = 1;         // write every every-th frame
    bool profile = false;  // print the frame profile at the end
};

struct SaverCommand {
    SaverMode mode = SaverMode::Invalid;
    std::uint64_t window = 0;  // the given window (0 when none)
    HeadlessOptions headless;
    std::string error;  // why the command line is invalid
};

// args excludes the program name. xscreensaverWindow is the value of $XSCREENSAVER_WINDOW
// (null when unset).
SaverCommand parseSaverCommand(const std::vector<std::string>& args,
                               const char* xscreensaverWindow);

// Parses "WxH" with two positive numbers.
bool parseSize(const std::string& text, int* width, int* height);

}  // namespace kestravo
