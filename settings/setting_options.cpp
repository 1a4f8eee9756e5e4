/*
 * Turns one table of settings into the command-line parser's options, each level and size with a
 * value checker. It also applies the parsed name and value pairs to a Settings record and tells
 * which option set a given file key. applySettingOptions looks each pair up by name, or by name
 * without "no-", and writes fields through applyLevel, applyFlag and applySize.
 * commandLineSettingOptions parses the process's own arguments and appends a headless run's size
 * and a multi-head flag after them, so that, applied in order, those two win.
 */
#include "settings/setting_options.h"

#include <cstdlib>
#include <string_view>

#include "platform/saver/screensaver.h"

namespace kestravo {

namespace {

// A flag given with this prefix is turned off; the option list adds it and the lookup strips it,
// so both must use this same text.
constexpr std::string_view kOffPrefix = "no-";
// A headless run's own size, among the setting options: its "Display".
constexpr const char* kHeadlessSize = "size";

// The option's value as a whole number within minimum..maximum.
bool readLevel(const std::string& text, const SettingOption& option, int* value) {
    // At most nine digits, so atoi never sees a number beyond an int; a sign, a blank or empty
    // text is refused, and "0010" reads as 10.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    *value = std::atoi(text.c_str());
    return *value >= option.minimum && *value <= option.maximum;
}

bool readSize(const std::string& text, const SettingOption& option, int* width, int* height) {
    // The first x or X splits the text: "1280x720" gives 1280 and 720, while "1280x720x3" fails
    // because its right part holds a non-digit.
    std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    return readLevel(text.substr(0, x), option, width) &&
           readLevel(text.substr(x + 1), option, height);
}

std::string rangeText(const SettingOption& option) {
    return std::to_string(option.minimum) + ".." + std::to_string(option.maximum);
}

// An empty result means the value is accepted; flags are not checked here, so any value passes for
// them.
std::string checkValue(const SettingOption& option, const std::string& value) {
    int first = 0, second = 0;
    if (option.kind == SettingKind::Level && !readLevel(value, option, &first)) {
        return "needs a whole number in " + rangeText(option) + ", not '" + value + "'";
    }
    if (option.kind == SettingKind::Size && !readSize(value, option, &first, &second)) {
        return "needs WIDTHxHEIGHT with each side in " + rangeText(option) + ", not '" + value +
               "'";
    }
    return "";
}

// Linear search by option name; nullptr when nothing matches, which tells the caller to try the
// name without "no-".
const SettingOption* findSetting(std::string_view name) {
    for (const SettingOption& option : settingOptionTable()) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

void applyLevel(const SettingOption& option, int value, Settings* settings) {
    // Any Level other than Burstel writes particleLevel; a Burstel value of 4 becomes showLevel 6,
    // as readSettings does for the file.
    if (std::string_view(option.fileKey) == "Burstel") {
        settings->showLevel = value + 2;  // the show runs two levels above the slider
    } else {
        settings->particleLevel = value;
    }
}

void applyFlag(const SettingOption& option, bool on, Settings* settings) {
    std::string_view key = option.fileKey;
    // Keys not listed here fall to the last branch, so a new flag key must be added or it sets
    // effect.
    bool* flag = key == "Flash"       ? &settings->flash
                 : key == "Back"      ? &settings->back
                 : key == "Smoke"     ? &settings->smoke
                 : key == "Reflect"   ? &settings->reflect
                 : key == "MultiHead" ? &settings->multiHead
                                      : &settings->effect;
    *flag = on;
}

void applySize(const SettingOption& option, int width, int height, Settings* settings) {
    // Any Size other than Display writes the buffer size.
    if (std::string_view(option.fileKey) == "Display") {
        settings->displayWidth = width;
        settings->displayHeight = height;
    } else {
        settings->bufferWidth = width;
        settings->bufferHeight = height;
    }
}

}  // namespace

// A function-local static, so the pointers that findSetting returns and that the checkers capture
// stay valid for the rest of the run.
const std::vector<SettingOption>& settingOptionTable() {
    static const std::vector<SettingOption> table = {
        {"burstel", "Burstel", SettingKind::Level, 0, 10, "2",
         "how many fireworks fly at once, 0..10"},
        {"particle", "Particle", SettingKind::Level, 0, 10, "2",
         "how many particles each firework has, 0..10"},
        {"flash", "Flash", SettingKind::Flag, 0, 1, "on", "bursts light the sky"},
        {"back", "Back", SettingKind::Flag, 0, 1, "on", "the city, the tower and the ground"},
        {"smoke", "Smoke", SettingKind::Flag, 0, 1, "on", "smoke drifts after the bursts"},
        {"reflect", "Reflect", SettingKind::Flag, 0, 1, "off", "the water mirrors the show"},
        {"multi-head", "MultiHead", SettingKind::Flag, 0, 1, "off", "the show on every monitor"},
        {"effect", "Effect", SettingKind::Flag, 0, 1, "off", "the screen effects (glow, blur)"},
        {"display", "Display", SettingKind::Size, 1, 16384, "the screen's size",
         "the full-screen show's size"},
        {"buffer", "Buffer", SettingKind::Size, 1, 16384, "512x512",
         "the size of the glow and smoke layers"},
    };
    return table;
}

std::vector<ProgramOption> settingProgramOptions() {
    std::vector<ProgramOption> options;
    for (const SettingOption& setting : settingOptionTable()) {
        std::string help = std::string(setting.help) + " (\"" + setting.fileKey + "\"";
        if (setting.kind == SettingKind::Flag) {
            std::string name = setting.name;
            std::string defaultText = std::string("; default: ") + setting.defaultText + ")";
            // A flag gets an empty value name and no checker; its "no-" twin only points back to
            // the positive form in its help.
            options.push_back({name, "", help + defaultText, nullptr});
            options.push_back(
                {std::string(kOffPrefix) + name, "", "the opposite of --" + name, nullptr});
            continue;
        }
        help += std::string("; default: ") + setting.defaultText + ")";
        // The checker captures a pointer into the static table, not the loop reference, so it
        // stays valid after this function returns.
        const SettingOption* option = &setting;
        options.push_back(
            {setting.name, setting.kind == SettingKind::Level ? "N" : "WxH", help,
             [option](const std::string& value) { return checkValue(*option, value); }});
    }
    return options;
}

void applySettingOptions(const std::vector<std::pair<std::string, std::string>>& options,
                         Settings* settings) {
    for (const auto& [name, value] : options) {
        int width = 0, height = 0;
        // No table entry is named "size", so this pair is handled first; if parseSize fails,
        // findSetting finds nothing below and the pair is skipped.
        if (name == kHeadlessSize && parseSize(value, &width, &height)) {
            // Whatever its size, it is the run's: a device that cannot hold it says so.
            settings->displayWidth = width;
            settings->displayHeight = height;
            continue;
        }
        const SettingOption* option = findSetting(name);
        if (option == nullptr && std::string_view(name).starts_with(kOffPrefix)) {
            option = findSetting(std::string_view(name).substr(kOffPrefix.size()));
        }
        // Values are checked again here, so a pair that fails its check is dropped instead of
        // applied.
        if (option == nullptr || !checkValue(*option, value).empty()) {
            continue;
        }
        int first = 0, second = 0;
        switch (option->kind) {
            case SettingKind::Level:
                readLevel(value, *option, &first);
                applyLevel(*option, first, settings);
                break;
            case SettingKind::Flag:
                applyFlag(*option, option->name == name, settings);  // found as "no-NAME": off
                break;
            case SettingKind::Size:
                readSize(value, *option, &first, &second);
                applySize(*option, first, second, settings);
                break;
        }
    }
}

namespace {

SaverCommand processCommand() {
    return parseSaverCommand(processArguments(), std::getenv("XSCREENSAVER_WINDOW"),
                             settingProgramOptions());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> commandLineSettingOptions() {
    SaverCommand command = processCommand();
    if (command.mode == SaverMode::Invalid) {
        return {};
    }
    // Appended after the parsed options, so applySettingOptions applies it last and it overrides
    // any --display.
    if (command.mode == SaverMode::Headless) {
        // The frames are this size: the show is drawn at it, whatever the file says.
        command.programOptions.emplace_back(
            kHeadlessSize,
            std::to_string(command.headless.width) + "x" + std::to_string(command.headless.height));
    }
    // The empty value is enough, because flag values are never checked.
    if (runCoversEveryOutput()) {
        // Every output has a surface of the show: each shows it.
        command.programOptions.emplace_back("multi-head", "");
    }
    return command.programOptions;
}

// The last table entry with this key wins; the table's keys are all distinct, so that is the only
// one.
std::string commandLineSource(const char* fileKey) {
    const SettingOption* setting = nullptr;
    for (const SettingOption& option : settingOptionTable()) {
        if (std::string_view(option.fileKey) == fileKey) {
            setting = &option;
        }
    }
    SaverCommand command = processCommand();
    if (setting == nullptr || command.mode == SaverMode::Invalid) {
        return "";
    }
    // A headless run's size is appended by commandLineSettingOptions and is not among the parsed
    // options, so it is named here directly.
    if (command.mode == SaverMode::Headless && setting->kind == SettingKind::Size &&
        std::string_view(fileKey) == "Display") {
        return "--size";
    }
    // The first parsed option that matches is reported, in its positive or its "no-" form.
    for (const auto& [name, value] : command.programOptions) {
        if (name == setting->name || name == std::string(kOffPrefix) + setting->name) {
            return "--" + name;
        }
    }
    return "";
}

}  // namespace kestravo
