// The command line as XScreenSaver, its settings app, the Windows convention and a user at a
// shell write it: every form with the mode it selects and the exit code it ends with, and the
// settings given for one run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/saver/saver_command_line.h"
#include "settings/setting_options.h"

namespace kestravo {
namespace {

// One command line with its expected result. The window is compared for every case, and the exit
// code only when the mode is Invalid.
struct FormCase {
    std::vector<std::string> args;
    const char* environment;  // $XSCREENSAVER_WINDOW
    SaverMode mode;
    std::uint64_t window;
    int exitCode;  // for Invalid
};

// Short aliases keep the table rows on one line.
constexpr int kUsage = kExitUsage;
constexpr int kMalformed = kExitMalformedMode;

// kMalformed is used only for Windows-style slash forms that name no known mode or lack their
// window; every other rejection is kUsage. Windows can be given in decimal or 0x hex: 0x400001 and
// 4194305 are the same value, and /l 0x10 gives 16. A --window-id argument wins over
// $XSCREENSAVER_WINDOW (0x20 over 0x30). No arguments select Configure, unless the environment
// names a window, which selects Hosted.
const FormCase kForms[] = {
    // Windows convention, as before.
    {{"/s"}, nullptr, SaverMode::FullScreen, 0, 0},
    {{"-s"}, nullptr, SaverMode::FullScreen, 0, 0},
    {{"/p", "1234"}, nullptr, SaverMode::Preview, 1234, 0},
    {{"/l", "0x10"}, nullptr, SaverMode::Preview, 16, 0},
    {{"/c"}, nullptr, SaverMode::Configure, 0, 0},
    {{"/c:99"}, nullptr, SaverMode::Configure, 99, 0},
    {{}, nullptr, SaverMode::Configure, 0, 0},
    {{"/a", "5"}, nullptr, SaverMode::Password, 5, 0},
    {{"/s", "--burstel", "3"}, nullptr, SaverMode::FullScreen, 0, 0},
    {{"--no-smoke", "/p", "77"}, nullptr, SaverMode::Preview, 77, 0},
    {{"/x"}, nullptr, SaverMode::Invalid, 0, kMalformed},
    {{"/p"}, nullptr, SaverMode::Invalid, 0, kMalformed},
    {{"/sx"}, nullptr, SaverMode::Invalid, 0, kMalformed},
    {{"/"}, nullptr, SaverMode::Invalid, 0, kMalformed},
    // XScreenSaver: one dash or two, the window by argument or in the environment.
    {{"-root"}, nullptr, SaverMode::Hosted, 0, 0},
    {{"--root"}, nullptr, SaverMode::Hosted, 0, 0},
    {{"--root"}, "0x400001", SaverMode::Hosted, 0x400001, 0},
    {{"-window"}, "4194305", SaverMode::Hosted, 4194305, 0},
    {{"--window"}, nullptr, SaverMode::Windowed, 0, 0},
    {{"-window-id", "0x400001"}, nullptr, SaverMode::Hosted, 0x400001, 0},
    {{"--window-id", "4194305"}, nullptr, SaverMode::Hosted, 4194305, 0},
    {{"--window-id=0x20"}, "0x30", SaverMode::Hosted, 0x20, 0},
    {{}, "0x200002", SaverMode::Hosted, 0x200002, 0},
    {{"--root", "--burstel", "5", "--no-flash"}, nullptr, SaverMode::Hosted, 0, 0},
    // X toolkit options XScreenSaver may add: honoured or ignored, never fatal.
    {{"--root", "--fps", "--install", "--visual", "default", "--geometry", "640x480+0+0"},
     nullptr,
     SaverMode::Hosted,
     0,
     0},
    {{"-root", "-fps", "-install", "-visual", "TrueColor", "-geometry", "800x600"},
     nullptr,
     SaverMode::Hosted,
     0,
     0},
    {{"--display", ":3", "--root"}, nullptr, SaverMode::Hosted, 0, 0},
    {{"--window-id"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--window-id", "window"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--window-id", "0"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--root"}, "not-a-window", SaverMode::Invalid, 0, kUsage},
    {{"--root", "stray"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // Help and version win over everything else on the line.
    {{"--help"}, nullptr, SaverMode::Help, 0, 0},
    {{"-help", "--bogus"}, nullptr, SaverMode::Help, 0, 0},
    {{"--version"}, nullptr, SaverMode::Version, 0, 0},
    {{"-version"}, nullptr, SaverMode::Version, 0, 0},
    // Headless.
    {{"--headless", "--frames", "3", "--size", "64x48", "--out", "o"},
     nullptr,
     SaverMode::Headless,
     0,
     0},
    {{"--headless", "--frames", "3", "--size", "64x48", "--out", "o", "--no-back"},
     nullptr,
     SaverMode::Headless,
     0,
     0},
    {{"--headless", "--frames", "3", "--size", "64x48"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--frames", "3"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // The idle watcher: a positive whole number of seconds, no other mode.
    {{"--idle", "300"}, nullptr, SaverMode::Idle, 0, 0},
    {{"-idle=4294967", "--no-smoke"}, nullptr, SaverMode::Idle, 0, 0},
    {{"--idle", "0"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "-5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "soon"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "2.5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "4294968"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "5", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "5", "--root"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--idle", "5", "--frames", "3"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // The wallpaper: no other mode; --max-fps a positive whole number, only with it.
    {{"--wallpaper"}, nullptr, SaverMode::Wallpaper, 0, 0},
    {{"-wallpaper", "--max-fps=10", "--no-smoke"}, nullptr, SaverMode::Wallpaper, 0, 0},
    {{"--wallpaper", "--max-fps", "0"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--max-fps", "-5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--max-fps", "fast"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--max-fps", "12.5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--max-fps"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--max-fps", "10", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--root"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--idle", "5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--wallpaper", "--frames", "3"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // Unknown options and bad values.
    {{"--bogus"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"-bogus"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"-sx"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--root", "--bogus"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--burstel"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--burstel", "11"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--burstel", "-1"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--particle", "2.5"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--flash=1"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--display", "0x480"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--buffer", "big"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--buffer", "20000x512"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // The show's clock: one dash or two, a number of milliseconds.
    {{"-clock", "1000", "/s"}, nullptr, SaverMode::FullScreen, 0, 0},
    {{"--clock=0", "/s"}, nullptr, SaverMode::FullScreen, 0, 0},
    {{"--clock", "abc", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--clock", "-5", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"-clock=4294967296"}, nullptr, SaverMode::Invalid, 0, kUsage},
    // Modes that contradict each other: neither is taken.
    {{"/s", "/c"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"/c", "-s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"/p", "5", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--root", "/s"}, nullptr, SaverMode::Invalid, 0, kUsage},
    {{"--headless", "--frames", "1", "--size", "8x8", "--out", "o", "--root"},
     nullptr,
     SaverMode::Invalid,
     0,
     kUsage},
    {{"-window-id", "5", "-headless", "--frames", "1", "--size", "8x8", "--out", "o"},
     nullptr,
     SaverMode::Invalid,
     0,
     kUsage},
};

// Joins the arguments, each followed by a space, into one trace label; no arguments give an empty
// label.
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += arg + " ";
    }
    return text;
}

TEST(CommandLineForms, SelectTheirModeOrFailWithTheirExitCode) {
    std::vector<ProgramOption> settings = settingProgramOptions();
    for (const FormCase& c : kForms) {
        // The environment value is added to the label only when the case sets one.
        SCOPED_TRACE(shown(c.args) + (c.environment ? std::string("env ") + c.environment : ""));
        SaverCommand command = parseSaverCommand(c.args, c.environment, settings);
        EXPECT_EQ(command.mode, c.mode) << command.error;
        EXPECT_EQ(command.window, c.window);
        // A rejected line must carry a non-empty, one-line error and its own exit code.
        if (c.mode == SaverMode::Invalid) {
            EXPECT_EQ(command.exitCode, c.exitCode);
            EXPECT_FALSE(command.error.empty());
            EXPECT_EQ(command.error.find('\n'), std::string::npos) << "one line";
        }
    }
}

// The error for contradicting modes quotes both options as they were spelled, one dash or two.
// Both clock spellings must set haveClock with the same start, and a line without a clock leaves
// haveClock false.
TEST(CommandLineForms, ContradictingModesAreNamedBothAndTheClockReadsAlike) {
    struct Named {
        std::vector<std::string> args;
        const char* one;
        const char* other;
    };
    const Named named[] = {
        {{"/s", "/c"}, "/s", "/c"},
        {{"--headless", "--frames", "1", "--size", "8x8", "--out", "o", "-root"},
         "--headless",
         "-root"},
        {{"--window", "/s"}, "--window", "/s"},
    };
    for (const Named& c : named) {
        // Called without the setting options list, unlike the table test.
        std::string error = parseSaverCommand(c.args, nullptr).error;
        EXPECT_NE(error.find(c.one), std::string::npos) << error;
        EXPECT_NE(error.find(c.other), std::string::npos) << error;
    }
    for (const char* clock : {"-clock", "--clock"}) {
        SaverCommand command = parseSaverCommand({clock, "1000", "/s"}, nullptr);
        EXPECT_TRUE(command.haveClock) << clock;
        EXPECT_EQ(command.clockStart, 1000u) << clock;
    }
    EXPECT_FALSE(parseSaverCommand({"/s"}, nullptr).haveClock);
}

// A WIDTHxHEIGHT value after --display becomes the display setting for the run, with xDisplay left
// empty. Any other value names the X server and adds no setting option.
TEST(CommandLineForms, DisplayNamesTheXServerUnlessItIsASize) {
    std::vector<ProgramOption> settings = settingProgramOptions();
    using Options = std::vector<std::pair<std::string, std::string>>;
    SaverCommand x = parseSaverCommand({"-display", "host:1.0", "-root"}, nullptr, settings);
    EXPECT_EQ(x.xDisplay, "host:1.0");
    EXPECT_EQ(x.programOptions, Options{});

    SaverCommand size = parseSaverCommand({"--display", "1024x768", "/s"}, nullptr, settings);
    EXPECT_EQ(size.mode, SaverMode::FullScreen);
    EXPECT_EQ(size.xDisplay, "");
    EXPECT_EQ(size.programOptions, (Options{{"display", "1024x768"}}));
}

// Setting options are kept in command-line order without their dashes, with an empty value for
// flags and name=value split apart. Contradicting flags such as --no-flash and --flash are both
// kept; applySettingOptions later lets the last one win.
TEST(CommandLineForms, KeepTheSettingOptionsInOrder) {
    SaverCommand command = parseSaverCommand(
        {"-burstel", "4", "--no-flash", "--particle=0", "--flash", "--buffer", "256x256", "-root"},
        nullptr, settingProgramOptions());
    using Options = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(command.programOptions, (Options{{"burstel", "4"},
                                               {"no-flash", ""},
                                               {"particle", "0"},
                                               {"flash", ""},
                                               {"buffer", "256x256"}}));
}

// --- the settings given for one run

TEST(CommandLineForms, IdleWatcherKeepsItsSecondsAndTheSettingsForTheShow) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    // The idle watcher accepts setting options in both the separate and the = form alongside its
    // seconds.
    SaverCommand command = parseSaverCommand({"--idle", "300", "--no-smoke", "--burstel=3"},
                                             nullptr, settingProgramOptions());
    ASSERT_EQ(command.mode, SaverMode::Idle) << command.error;
    EXPECT_EQ(command.idleSeconds, 300);
    EXPECT_EQ(command.programOptions, (Options{{"no-smoke", ""}, {"burstel", "3"}}));
}

// Without --max-fps the wallpaper runs at 30 frames a second; the cap may come before --wallpaper
// on the line.
TEST(CommandLineForms, WallpaperDrawsThirtyFramesASecondUnlessCapped) {
    EXPECT_EQ(parseSaverCommand({"--wallpaper"}, nullptr).maxFps, 30);
    EXPECT_EQ(parseSaverCommand({"--max-fps", "5", "--wallpaper"}, nullptr).maxFps, 5);
    EXPECT_NE(saverUsage({}).find("capped show runs slower"), std::string::npos);
}

// The file's values are set first, then overwritten by the options in order, so no-back followed
// by back leaves back true. The buffer size is accepted with an upper-case X.
TEST(SettingOptions, WinOverTheFileAndTheLastOneWins) {
    Settings settings;
    settings.showLevel = 4;
    settings.flash = true;
    settings.back = true;
    settings.reflect = false;
    settings.multiHead = false;
    applySettingOptions({{"burstel", "10"},
                         {"particle", "0"},
                         {"no-flash", ""},
                         {"no-back", ""},
                         {"back", ""},
                         {"reflect", ""},
                         {"multi-head", ""},
                         {"effect", ""},
                         {"no-smoke", ""},
                         {"display", "800x600"},
                         {"buffer", "128X64"}},
                        &settings);
    EXPECT_EQ(settings.showLevel, 12);  // the show runs two levels above the option
    EXPECT_EQ(settings.particleLevel, 0);
    EXPECT_FALSE(settings.flash);
    EXPECT_TRUE(settings.back);
    EXPECT_FALSE(settings.smoke);
    EXPECT_TRUE(settings.reflect);
    EXPECT_TRUE(settings.multiHead);
    EXPECT_TRUE(settings.effect);
    EXPECT_EQ(settings.displayWidth, 800);
    EXPECT_EQ(settings.displayHeight, 600);
    EXPECT_EQ(settings.bufferWidth, 128);
    EXPECT_EQ(settings.bufferHeight, 64);
}

TEST(SettingOptions, EverySettingOfTheFileHasItsOptionsAndUsageLines) {
    const char* fileKeys[] = {"Burstel", "Particle",  "Flash",  "Back",    "Smoke",
                              "Reflect", "MultiHead", "Effect", "Display", "Buffer"};
    const std::vector<SettingOption>& table = settingOptionTable();
    // The table must list exactly these ten file keys in this order, so adding a setting means
    // adding its key here too.
    ASSERT_EQ(table.size(), std::size(fileKeys));
    std::string usage = saverUsage(settingProgramOptions());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(fileKeys[i]);
        EXPECT_STREQ(table[i].fileKey, fileKeys[i]);
        // Each option must start a usage line, indented by two spaces and followed by a space, so
        // a name that only appears as part of a longer option is not counted.
        std::string option = std::string("\n  --") + table[i].name;
        EXPECT_NE(usage.find(option + " "), std::string::npos) << usage;
        // Flags also need their --no- form in the usage text.
        if (table[i].kind == SettingKind::Flag) {
            EXPECT_NE(usage.find(std::string("\n  --no-") + table[i].name + " "),
                      std::string::npos);
        }
    }
    // The usage text must also cover the mode forms and the exit codes, not only the settings.
    for (const char* form : {"--root", "--window-id ID", "--display NAME", "--headless", "/s",
                             "/p ID", "--help", "--version", "Exit codes"}) {
        EXPECT_NE(usage.find(form), std::string::npos) << form;
    }
}

}  // namespace
}  // namespace kestravo
