/*
 * Turns the argument list into one SaverCommand in two passes. scanOptions walks every argument:
 * it splits long options from the rest, matches them first against the framework's table and then
 * against the program's own options, and records what it sees in an OptionScan, keeping only the
 * first refusal. commandFrom then picks the mode from that scan in a fixed order of precedence and
 * hands the arguments that are not options to parseWindowsMode. parseSaverCommand copies the
 * settings that apply to every mode onto the result. A file-scope flag, set and read through two
 * functions, records whether the run covers every output.
 */
#include "platform/saver/saver_command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/system/program_arguments.h"

namespace kestravo {

namespace {

// strtoull with base 0 reads a 0x prefix as hex, a leading 0 as octal and anything else as
// decimal. A leading sign is refused first because strtoull would accept and negate it. Zero and
// values above 32 bits are refused, so "0x1A" gives 26, while "0" and "0x100000000" fail. On
// failure *window keeps its old value.
bool parseWindowId(const std::string& text, std::uint64_t* window) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) {
        return false;
    }
    *window = value;
    return true;
}

// Requiring a digit first refuses the leading blanks and signs that strtol would skip or accept.
// The INT_MAX test matters where long is wider than int. "12" gives 12; "0", "-3", "12a" and
// out-of-range numbers fail and leave *out unchanged.
bool parsePositive(const std::string& text, int* out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > INT_MAX) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

// A playback rate: a positive decimal number of frames a second, such as 50 or 29.97.
bool parseFrameRate(const std::string& text, double* out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Values outside 1..1000 are refused: "29.97" is kept, "0.5" and "1001" are not.
    if (errno != 0 || *end != '\0' || !(value >= 1.0 && value <= 1000.0)) {
        return false;
    }
    *out = value;
    return true;
}

// A start for the show's clock in milliseconds: 0..4294967295.
bool parseClock(const std::string& text, std::uint32_t* out) {
    // At most ten digits means strtoull cannot overflow, since 9999999999 fits in 64 bits, so no
    // errno check is needed and only the 32-bit bound is left to test. "4294967295" is accepted
    // and "4294967296" refused; signs, blanks and hex fail the digit test.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    *out = static_cast<std::uint32_t>(value);
    return true;
}

// Builds the Invalid result that commandFrom, parseWindowsMode and hostedCommand return; the
// caller picks kExitUsage or kExitMalformedMode.
SaverCommand invalid(const std::string& why, int exitCode) {
    SaverCommand command;
    command.mode = SaverMode::Invalid;
    command.error = why;
    command.exitCode = exitCode;
    return command;
}

// A command with only its mode set. The window stays 0 unless one is given, and for Hosted a 0
// means the root window.
SaverCommand withMode(SaverMode mode, std::uint64_t window = 0) {
    SaverCommand command;
    command.mode = mode;
    command.window = window;
    return command;
}

// The options the framework itself reads.
enum class Option {
    Help,
    Version,
    Root,
    Window,
    WindowId,
    Display,
    Wayland,       // --wayland: the native Wayland mode even when an X display is there too
    X11,           // --x11: the X server (XWayland under a Wayland session)
    Ignored,       // X toolkit options XScreenSaver may add; they change nothing here
    IgnoredValue,  // the same, with a value
    Headless,
    Frames,
    Size,
    Out,
    Every,
    Video,
    Profile,
    Fps,  // a headless run's video rate; otherwise the X toolkit's flag, ignored
    Clock,
    Idle,
    Renderer,
    Wallpaper,
    MaxFps,
};

// One row of kFrameworkOptions: the name without dashes, what it means, and whether it consumes a
// value. For Fps that last flag is overridden per run in scanOptions.
struct FrameworkOption {
    const char* name;
    Option option;
    bool takesValue;
};

