// `cmake --install` into a scratch DESTDIR and `cpack -G DEB`: every installed file in its
// place, the hack description for XScreenSaver's settings app checked against the options the
// installed program accepts (so that the two cannot drift apart), the manual against --help,
// the installed program finding its translations, and the package holding the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/xvfb_server.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

// The build tree, given as a compile definition; it holds the built program, its compiled
// catalogue and the CPack configuration that the tests compare against or use.
const std::string kBuild = KESTRAVO_BINARY_DIR;

// The files (and links) an install under a prefix holds, relative to the prefix.
const std::set<std::string> kInstalledFiles = {
    "bin/kestravo",
    "lib/systemd/user/kestravo-idle.service",
    "libexec/xscreensaver/kestravo",
    "share/applications/kestravo-settings.desktop",
    "share/locale/ja/LC_MESSAGES/kestravo.mo",
    "share/man/man6/kestravo.6",
    "share/xscreensaver/config/kestravo.xml",
};

// Status stays -1 when the pipe cannot be opened or the shell does not exit normally, so such a
// run never passes a check for 0 or 2.
struct ShellRun {
    int status = -1;
    std::string output;  // standard output and error
};

// Appends 2>&1 so that error text lands in the output too; fgets may split a long line over
// several 512-byte chunks, but appending them in order rebuilds the text unchanged.
ShellRun runShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[512];
    while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) {
        run.output += chunk;
    }
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Reads in binary, so comparisons are byte for byte; a file that cannot be opened gives an empty
// string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lists every non-directory entry, plus any symlink to a directory, as a path relative to root, so
// the result compares directly with kInstalledFiles.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || entry.is_symlink()) {
            files.insert(entry.path().lexically_relative(root).string());
        }
    }
    return files;
}

// One setting control of the hack description: the command-line words it can add.
struct XmlControl {
    std::string kind;  // number, boolean, option, command
    std::map<std::string, std::string> attributes;
};

// Matches only self-closing elements of the four kinds that have whitespace after the name;
// attribute names may hold word characters and hyphens, and a repeated attribute keeps its last
// value.
std::vector<XmlControl> xmlControls(const std::string& xml) {
    std::vector<XmlControl> controls;
    std::regex element(R"(<(number|boolean|option|command)\s([^>]*)/>)");
    std::regex attribute(R"(([\w-]+)="([^"]*)\")");
    for (auto e = std::sregex_iterator(xml.begin(), xml.end(), element);
         e != std::sregex_iterator(); ++e) {
        XmlControl control{(*e)[1], {}};
        std::string text = (*e)[2];
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            control.attributes[(*a)[1]] = (*a)[2];
        }
        controls.push_back(control);
    }
    return controls;
}

// The line of --help that describes an option ("  --burstel N   ..."), or "".
std::string helpLine(const std::string& help, const std::string& option) {
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch words;
        // The option must start the line after leading spaces, so a mention inside another
        // option's description is not taken; the first matching line wins.
        if (std::regex_search(line, words, std::regex(R"(^\s+(--[\w-]+))")) && words[1] == option) {
            return line;
        }
    }
    return "";
}

// "--burstel %" gives "--burstel"; text without a space comes back whole, since find returns npos.
std::string firstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

class Install : public ::testing::Test {
  protected:
    // Each test installs afresh into its own scratch root with prefix /usr, so the files land
    // under root/usr in the same layout the package uses.
    void SetUp() override {
        ShellRun install = runShell("DESTDIR='" + root().string() + "' cmake --install '" + kBuild +
                                    "' --prefix /usr");
        ASSERT_EQ(install.status, 0) << install.output;
        // Only the path is set here; the program is pointed at it through KESTRAVO_INI, so a run
        // never uses the settings of the user running the tests.
        ini_ = (scratch_.path() / "zefScr.ini").string();
    }

    fs::path root() const { return scratch_.path() / "root"; }
    fs::path prefix() const { return root() / "usr"; }
    std::string program() const { return (prefix() / "bin" / "kestravo").string(); }

    // The installed program with arguments; its settings file is the test's.
    ShellRun runProgram(const std::string& arguments) {
        // Paths are wrapped in single quotes so that spaces in the scratch folder do not split the
        // command.
        return runShell("KESTRAVO_INI='" + ini_ + "' '" + program() + "' " + arguments);
    }

