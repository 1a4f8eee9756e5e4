// The user's settings as command-line options for one run ("--burstel 4", "--no-smoke",
// "--display 1280x720"): one table of every setting with its option name, its key in the
// settings file, its kind, range and default. The command-line parser, the usage text and the
// settings read at start all work from it, so that they cannot disagree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/saver/saver_command_line.h"
#include "settings/settings.h"

namespace kestravo {

enum class SettingKind {
    Level,  // a whole number in minimum..maximum: "--burstel N"
    Flag,   // on or off: "--flash" and "--no-flash"
    Size,   // "--display WxH", each side in minimum..maximum
};

struct SettingOption {
    const char* name;     // the option without dashes
    const char* fileKey;  // the key in section "main" of the settings file
    SettingKind kind;
    int minimum;
    int maximum;
    const char* defaultText;  // as the usage shows it
    const char* help;
};

// Every setting, in the order of the settings file.
const std::vector<SettingOption>& settingOptionTable();

// The options for the command-line parser: one per level and size, two per flag.
std::vector<ProgramOption> settingProgramOptions();

// Applies the setting options the parser found (name and value, as in
// SaverCommand::programOptions) over the settings read from the file. The values were checked
// by the parser; later options win over earlier ones.
void applySettingOptions(const std::vector<std::pair<std::string, std::string>>& options,
                         Settings* settings);

// The setting options of the process's own command line (none when it cannot be run). A
// headless run's --size is its "Display", after (and so over) any --display.
std::vector<std::pair<std::string, std::string>> commandLineSettingOptions();

// The option of the process's own command line that sets the setting with this file key, as
// written ("--display", "-burstel", "--size"), or "" when none does.
std::string commandLineSource(const char* fileKey);

}  // namespace kestravo