// These names are looked up before the program's options. A program option sharing one of them is
// reached only where readFrameworkOption passes it on, as it does for display.
constexpr FrameworkOption kFrameworkOptions[] = {
    {"help", Option::Help, false},
    {"version", Option::Version, false},
    {"root", Option::Root, false},
    {"window", Option::Window, false},
    {"window-id", Option::WindowId, true},
    {"display", Option::Display, true},
    {"wayland", Option::Wayland, false},
    {"x11", Option::X11, false},
    {"fps", Option::Fps, false},
    {"install", Option::Ignored, false},
    {"visual", Option::IgnoredValue, true},
    {"geometry", Option::IgnoredValue, true},
    {"headless", Option::Headless, false},
    {"frames", Option::Frames, true},
    {"size", Option::Size, true},
    {"out", Option::Out, true},
    {"every", Option::Every, true},
    {"clock", Option::Clock, true},
    {"video", Option::Video, true},
    {"profile", Option::Profile, false},
    {"idle", Option::Idle, true},
    {"renderer", Option::Renderer, true},
    {"wallpaper", Option::Wallpaper, false},
    {"max-fps", Option::MaxFps, true},
};

// Linear search over the fixed table; returns null when the name is not a framework option.
const FrameworkOption* frameworkOption(const std::string& name) {
    for (const FrameworkOption& option : kFrameworkOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Returns the first program option with that name, or null; a second option with the same name is
// never found.
const ProgramOption* programOption(const std::vector<ProgramOption>& options,
                                   const std::string& name) {
    for (const ProgramOption& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// "-name", "--name" or either with "=value": the name and the value after '='.
bool splitLongOption(const std::string& arg, std::string* name, std::string* inlineValue,
                     bool* hasInlineValue) {
    // Two leading dashes are tested before one. With no dash, or nothing after the dashes ("-",
    // "--"), the argument is not an option and becomes positional. "--size=64x32" gives name
    // "size" and value "64x32"; "--out=" gives an empty inline value that still counts as given.
    std::size_t dashes = arg.rfind("--", 0) == 0 ? 2 : (arg.rfind('-', 0) == 0 ? 1 : 0);
    if (dashes == 0 || arg.size() <= dashes) {
        return false;
    }
    std::string body = arg.substr(dashes);
    std::size_t equals = body.find('=');
    *hasInlineValue = equals != std::string::npos;
    *name = body.substr(0, equals);
    *inlineValue = *hasInlineValue ? body.substr(equals + 1) : std::string();
    return true;
}

// An argument that reads as a long option ("--bogus", "-bogus") rather than as a
// Windows-style mode letter ("/s", "-s", "-c:12").
bool looksLikeLongOption(const std::string& arg) {
    // A letter right after the single dash and another after it mark "-root" as a long option. In
    // "-s" and "-c:12" the third character is missing or not a letter. Anything after "--" counts
    // as a long option.
    if (arg.rfind("--", 0) == 0) {
        return true;
    }
    return arg.size() > 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])) &&
           std::isalpha(static_cast<unsigned char>(arg[2]));
}

// What the options on the command line say; the arguments that are not options stay in
// positional for the Windows-style mode.
struct OptionScan {
    bool help = false;
    bool version = false;
    bool root = false;
    bool window = false;
    bool headless = false;
    std::string headlessShown;      // how --headless was written
    std::string xscreensaverShown;  // how the first of --root, --window, --window-id was written
    bool haveWindowId = false;
    std::uint64_t windowId = 0;
    std::string headlessOption;  // a headless option seen (to refuse it without --headless)
    bool haveFrames = false, haveSize = false, haveOut = false, haveVideo = false;
    HeadlessOptions headlessOptions;
    std::string xDisplay;
    bool haveClock = false;
    std::uint32_t clockStart = 0;
    int idleSeconds = 0;  // 0: no --idle
    std::string renderer;
    WindowSystemChoice windowSystem = WindowSystemChoice::Automatic;
    bool wallpaper = false;
    int maxFps = 0;  // 0: no --max-fps
    // Accepted program options in command-line order, each as its name and value.
    std::vector<std::pair<std::string, std::string>> programValues;
    // Arguments that are not options, plus unknown long options, in the order given; commandFrom
    // reads the first one.
    std::vector<std::string> positional;
    // Holds only the first refusal; scanOptions' refuse drops any later one.
    std::string error;
};

// Digits, 'x' (or 'X'), digits.
bool hasSizeForm(const std::string& text) {
    // Checks the form only: "1920x1080" and "0x0" pass, while ":0", "0x1A" and "640x" do not. The
    // program option's own check judges the numbers.
    std::size_t x = text.find_first_of("xX");
    auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return x != std::string::npos && digits(text.substr(0, x)) && digits(text.substr(x + 1));
}

// Checks a program option's value and keeps it; returns why it is refused (empty: kept).
std::string readProgramOption(const ProgramOption& option, const std::string& shown,
                              const std::string& value, OptionScan& scan) {
    // An option without a check accepts any value. A refusal is prefixed with the option as the
    // user wrote it.
    std::string why = option.check ? option.check(value) : std::string();
    if (!why.empty()) {
        return shown + ": " + why;
    }
    scan.programValues.emplace_back(option.name, value);
    return "";
}

// Returns empty (accepted) when accepted is true, else the reason, so each case can return its
// parse and its message in one expression.
std::string unless(bool accepted, const std::string& why) {
    return accepted ? std::string() : why;
}

// Reads one framework option and its value into scan; returns why the value is refused
// (empty: read).
std::string readFrameworkOption(const FrameworkOption& option, const std::string& shown,
                                const std::string& value, const std::vector<ProgramOption>& program,
                                OptionScan& scan) {
    // Prepared up front for the cases that need a positive number.
    const std::string notPositive = shown + " needs a positive number, not '" + value + "'";
    HeadlessOptions& headless = scan.headlessOptions;
    // This is recorded before the value is checked, so contradiction messages name the first of
    // these options in the user's own spelling, such as "-root".
    if ((option.option == Option::Root || option.option == Option::Window ||
         option.option == Option::WindowId) &&
        scan.xscreensaverShown.empty()) {
        scan.xscreensaverShown = shown;
    }
    switch (option.option) {
        case Option::Help:
            scan.help = true;
            return "";
        case Option::Version:
            scan.version = true;
            return "";
        case Option::Root:
            scan.root = true;
            return "";
        case Option::Window:
            scan.window = true;
            return "";
        case Option::WindowId:
            scan.haveWindowId = parseWindowId(value, &scan.windowId);
            return unless(scan.haveWindowId,
                          shown + " needs a window id (decimal or 0x hex), not '" + value + "'");
        case Option::Display:
            // The X toolkit's "--display NAME" and the setting "--display WxH" share the name:
            // a value of the form WxH is the setting (and is checked as one), anything else
            // names the X display.
            if (programOption(program, "display") != nullptr && hasSizeForm(value)) {
                // "--display 800x600" goes to the program option when the program has one;
                // "--display :1" falls through and names the X display.
                return readProgramOption(*programOption(program, "display"), shown, value, scan);
            }
            scan.xDisplay = value;
            return "";
        case Option::Wayland:
            scan.windowSystem = WindowSystemChoice::Wayland;
            return "";
        case Option::X11:
            scan.windowSystem = WindowSystemChoice::X11;
            return "";
        case Option::Ignored:
        case Option::IgnoredValue:
            return "";
        case Option::Clock:
            // The refusal makes the whole command Invalid, so a clockStart left over from a bad
            // value is never used.
            scan.haveClock = parseClock(value, &scan.clockStart);
            return unless(
                scan.haveClock,
                shown + " needs a number of milliseconds (0..4294967295), not '" + value + "'");
        case Option::Headless:
            scan.headless = true;
            scan.headlessShown = shown;
            return "";
        case Option::Frames:
            // Each headless option records its spelling so commandFrom can refuse it when
            // --headless is missing; the last one seen is the one named.
            scan.headlessOption = shown;
            scan.haveFrames = parsePositive(value, &headless.frames);
            return unless(scan.haveFrames, notPositive);
        case Option::Size:
            scan.headlessOption = shown;
            scan.haveSize = parseSize(value, &headless.width, &headless.height);
            return unless(scan.haveSize, shown + " needs WIDTHxHEIGHT, not '" + value + "'");
        case Option::Out:
            scan.headlessOption = shown;
            headless.outDir = value;
            // An empty folder ("--out=") counts as not given and is refused; the same holds for
            // --video below.
            scan.haveOut = !value.empty();
            return unless(scan.haveOut, shown + " needs a folder");
        case Option::Every:
            scan.headlessOption = shown;
            return unless(parsePositive(value, &headless.every), notPositive);
        case Option::Video:
            scan.headlessOption = shown;
            headless.videoFile = value;
            scan.haveVideo = !value.empty();
            return unless(scan.haveVideo, shown + " needs a file");
        case Option::Profile:
            scan.headlessOption = shown;
            headless.profile = true;
            return "";
        case Option::Renderer:
            // The renderer is stored even when refused; the refusal then makes the command
            // Invalid.
            scan.renderer = value;
            return unless(value == "auto" || value == "gl" || value == "cpu",
                          shown + " needs auto, gl or cpu, not '" + value + "'");
        case Option::Fps:
            // Outside a headless run scanOptions gives --fps no value, so nothing is read and
            // nothing is refused.
            if (!scan.headless) {
                return "";  // the X toolkit's frame-rate display: nothing to show here
            }
            return unless(parseFrameRate(value, &headless.fps),
                          shown + " needs a number of frames a second from 1 to 1000");
        case Option::Idle:
            // kMaxIdleSeconds times 1000 (4294967000) still fits in 32-bit milliseconds, and
            // 4294968 would not. An out-of-range value is refused here.
            return unless(
                parsePositive(value, &scan.idleSeconds) && scan.idleSeconds <= kMaxIdleSeconds,
                shown + " needs a whole number of seconds from 1 to " +
                    std::to_string(kMaxIdleSeconds) + ", not '" + value + "'");
        case Option::Wallpaper:
            scan.wallpaper = true;
            return "";
        case Option::MaxFps:
            // Read in any mode; commandFrom refuses it unless --wallpaper is also given.
            return unless(
                parsePositive(value, &scan.maxFps),
                shown + " needs a positive whole number of frames a second, not '" + value + "'");
    }
    return "";
}

// Reads every option; the first refusal is kept in scan.error, and the scan goes on so that
// --help and --version are seen wherever they are.
OptionScan scanOptions(const std::vector<std::string>& args,
                       const std::vector<ProgramOption>& program) {
    OptionScan scan;
    // "--fps" takes a value (the video's rate) only in a headless run.
    for (const std::string& arg : args) {
        // This pre-pass lets --fps take a value even when it comes before --headless: in "--fps 25
        // --headless" the 25 is read as the video rate. Only the exact spellings count here.
        // headlessShown is set later, when the option itself is read.
        scan.headless = scan.headless || arg == "--headless" || arg == "-headless";
    }
    // Keeps only the first non-empty reason, so the message names the earliest bad argument while
    // the scan goes on.
    auto refuse = [&scan](const std::string& why) {
        if (scan.error.empty() && !why.empty()) {
            scan.error = why;
        }
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name, value;
        bool hasInlineValue = false;
        if (!splitLongOption(arg, &name, &value, &hasInlineValue)) {
            scan.positional.push_back(arg);
            continue;
        }
        const FrameworkOption* framework = frameworkOption(name);
        // Program options are searched only when the name is not a framework option.
        const ProgramOption* own = framework == nullptr ? programOption(program, name) : nullptr;
        if (framework == nullptr && own == nullptr) {
            // Unknown long options stay positional; commandFrom reports them as unknown unless an
            // earlier rule decides first.
            scan.positional.push_back(arg);
            continue;
        }
        // The option as the user wrote it, dashes included and '=value' left off; messages use
        // this form.
        std::string shown = arg.substr(0, arg.find('='));
        // A program option takes a value exactly when it has a value name for the usage.
        bool takesValue = framework != nullptr ? framework->takesValue : !own->valueName.empty();
        // The pre-pass above decides this: --fps takes a value only in a headless run.
        if (framework != nullptr && framework->option == Option::Fps) {
            takesValue = scan.headless;
        }
        // A flag given with "=value" is refused and skipped, and the scan continues.
        if (!takesValue && hasInlineValue) {
            refuse(shown + " takes no value");
            continue;
        }
        if (takesValue && !hasInlineValue) {
            // A value-taking option at the very end has nothing to read, so the scan stops there.
            if (i + 1 >= args.size()) {
                refuse(shown + " needs a value");
                break;
            }
            // The next argument is taken as the value whatever it looks like, so "--out --frames"
            // reads "--frames" as the folder.
            value = args[++i];
        }
        refuse(framework != nullptr ? readFrameworkOption(*framework, shown, value, program, scan)
                                    : readProgramOption(*own, shown, value, scan));
    }
    return scan;
}

// "/s", "-c:12", "/p": what parseWindowsMode would read as a mode.
bool looksLikeWindowsMode(const std::string& arg) {
    // Anything that starts with '/', or with '-' and is not read as a long option: "/s", "-s",
    // "-c:12", "/p".
    return (arg.rfind('/', 0) == 0 || arg.rfind('-', 0) == 0) && !looksLikeLongOption(arg);
}

SaverCommand contradiction(const std::string& one, const std::string& other) {
    return invalid(one + " and " + other + " name different modes; give one", kExitUsage);
}

// The window after a mode letter: the rest of the same argument (after ':' or blanks) or the
// next argument.
bool windowAfterLetter(const std::string& rest, const std::vector<std::string>& args,
                       std::size_t next, std::uint64_t* window, bool* given) {
    // Leading ':' and blanks are skipped, so "/c:0x1A" gives rest ":0x1A" and window 26, and "/p
    // 123" as one argument gives 123. An empty remainder falls back to args[next]. No text at all
    // is accepted with given false; a text that is not a window id makes the result false.
    std::size_t start = 0;
    while (start < rest.size() && (rest[start] == ':' || rest[start] == ' ')) {
        ++start;
    }
    std::string text = rest.substr(start);
    if (text.empty() && next < args.size()) {
        text = args[next];
    }
    *given = !text.empty();
    return !*given || parseWindowId(text, window);
}

// Windows convention: blanks and one leading '/' or '-' are skipped, the letter is read in
// either case; arguments after the mode and its window are not read.
SaverCommand parseWindowsMode(const std::vector<std::string>& args) {
    // commandFrom calls this only with a non-empty list. "/S" and "- s" both yield the letter s,
    // and rest is whatever follows the letter in the same argument.
    const std::string& first = args[0];
    std::size_t pos = 0;
    while (pos < first.size() && first[pos] == ' ') {
        ++pos;
    }
    if (pos < first.size() && (first[pos] == '/' || first[pos] == '-')) {
        ++pos;
    }
    while (pos < first.size() && first[pos] == ' ') {
        ++pos;
    }
    if (pos >= first.size()) {
        // Only blanks and a slash or dash, with no letter to read.
        return invalid("no mode given", kExitMalformedMode);
    }
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[pos])));
    std::string rest = first.substr(pos + 1);

    SaverCommand command;
    bool given = false;
    // A mode after the mode and its window names another mode: neither is taken.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The window after p, l or a (never one after c, which is optional: a window id
        // never starts with '/' or '-').
        bool windowOfMode = i == 1 && rest.empty() &&
                            std::string_view("pla").find(letter) != std::string_view::npos;
        // Only args[1] after a bare p, l or a is exempt, as that letter's window. "/p 123 /s" and
        // "/c /s" are contradictions; an extra that is not a mode, as in "/s foo", is ignored.
        if (!windowOfMode && looksLikeWindowsMode(args[i])) {
            return contradiction(first, args[i]);
        }
    }
    switch (letter) {
        case 's':
            // Anything after the s in the same argument, as in "/sx", makes it an unknown mode.
            if (!rest.empty()) {
                return invalid("unknown mode " + first, kExitMalformedMode);
            }
            command.mode = SaverMode::FullScreen;
            return command;
        case 'p':
        case 'l':
        case 'a':
            // The window is required here: a missing one ("/p" alone) and an unreadable one ("/p
            // abc") are both refused with exit code 255.
            if (!windowAfterLetter(rest, args, 1, &command.window, &given) || !given) {
                return invalid(std::string("mode ") + letter + " needs a window id",
                               kExitMalformedMode);
            }
            command.mode = letter == 'a' ? SaverMode::Password : SaverMode::Preview;
            return command;
        case 'c':
            // For c the window may be absent, and "/c" alone gives window 0. Text after the letter
            // must still be a window id.
            if (!windowAfterLetter(rest, args, 1, &command.window, &given)) {
                return invalid("mode c takes a window id", kExitMalformedMode);
            }
            command.mode = SaverMode::Configure;
            return command;
        default:
            return invalid("unknown mode " + first, kExitMalformedMode);
    }
}