    // A one-frame headless run with the given settings options.
    int headlessRun(const std::string& options) {
        // Frames are written into the scratch folder; only the exit status is returned, since
        // callers check acceptance, not the picture.
        fs::path out = scratch_.path() / "frames";
        fs::create_directories(out);
        return runProgram("--headless --frames 1 --size 32x32 --out '" + out.string() + "' " +
                          options)
            .status;
    }

    kestravo::testing::ScratchFolder scratch_{"kestravo_install"};
    std::string ini_;
};

TEST_F(Install, PutsEveryFileInItsPlace) {
    // Equality, not inclusion: an extra installed file fails this just as a missing one does.
    EXPECT_EQ(filesUnder(prefix()), kInstalledFiles);

    fs::path program = prefix() / "libexec/xscreensaver/kestravo";
    EXPECT_EQ(readAll(program), readAll(kBuild + "/kestravo"));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
    fs::path link = prefix() / "bin/kestravo";
    ASSERT_TRUE(fs::is_symlink(link));
    // A relative target resolves to the program wherever the tree is unpacked, which the
    // equivalent check below confirms in this scratch root.
    EXPECT_EQ(fs::read_symlink(link), "../libexec/xscreensaver/kestravo") << "a relative link";
    EXPECT_TRUE(fs::equivalent(link, program));

    EXPECT_EQ(readAll(prefix() / "share/locale/ja/LC_MESSAGES/kestravo.mo"),
              readAll(kBuild + "/locale/ja/LC_MESSAGES/kestravo.mo"));

    std::string xml = readAll(prefix() / "share/xscreensaver/config/kestravo.xml");
    EXPECT_NE(xml.find(R"(<screensaver name="kestravo" _label="Kestravo">)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<command arg="--root"/>)"), std::string::npos);
    EXPECT_NE(xml.find("<_description>"), std::string::npos);
    // The well-formedness check runs only where xmllint is present and is skipped without notice
    // otherwise.
    if (runShell("command -v xmllint").status == 0) {
        ShellRun lint =
            runShell("xmllint --noout '" +
                     (prefix() / "share/xscreensaver/config/kestravo.xml").string() + "'");
        EXPECT_EQ(lint.status, 0) << lint.output;
    }

    std::string manual = readAll(prefix() / "share/man/man6/kestravo.6");
    // rfind at position 0 returning 0 means the text starts with that string.
    EXPECT_EQ(manual.rfind(".TH KESTRAVO 6", 0), 0u);

    std::string desktop = readAll(prefix() / "share/applications/kestravo-settings.desktop");
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(desktop.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=kestravo /c\n"), std::string::npos) << "opens the dialog";
}

// The idle watcher's systemd user service starts the installed program, systemd reads it
// without complaint (with the program where this install put it), and enabling it ties it to
// the graphical session.
TEST_F(Install, IdleServiceStartsTheInstalledWatcher) {
    fs::path unit = prefix() / "lib/systemd/user/kestravo-idle.service";
    std::string text = readAll(unit);
    EXPECT_NE(text.find("\nExecStart=/usr/bin/kestravo --idle 600\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWantedBy=graphical-session.target\n"), std::string::npos) << text;
    if (runShell("command -v systemd-analyze").status != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed (scripts/bootstrap installs it)";
    }
    fs::path here = scratch_.path() / "kestravo-idle.service";
    // The unit names /usr/bin/kestravo, which need not exist on the test machine; pointing it at
    // the scratch install lets verify find an executable there.
    std::ofstream(here) << std::regex_replace(text, std::regex("/usr/bin/kestravo"), program());
    ShellRun verify = runShell("systemd-analyze verify --man=no '" + here.string() + "'");
    EXPECT_EQ(verify.status, 0) << verify.output;
    // Besides a zero status, no output at all is required, so warnings fail the test too.
    EXPECT_EQ(verify.output, "");

    // "systemctl --user enable" finds it where it is installed and starts it with the session
    // (here for every user of the installed tree, the same lookup without a user manager).
    ShellRun enable = runShell("systemctl --root='" + root().string() +
                               "' --global enable kestravo-idle.service");
    // With --root and --global, systemctl writes the enable link inside the scratch tree rather
    // than into the running system.
    EXPECT_EQ(enable.status, 0) << enable.output;
    fs::path wanted =
        root() / "etc/systemd/user/graphical-session.target.wants/kestravo-idle.service";
    ASSERT_TRUE(fs::is_symlink(wanted)) << enable.output;
    // The link target is the unit's path as seen from inside the installed tree, not a scratch
    // path.
    EXPECT_EQ(fs::read_symlink(wanted), "/usr/lib/systemd/user/kestravo-idle.service");
}

TEST_F(Install, HackDescriptionOffersOnlyWhatTheProgramAccepts) {
    ShellRun help = runProgram("--help");
    ASSERT_EQ(help.status, 0) << help.output;
    std::string xml = readAll(prefix() / "share/xscreensaver/config/kestravo.xml");
    std::vector<XmlControl> controls = xmlControls(xml);
    // A floor on the count, so that a pattern that silently matched nothing cannot pass the loop
    // below.
    ASSERT_GE(controls.size(), 10u);

    std::set<std::string> offered;
    for (const XmlControl& control : controls) {
        const auto& a = control.attributes;
        SCOPED_TRACE(control.kind + " " + (a.count("id") ? a.at("id") : std::string()));
        if (control.kind == "number") {
            // The number's arg carries a placeholder after the option name; only the name is
            // looked up in --help.
            std::string option = firstWord(a.at("arg"));
            offered.insert(option);
            std::string line = helpLine(help.output, option);
            ASSERT_NE(line, "") << option << " is not in --help";
            EXPECT_NE(line.find("default: " + a.at("default") + ")"), std::string::npos) << line;
            int low = std::stoi(a.at("low"));
            int high = std::stoi(a.at("high"));
            EXPECT_NE(line.find(std::to_string(low) + ".." + std::to_string(high)),
                      std::string::npos)
                << "the same range as the program's: " << line;
            // Both ends must be accepted and one step past either end refused with status 2; with
            // low 1 and high 64, 1 and 64 must exit 0 while 0 and 65 must exit 2.
            for (int value : {low, high}) {
                EXPECT_EQ(headlessRun(option + " " + std::to_string(value)), 0) << value;
            }
            for (int value : {low - 1, high + 1}) {
                EXPECT_EQ(headlessRun(option + " " + std::to_string(value)), 2) << value;
            }
        } else if (control.kind == "boolean") {
            // The default adds nothing: a box on by default has only arg-unset (--no-X).
            bool onByDefault = a.count("arg-unset") != 0;
            // The control adds its word only when set away from its default, so that word is the
            // one checked and counted as offered.
            std::string arg = onByDefault ? a.at("arg-unset") : a.at("arg-set");
            offered.insert(arg);
            // Drops the five characters "--no-": "--no-flash" becomes "--flash", the line that
            // states the default.
            std::string named = onByDefault ? "--" + arg.substr(5) : arg;
            std::string line = helpLine(help.output, named);
            ASSERT_NE(line, "") << named << " is not in --help";
            EXPECT_NE(line.find(onByDefault ? "default: on" : "default: off"), std::string::npos)
                << line;
            // The --no- form must also have its own line in --help, as the program is given that
            // word itself.
            EXPECT_NE(helpLine(help.output, arg), "") << arg;
            EXPECT_EQ(headlessRun(arg), 0) << arg;
        } else if (control.kind == "option" && a.count("arg-set")) {
            std::string option = firstWord(a.at("arg-set"));
            offered.insert(option);
            EXPECT_NE(helpLine(help.output, option), "") << option;
            EXPECT_EQ(headlessRun(a.at("arg-set")), 0) << a.at("arg-set");
        } else if (control.kind == "command") {
            EXPECT_NE(helpLine(help.output, a.at("arg")), "") << a.at("arg");
        }
    }
    // Every setting the program takes on its command line is offered.
    for (const char* option : {"--burstel", "--particle", "--no-flash", "--no-back", "--no-smoke",
                               "--reflect", "--multi-head", "--effect", "--display", "--buffer"}) {
        // Counting in the other direction: each listed option must come from some control above.
        EXPECT_EQ(offered.count(option), 1u) << option << " is not offered";
    }
}

TEST_F(Install, ManualCoversEveryOptionOfTheHelp) {
    ShellRun help = runProgram("--help");
    ASSERT_EQ(help.status, 0);
    std::string manual = readAll(prefix() / "share/man/man6/kestravo.6");
    // Man page source writes hyphens as \-, so "\-\-buffer" is turned into "--buffer" before
    // searching.
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    // An option counts where it starts a line or follows a space or comma and begins with a
    // lowercase letter, so words containing "--" elsewhere are not taken.
    std::regex option(R"((^|[ ,])(--[a-z][\w-]*))");
    std::set<std::string> options;
    for (auto o = std::sregex_iterator(help.output.begin(), help.output.end(), option);
         o != std::sregex_iterator(); ++o) {
        options.insert((*o)[2]);
    }
    // A floor on the count, so an empty or unparsed help text cannot pass.
    ASSERT_GE(options.size(), 20u);
    for (const std::string& name : options) {
        EXPECT_NE(manual.find(name), std::string::npos) << name << " is not in the manual";
    }
    for (const char* topic : {"KESTRAVO_INI", "XDG_CONFIG_HOME", ".config/kestravo/zefScr.ini",
                              "XSCREENSAVER_WINDOW", "EXIT STATUS", "LC_MESSAGES"}) {
        // These topics are not options in --help, so they are checked by name.
        EXPECT_NE(manual.find(topic), std::string::npos) << topic;
    }
}

TEST_F(Install, InstalledProgramFindsItsTranslations) {
    if (runShell("command -v Xvfb && command -v xdotool").status != 0) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/bootstrap installs them)";
    }
    kestravo::testing::XvfbServer server("640x480x24");
    ASSERT_TRUE(server.running());
    // The dialog in Japanese: its caption comes from the installed catalogue alone.
    std::string environment = std::string("DISPLAY=") + server.name() +
                              " LANG=ja_JP.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= KESTRAVO_INI='" +
                              ini_ + "' ";
    // The lookup commands need only the display; the locale settings apply to the program alone.
    std::string onDisplay = std::string("DISPLAY=") + server.name() + " ";
    // Starts the dialog in the background for at most 20 seconds, waits up to 15 seconds for a
    // visible window of that class, prints the first one's title, then kills the background job.
    ShellRun found =
        runShell(environment + "timeout 20 '" + program() + "' /c & " + onDisplay +
                 "timeout 15 xdotool search --sync --onlyvisible --class kestravo | head -n 1 | " +
                 "xargs -r env " + onDisplay + "xdotool getwindowname; kill %1");
    // LANG is Japanese and the other locale variables are emptied, so the title can only be the
    // Japanese caption if the installed catalogue was loaded.
    EXPECT_NE(found.output.find("設定\n"), std::string::npos) << found.output;
}

