// Shell commands run against a test's X display (xdotool, import, xprop...).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kestravo::testing {

// Runs the command with DISPLAY set to display; its standard output, or nothing when it
// failed.
inline std::optional<std::string> runOnDisplay(const std::string& display,
                                               const std::string& command) {
    FILE* pipe = ::popen(("DISPLAY=" + display + " " + command).c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) {
        output += chunk;
    }
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

}  // namespace kestravo::testing