SaverCommand headlessCommand(const OptionScan& scan) {
    // Frames and size are both required, plus at least one output: picture files or a video.
    if (!scan.haveFrames || !scan.haveSize || !(scan.haveOut || scan.haveVideo)) {
        return invalid("--headless needs --frames N --size WxH and --out DIR or --video FILE",
                       kExitUsage);
    }
    SaverCommand command = withMode(SaverMode::Headless);
    command.headless = scan.headlessOptions;
    return command;
}

// The modes XScreenSaver starts: a window by id, the root (or the window in the environment),
// or a window of the show's own.
SaverCommand hostedCommand(const OptionScan& scan, const char* xscreensaverWindow) {
    // Precedence: --window-id, then $XSCREENSAVER_WINDOW, then --root (window 0). --window without
    // either of the first two gets a window of its own.
    if (scan.haveWindowId) {
        return withMode(SaverMode::Hosted, scan.windowId);
    }
    std::uint64_t window = 0;
    if (xscreensaverWindow != nullptr && *xscreensaverWindow != '\0') {
        // A set but unreadable environment value is refused rather than ignored.
        if (!parseWindowId(xscreensaverWindow, &window)) {
            return invalid("XSCREENSAVER_WINDOW is not a window id", kExitUsage);
        }
        return withMode(SaverMode::Hosted, window);
    }
    return withMode(scan.root ? SaverMode::Hosted : SaverMode::Windowed);
}

