/*
 * Prints one line on standard error naming a settings failure and where the key behind it came
 * from. commandLineSource is asked first for a command-line option; otherwise a probe read of the
 * settings file, with a one-character sentinel default, tells a key that is present from one that
 * is missing.
 */
#include "settings/settings_report.h"

#include <cstdio>
#include <string_view>

#include "platform/system/profile.h"
#include "settings/setting_options.h"

namespace kestravo {

std::string settingSource(const char* key, const std::string& iniPath) {
    std::string option = commandLineSource(key);
    if (!option.empty()) {
        return option + " on the command line";
    }
    const std::string path = iniPath.empty() ? "no settings file" : iniPath;
    // A value no file holds tells a missing key from a present one.
    constexpr const char* kMissing = "\x01";
    // Two bytes fit the sentinel and its terminator; a stored value is cut to its first character,
    // which is all the comparison needs.
    char value[2] = "";
    GetPrivateProfileStringA("main", key, kMissing, value, sizeof(value), iniPath.c_str());
    bool inFile = !iniPath.empty() && std::string_view(value) != kMissing;
    return "\"" + std::string(key) + (inFile ? "\" in " : "\" not set in ") + path;
}

void reportSettingsFailure(const std::string& failure, const char* key,
                           const std::string& iniPath) {
    const std::string source = key != nullptr ? settingSource(key, iniPath)
                                              : (iniPath.empty() ? "no settings file" : iniPath);
    std::fprintf(stderr, "kestravo: %s (%s)\n", failure.c_str(), source.c_str());
}

}  // namespace kestravo
