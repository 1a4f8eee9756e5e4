#include "platform/saver/saver_command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestravo {

namespace {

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

SaverCommand invalid(const std::string& why) {
    SaverCommand command;
    command.mode = SaverMode::Invalid;
    command.error = why;
    return command;
}

SaverCommand parseHeadless(const std::vector<std::string>& args) {
    SaverCommand command;
    command.mode = SaverMode::Headless;
    HeadlessOptions& options = command.headless;
    bool haveFrames = false, haveSize = false, haveOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--headless") {
            continue;
        }
        if (arg == "--profile") {
            options.profile = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return invalid("missing value after " + arg);
        }
        const std::string& value = args[++i];
        if (arg == "--frames") {
            haveFrames = parsePositive(value, &options.frames);
            if (!haveFrames) {
                return invalid("--frames needs a positive number");
            }
        } else if (arg == "--size") {
            haveSize = parseSize(value, &options.width, &options.height);
            if (!haveSize) {
                return invalid("--size needs WIDTHxHEIGHT");
            }
        } else if (arg == "--out") {
            options.outDir = value;
            haveOut = !value.empty();
        } else if (arg == "--every") {
            if (!parsePositive(value, &options.every)) {
                return invalid("--every needs a positive number");
            }
        } else if (arg == "--clock") {
            // Read by the clock itself before the program starts.
        } else {
            return invalid("unknown option " + arg);
        }
    }
    if (!haveFrames || !haveSize || !haveOut) {
        return invalid("--headless needs --frames N --size WxH --out DIR");
    }
    return command;
}

bool hasArgument(const std::vector<std::string>& args, const char* name) {
    for (const std::string& arg : args) {
        if (arg == name) {
            return true;
        }
    }
    return false;
}

// The window after a mode letter: the rest of the same argument (after ':' or blanks) or the
// next argument.
bool windowAfterLetter(const std::string& rest, const std::vector<std::string>& args,
                       std::size_t next, std::uint64_t* window, bool* given) {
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

}  // namespace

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

SaverCommand parseSaverCommand(const std::vector<std::string>& args,
                               const char* xscreensaverWindow) {
    if (hasArgument(args, "--headless")) {
        return parseHeadless(args);
    }

    // XScreenSaver's ways of handing over a window.
    bool fromEnvironment = xscreensaverWindow != nullptr && *xscreensaverWindow != '\0';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-window-id") {
            SaverCommand command;
            command.mode = SaverMode::Hosted;
            if (i + 1 >= args.size() || !parseWindowId(args[i + 1], &command.window)) {
                return invalid("-window-id needs a window id");
            }
            return command;
        }
        if (args[i] == "-root" || (args[i] == "-window" && fromEnvironment)) {
            SaverCommand command;
            command.mode = SaverMode::Hosted;
            if (fromEnvironment && !parseWindowId(xscreensaverWindow, &command.window)) {
                return invalid("XSCREENSAVER_WINDOW is not a window id");
            }
            return command;
        }
    }

    if (args.empty()) {
        SaverCommand command;
        if (fromEnvironment) {
            command.mode = SaverMode::Hosted;
            if (!parseWindowId(xscreensaverWindow, &command.window)) {
                return invalid("XSCREENSAVER_WINDOW is not a window id");
            }
        } else {
            command.mode = SaverMode::Configure;
        }
        return command;
    }

    // Windows convention: blanks and one leading '/' or '-' are skipped, the letter is read in
    // either case.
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
        return invalid("no mode given");
    }
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[pos])));
    std::string rest = first.substr(pos + 1);

    SaverCommand command;
    bool given = false;
    switch (letter) {
        case 's':
            if (!rest.empty()) {
                return invalid("unknown mode " + first);
            }
            command.mode = SaverMode::FullScreen;
            return command;
        case 'p':
        case 'l':
        case 'a':
            if (!windowAfterLetter(rest, args, 1, &command.window, &given) || !given) {
                return invalid(std::string("mode ") + letter + " needs a window id");
            }
            command.mode = letter == 'a' ? SaverMode::Password : SaverMode::Preview;
            return command;
        case 'c':
            if (!windowAfterLetter(rest, args, 1, &command.window, &given)) {
                return invalid("mode c takes a window id");
            }
            command.mode = SaverMode::Configure;
            return command;
        default:
            return invalid("unknown mode " + first);
    }
}

}  // namespace kestravo