SaverCommand commandFrom(const OptionScan& scan, const char* xscreensaverWindow) {
    // Help and version are checked before the recorded error, so "--frames x --help" still prints
    // the usage.
    if (scan.help) {
        return withMode(SaverMode::Help);
    }
    if (scan.version) {
        return withMode(SaverMode::Version);
    }
    if (!scan.error.empty()) {
        return invalid(scan.error, kExitUsage);
    }
    // Used only when no argument names a mode.
    bool fromEnvironment = xscreensaverWindow != nullptr && *xscreensaverWindow != '\0';
    bool xscreensaverMode = scan.haveWindowId || scan.root || scan.window;
    // --idle excludes every other mode, any headless option and any positional argument.
    if (scan.idleSeconds > 0) {
        // The watcher starts the full-screen show itself: no other mode goes with it.
        if (scan.headless || !scan.headlessOption.empty() || xscreensaverMode || scan.wallpaper ||
            !scan.positional.empty()) {
            return invalid("--idle takes no mode: it runs the full-screen show itself", kExitUsage);
        }
        SaverCommand command = withMode(SaverMode::Idle);
        command.idleSeconds = scan.idleSeconds;
        return command;
    }
    if (scan.wallpaper) {
        if (scan.headless || !scan.headlessOption.empty() || xscreensaverMode ||
            !scan.positional.empty()) {
            return invalid("--wallpaper takes no other mode", kExitUsage);
        }
        SaverCommand command = withMode(SaverMode::Wallpaper);
        command.maxFps = scan.maxFps > 0 ? scan.maxFps : kDefaultMaxFps;
        return command;
    }
    // Outside wallpaper mode --max-fps is refused rather than ignored.
    if (scan.maxFps > 0) {
        return invalid("--max-fps goes with --wallpaper", kExitUsage);
    }
    // Headless and XScreenSaver-style modes exclude each other, and the message names both as
    // written.
    if (scan.headless && xscreensaverMode) {
        return contradiction(scan.headlessShown, scan.xscreensaverShown);
    }
    if (scan.headless || xscreensaverMode) {
        const std::string& mode = scan.headless ? scan.headlessShown : scan.xscreensaverShown;
        // Once a mode is chosen, a leftover that looks like a Windows-style mode is reported as a
        // second mode; any other leftover is unexpected.
        if (!scan.positional.empty() && looksLikeWindowsMode(scan.positional[0])) {
            return contradiction(mode, scan.positional[0]);
        }
        if (!scan.positional.empty()) {
            return invalid("unexpected argument " + scan.positional[0], kExitUsage);
        }
        return scan.headless ? headlessCommand(scan) : hostedCommand(scan, xscreensaverWindow);
    }
    // Headless options given without --headless.
    if (!scan.headlessOption.empty()) {
        return invalid(scan.headlessOption + " goes with --headless", kExitUsage);
    }
    // With no arguments, $XSCREENSAVER_WINDOW gives the hosted show; without it the Windows
    // convention applies and the options dialog opens.
    if (scan.positional.empty()) {
        return fromEnvironment ? hostedCommand(scan, xscreensaverWindow)
                               : withMode(SaverMode::Configure);
    }
    // An unknown long option such as "--bogus" or "-bogus" is reported as one, rather than being
    // read as the mode letter b.
    if (looksLikeLongOption(scan.positional[0])) {
        return invalid("unknown option " + scan.positional[0], kExitUsage);
    }
    return parseWindowsMode(scan.positional);
}

}  // namespace

