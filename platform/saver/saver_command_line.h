// The screen saver's command line: the modes of the Windows screen-saver convention
// ("/s", "/p ID", "/l ID", "/c", "/c:ID", "/a ID"), the XScreenSaver conventions for running
// inside a given window ("--window-id ID", "--root", "--window", $XSCREENSAVER_WINDOW) with the
// X toolkit options XScreenSaver may add, the headless rendering of frames into picture files and a
// video, and the program's own options (its settings for one run), which the program describes.
//
// Long options are read with one dash or two ("-root", "--root"; XScreenSaver 6 rewrites the
// one into the other) and take their value as the next argument or after '='.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestravo {

enum class SaverMode {
    FullScreen,  // s
    Preview,     // p ID, l ID: a child of the given window
    Configure,   // c, c:ID, nothing: the options dialog
    Password,    // a ID: nothing to do on this system
    Hosted,      // the show inside a window handed over by XScreenSaver (0: the root window)
    Windowed,    // --window without a window handed over: a window of the show's own
    Headless,    // frames rendered into picture files or a video
    Idle,        // --idle SECONDS: a watcher that runs the full-screen show when the seat is idle
    Wallpaper,   // --wallpaper: the show as the desktop's background, deaf to input
    Help,        // --help: the usage on standard output
    Version,     // --version
    Invalid,
};

// Exit codes of a command line that cannot run.
constexpr int kExitUsage = 2;            // unknown option, missing or bad value
constexpr int kExitMalformedMode = 255;  // a Windows-style mode that cannot be read

// The longest idle time --idle accepts: the idle protocols count in 32-bit milliseconds.
constexpr int kMaxIdleSeconds = 4294967;

// The wallpaper's frame rate unless --max-fps says otherwise.
constexpr int kDefaultMaxFps = 30;

struct HeadlessOptions {
    int frames = 0;
    int width = 0;
    int height = 0;
    std::string outDir;     // empty: no picture files
    int every = 1;          // write every every-th frame
    std::string videoFile;  // empty: no video
    double fps = 50.0;      // the video's playback rate; the show's own rate by default
    bool profile = false;   // print the frame profile at the end
};

// An option of the program's own. The parser knows it by name and checks its value; what it
// means is the program's business.
struct ProgramOption {
    std::string name;       // without dashes: "burstel", "no-flash"
    std::string valueName;  // for the usage: "N", "WxH"; empty when the option takes no value
    std::string help;       // one line for the usage
    // Why the value is not acceptable, or an empty string when it is.
    std::function<std::string(const std::string& value)> check;
};

// Which window system shows the show: the native Wayland mode when $WAYLAND_DISPLAY names a
// compositor that answers (and no X window is handed over), else the X server.
enum class WindowSystemChoice { Automatic, Wayland, X11 };

struct SaverCommand {
    SaverMode mode = SaverMode::Invalid;
    std::uint64_t window = 0;  // the given window (0 when none)
    std::string xDisplay;      // the X display named by --display (empty: $DISPLAY)
    bool haveClock = false;    // --clock MS: the show's clock is virtual and starts at MS
    std::uint32_t clockStart = 0;
    std::string renderer;  // --renderer: auto, gl or cpu (empty: not given)
    WindowSystemChoice windowSystem = WindowSystemChoice::Automatic;  // --wayland, --x11
    HeadlessOptions headless;
    int idleSeconds = 0;  // for Idle: how long the seat must be idle before the show starts
    // For Wallpaper: the most frames a second it draws.
    int maxFps = kDefaultMaxFps;
    // The program's options in the order given, each with its value (empty for none).
    std::vector<std::pair<std::string, std::string>> programOptions;
    std::string error;  // why the command line is invalid
    int exitCode = 0;   // for Invalid: kExitUsage or kExitMalformedMode
};

// args excludes the program name. xscreensaverWindow is the value of $XSCREENSAVER_WINDOW
// (null when unset).
SaverCommand parseSaverCommand(const std::vector<std::string>& args, const char* xscreensaverWindow,
                               const std::vector<ProgramOption>& programOptions = {});

// The usage text of --help: every mode and option, the program's own included.
std::string saverUsage(const std::vector<ProgramOption>& programOptions);

// Parses "WxH" with two positive numbers.
bool parseSize(const std::string& text, int* width, int* height);

// The process's own arguments without the program name, as main() gets them, also while
// static objects are constructed.
std::vector<std::string> processArguments();

// True when the run puts a surface of the show on every output, whatever the settings say
// (the wallpaper on Wayland): the show then has a head on every output. Set once the run's
// window system is known.
void setRunCoversEveryOutput(bool covers);
bool runCoversEveryOutput();

}  // namespace kestravo