TEST(DebianPackage, HoldsTheInstalledFilesAndDependsOnWhatTheProgramLinks) {
    kestravo::testing::ScratchFolder scratch("kestravo_deb");
    ShellRun pack = runShell("cpack -G DEB --config '" + kBuild + "/CPackConfig.cmake' -B '" +
                             scratch.path().string() + "'");
    ASSERT_EQ(pack.status, 0) << pack.output;
    fs::path package;
    // If several .deb files appear, the last one listed is checked.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
        if (entry.path().extension() == ".deb") {
            package = entry.path();
        }
    }
    ASSERT_FALSE(package.empty()) << pack.output;

    ShellRun contents = runShell("dpkg-deb -c '" + package.string() + "'");
    ASSERT_EQ(contents.status, 0) << contents.output;
    std::set<std::string> files;
    std::istringstream lines(contents.output);
    std::string line;
    // A listing line: type letter, permissions, owner/group, size, date, time, the ./-relative
    // path, and for a link, an arrow and its target.
    std::regex entry(R"(^([-dl])\S+\s+\S+\s+\d+\s+\S+\s+\S+\s+\./(\S+?)(\s+->\s+(\S+))?$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        // Every listing line must parse, so an unexpected entry type or layout fails instead of
        // being skipped.
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        // Directories are left out, matching filesUnder, which also lists only files and links.
        if (m[1] != "d") {
            files.insert(m[2]);
        }
        // The package must hold exactly one kind of link, the program link, with the same relative
        // target as the install.
        if (m[1] == "l") {
            EXPECT_EQ(m[2], "usr/bin/kestravo");
            EXPECT_EQ(m[4], "../libexec/xscreensaver/kestravo");
        }
    }
    std::set<std::string> expected;
    for (const std::string& file : kInstalledFiles) {
        // Installed paths are relative to the prefix; the package's are relative to /, so each
        // gains "usr/".
        expected.insert("usr/" + file);
    }
    EXPECT_EQ(files, expected);

    ShellRun depends = runShell("dpkg-deb -f '" + package.string() + "' Depends");
    ASSERT_EQ(depends.status, 0);
    for (const char* library : {"libgtk-3-0", "libepoxy0", "libpng16-16", "libx11-6", "libxrandr2",
                                "libxss1", "libc6", "libegl1"}) {
        // A substring search, so a versioned dependency such as one with a minimum version still
        // matches its library name.
        EXPECT_NE(depends.output.find(library), std::string::npos)
            << library << " missing from: " << depends.output;
    }
}

}  // namespace
}  // namespace kestravo