// Splits at the first 'x' or 'X', and both sides must be positive decimal numbers. "640x480" gives
// 640 and 480, while "640x", "0x480" and "640X-1" fail. On failure the outputs are left unchanged.
bool parseSize(const std::string& text, int* width, int* height) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    int w = 0, h = 0;
    if (!parsePositive(text.substr(0, x), &w) || !parsePositive(text.substr(x + 1), &h)) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

SaverCommand parseSaverCommand(const std::vector<std::string>& args, const char* xscreensaverWindow,
                               const std::vector<ProgramOption>& programOptions) {
    // The settings below are copied onto every result, Invalid, Help and Version included, so
    // callers can read them whatever the mode.
    OptionScan scan = scanOptions(args, programOptions);
    SaverCommand command = commandFrom(scan, xscreensaverWindow);
    command.xDisplay = scan.xDisplay;
    command.haveClock = scan.haveClock;
    command.clockStart = scan.clockStart;
    command.renderer = scan.renderer;
    command.windowSystem = scan.windowSystem;
    command.programOptions = scan.programValues;
    return command;
}

std::vector<std::string> processArguments() {
    return programArguments();
}

namespace {
// File-scope state shared by the two functions below; it reads false until set.
bool coversEveryOutput = false;
}  // namespace

void setRunCoversEveryOutput(bool covers) {
    coversEveryOutput = covers;
}

bool runCoversEveryOutput() {
    return coversEveryOutput;
}

}  // namespace kestravo
