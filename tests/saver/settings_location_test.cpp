// Where the settings live, seen from an unprivileged user running a copy of the program from a
// root-owned folder (as an installed program is): the file beside the program when it exists
// or the folder is a build folder, otherwise $XDG_CONFIG_HOME/kestravo or ~/.config/kestravo,
// with KESTRAVO_INI above both. The breadcrumb and the options dialog's OK land there, other
// keys of the file stay, and a write that cannot be done is told. Runs as root make nothing
// beside the installed program, and leave a user's file theirs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/display_shell.h"
#include "tests/support/saver_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/throwaway_user.h"
#include "tests/support/xvfb_server.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readWholeFile;

class SettingsLocation : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(testing::saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        user = std::make_unique<testing::ThrowawayUser>();
        ASSERT_TRUE(user->ready()) << "no unprivileged user could be made";
        scratch = std::make_unique<testing::ScratchFolder>("kestravo-location");
        base = scratch->path();
        fs::permissions(base, fs::perms(0755));
        fs::create_directories(base / "bin");
        program = base / "bin" / "kestravo";
        fs::copy_file(testing::saverProgramPath(), program);
        makeUserFolder(base / "home");
        makeUserFolder(base / "out");
        fs::permissions(base / "bin", fs::perms(0555));  // not the user's to write
    }
    void TearDown() override {
        if (scratch) {
            std::error_code ignored;
            for (const auto& entry : fs::recursive_directory_iterator(base, ignored)) {
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add,
                                ignored);
            }
            scratch.reset();
        }
        user.reset();
    }

    void makeUserFolder(const fs::path& folder) {
        fs::create_directories(folder);
        ASSERT_TRUE(user->own(folder));
    }

    fs::path home() const { return base / "home"; }
    fs::path userIni() const { return home() / ".config" / "kestravo" / "zefScr.ini"; }

    // HOME is the test's unless extra gives one of its own.
    std::vector<std::string> environment(const std::vector<std::string>& extra) const {
        std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "NO_AT_BRIDGE=1"};
        if (std::none_of(extra.begin(), extra.end(),
                         [](const std::string& v) { return v.starts_with("HOME="); })) {
            variables.push_back("HOME=" + home().string());
        }
        variables.insert(variables.end(), extra.begin(), extra.end());
        return variables;
    }

    struct Outcome {
        int exitCode;
        std::string err;
    };
    // Frames go to "out", or for root to a folder of its own.
    std::vector<std::string> headlessOptions(const char* out = "out") const {
        return {"--headless", "--frames", "1", "--size", "32x24", "--out", (base / out).string()};
    }

    // A short headless run as the user, from the folder "out": it reads the settings and
    // writes the breadcrumb.
    Outcome runHeadless(const std::vector<std::string>& extraEnvironment = {}) {
        std::string command = "cd " + (base / "out").string() + " && exec " + program.string();
        for (const std::string& arg : headlessOptions()) {
            command += " " + arg;
        }
        return runAsUser({"/bin/sh", "-c", command}, extraEnvironment);
    }

    Outcome runAsUser(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extraEnvironment = {}) {
        std::string err = (base / "err.txt").string();
        pid_t child = user->start(argv, environment(extraEnvironment), "", err);
        int code = testing::finishSaverProgram(child);
        return {code, readWholeFile(err)};
    }

    // The program run as root (the test's own user) with the test's environment and nothing
    // else of the test's.
    Outcome runAsRoot(const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnvironment) {
        std::string err = (base / "root-err.txt").string();
        std::string command = "env -i";
        for (const std::string& variable : environment(extraEnvironment)) {
            command += " '" + variable + "'";
        }
        command += " " + program.string();
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        int status = std::system((command + " >/dev/null 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(err)};
    }

    // Every file and folder under the test's folder.
    std::set<fs::path> everything() const {
        std::set<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            found.insert(entry.path());
        }
        return found;
    }

    std::unique_ptr<testing::ThrowawayUser> user;
    std::unique_ptr<testing::ScratchFolder> scratch;
    fs::path base;
    fs::path program;
};

struct LandingCase {
    const char* name;
    bool writableProgramFolder;
    bool buildFolder;         // CMake's cache lies beside the program
    const char* environment;  // one extra variable, with "BASE" standing for the test's folder
    const char* landsIn;      // relative to the test's folder
};

class SettingsLanding : public SettingsLocation,
                        public ::testing::WithParamInterface<LandingCase> {};

TEST_P(SettingsLanding, TheBreadcrumbLandsInTheChosenFileAndNowhereElse) {
    const LandingCase& c = GetParam();
    if (c.writableProgramFolder) {
        fs::permissions(base / "bin", fs::perms(0755));
        ASSERT_TRUE(user->own(base / "bin"));
    }
    if (c.buildFolder) {
        std::ofstream(base / "bin" / "CMakeCache.txt") << "# a build folder\n";
    }
    makeUserFolder(base / "elsewhere");
    std::vector<std::string> extra;
    if (*c.environment != '\0') {
        std::string variable = c.environment;
        std::size_t at = variable.find("BASE");
        if (at != std::string::npos) {
            variable.replace(at, 4, base.string());
        }
        extra.push_back(variable);
    }
    Outcome outcome = runHeadless(extra);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    if (*c.landsIn == '\0') {
        // The throwaway user's database home does not exist: the write is told, not moved.
        const passwd* entry = ::getpwuid(user->uid());
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(outcome.err.find(std::string("cannot write its settings file ") + entry->pw_dir +
                                   "/.config/kestravo/zefScr.ini"),
                  std::string::npos)
            << outcome.err;
    } else {
        EXPECT_EQ(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
    }

    const fs::path expected = *c.landsIn == '\0' ? fs::path() : base / c.landsIn;
    if (!expected.empty()) {
        EXPECT_NE(readWholeFile(expected).find("File=OK"), std::string::npos) << expected;
    }
    for (const fs::path& other :
         {base / "bin" / "zefScr.ini", userIni(),
          base / "elsewhere" / "xdg" / "kestravo" / "zefScr.ini", base / "elsewhere" / "zefScr.ini",
          base / "out" / "home" / ".config" / "kestravo" / "zefScr.ini"}) {
        if (other != expected) {
            EXPECT_FALSE(fs::exists(other)) << other;
        }
    }
    if (!expected.empty() && expected.parent_path().filename() == "kestravo") {
        EXPECT_EQ(fs::status(expected.parent_path()).permissions(), fs::perms(0700))
            << "the settings folder is the user's alone";
    }
}

const LandingCase kLandings[] = {
    {"UserConfigFolder", false, false, "", "home/.config/kestravo/zefScr.ini"},
    {"XdgConfigHome", false, false, "XDG_CONFIG_HOME=BASE/elsewhere/xdg",
     "elsewhere/xdg/kestravo/zefScr.ini"},
    {"RelativeXdgConfigHomeIsIgnored", false, false, "XDG_CONFIG_HOME=elsewhere/xdg",
     "home/.config/kestravo/zefScr.ini"},
    // A relative HOME would put the file under the working folder ("out"): the user's home
    // from the password database stands in, and HOME, absolute, is the test's home.
    {"RelativeHomeIsIgnored", false, false, "HOME=home", ""},
    // A folder the user may write is no reason to put the file there: only a build folder is.
    {"WritableProgramFolderIsNotChosen", true, false, "", "home/.config/kestravo/zefScr.ini"},
    {"BuildFolder", true, true, "", "bin/zefScr.ini"},
    {"KestravoIniWins", true, true, "KESTRAVO_INI=BASE/elsewhere/zefScr.ini",
     "elsewhere/zefScr.ini"},
};

INSTANTIATE_TEST_SUITE_P(Locations, SettingsLanding, ::testing::ValuesIn(kLandings),
                         [](const auto& info) { return std::string(info.param.name); });

// Root may write the program's folder; a run as root must still make nothing there, or every
// user would choose that file and none could write it. Runs that show nothing touch no file.
TEST_F(SettingsLocation, RootRunsMakeNothingBesideTheInstalledProgram) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    fs::create_directories(base / "roothome");
    const std::vector<std::string> rootHome = {"HOME=" + (base / "roothome").string()};
    const std::set<fs::path> before = everything();
    struct NothingCase {
        std::vector<std::string> args;
        int exitCode;
    };
    const NothingCase nothing[] = {
        {{"--version"}, 0},
        {{"-help"}, 0},
        {{"--bogus"}, 2},
        {{"/s", "/c"}, 2},
        {{"--clock", "abc", "/s"}, 2},
        {{"/x"}, 255},
    };
    for (const NothingCase& c : nothing) {
        SCOPED_TRACE(c.args.front());
        Outcome outcome = runAsRoot(c.args, rootHome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(everything().size(), before.size() + 1) << "only the test's root-err.txt";
    }

    Outcome shown = runAsRoot(headlessOptions("root-out"), rootHome);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_FALSE(fs::exists(base / "bin" / "zefScr.ini"));
    EXPECT_NE(
        readWholeFile(base / "roothome" / ".config" / "kestravo" / "zefScr.ini").find("File=OK"),
        std::string::npos);

    // The user then keeps settings of their own.
    Outcome mine = runHeadless();
    EXPECT_EQ(mine.exitCode, 0) << mine.err;
    EXPECT_EQ(mine.err.find("cannot write"), std::string::npos) << mine.err;
    EXPECT_NE(readWholeFile(userIni()).find("File=OK"), std::string::npos);
}

TEST_F(SettingsLocation, ARootRunLeavesAUsersFileTheirsWithItsMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const fs::path mine = home() / "mine.ini";
    std::ofstream(mine) << "[main]\nBurstel=7\n";
    ASSERT_TRUE(user->own(mine));
    fs::permissions(mine, fs::perms(0640));

    Outcome outcome = runAsRoot(headlessOptions("root-out"), {"KESTRAVO_INI=" + mine.string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    struct stat info {};
    ASSERT_EQ(::stat(mine.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user->uid());
    EXPECT_EQ(info.st_gid, user->gid());
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::string after = readWholeFile(mine);
    EXPECT_NE(after.find("Burstel=7\n"), std::string::npos) << after;
    EXPECT_NE(after.find("File=OK"), std::string::npos) << after;
}

TEST_F(SettingsLocation, AnExistingUserFileKeepsItsOtherKeys) {
    const std::string mine = "; my settings\n[main]\nBurstel=7\nBack=0\n[other]\nKey=1\n";
    makeUserFolder(home() / ".config");
    makeUserFolder(home() / ".config" / "kestravo");
    std::ofstream(userIni()) << mine;
    ASSERT_TRUE(user->own(userIni()));

    EXPECT_EQ(runHeadless().exitCode, 0);
    std::string after = readWholeFile(userIni());
    EXPECT_EQ(after.rfind(mine, 0), 0u) << after;
    EXPECT_NE(after.find("[debug]\nFile=OK\nLine=0\n"), std::string::npos) << after;
}

TEST_F(SettingsLocation, AFileBesideTheProgramStaysFirstAndAFailedWriteIsTold) {
    fs::permissions(base / "bin", fs::perms(0755));
    std::ofstream(base / "bin" / "zefScr.ini") << "[main]\nBack=0\n";
    fs::permissions(base / "bin", fs::perms(0555));

    Outcome outcome = runHeadless();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.err.find("cannot write its settings file " +
                               (base / "bin" / "zefScr.ini").string() + ": Permission denied"),
              std::string::npos)
        << outcome.err;
    std::string told = "cannot write its settings file";
    EXPECT_EQ(outcome.err.find(told, outcome.err.find(told) + 1), std::string::npos)
        << "told once: " << outcome.err;
    EXPECT_FALSE(fs::exists(home() / ".config"));
}

TEST_F(SettingsLocation, AReadOnlyHomeIsToldWithTheFileAndTheReason) {
    fs::permissions(home(), fs::perms(0555));
    Outcome outcome = runHeadless();
    EXPECT_EQ(outcome.exitCode, 0) << "the show itself does not need the file";
    EXPECT_NE(
        outcome.err.find("cannot write its settings file " + userIni().string() + ": the folder " +
                         (home() / ".config").string() + " cannot be made: Permission denied"),
        std::string::npos)
        << outcome.err;
}

// --- the options dialog of the real program on an X server of the test's own

std::optional<std::string> shell(const std::string& display, const std::string& command) {
    return testing::runOnDisplay(display, command);
}

class SettingsLocationDialog : public SettingsLocation {
  protected:
    void SetUp() override {
        SettingsLocation::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << "needs " << tool;
            }
        }
        server = std::make_unique<testing::XvfbServer>("800x600x24");
        ASSERT_TRUE(server->running());
    }
    void TearDown() override {
        if (dialog > 0) {
            ::kill(dialog, SIGKILL);
            ::waitpid(dialog, nullptr, 0);
        }
        server.reset();
        SettingsLocation::TearDown();
    }

    // Opens the program's options dialog as the user; its window id, or "" when none came.
    std::string openDialog() {
        dialog = user->start({program.string(), "/c"},
                             environment({"DISPLAY=" + std::string(server->name())}));
        std::optional<std::string> found =
            shell(server->name(), "timeout 30 xdotool search --sync --onlyvisible --pid " +
                                      std::to_string(dialog) + " | head -n 1");
        if (!found.has_value() || found->empty()) {
            return "";
        }
        window = found->substr(0, found->find('\n'));
        std::optional<std::string> geometry =
            shell(server->name(), "xdotool getwindowgeometry --shell " + window);
        std::istringstream lines(geometry.value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                size[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
            }
        }
        std::this_thread::sleep_for(1s);  // let it draw
        return window;
    }

    // A click at a place given in dialog units (the dialog is 139 x 195 units).
    bool click(int xUnits, int yUnits) {
        int x = xUnits * size["WIDTH"] / 139, y = yUnits * size["HEIGHT"] / 195;
        return shell(server->name(), "xdotool mousemove --window " + window + " " +
                                         std::to_string(x) + " " + std::to_string(y) + " click 1")
            .has_value();
    }
    bool clickOk() { return click(54 + 18, 176 + 7); }
    bool clickCancel() { return click(96 + 18, 176 + 7); }

    std::optional<int> exitOf(std::chrono::milliseconds limit) {
        std::optional<int> code = testing::waitForSaverExit(dialog, limit);
        if (code.has_value()) {
            dialog = -1;
        }
        return code;
    }

    std::unique_ptr<testing::XvfbServer> server;
    pid_t dialog = -1;
    std::string window;
    std::map<std::string, int> size;
};

TEST_F(SettingsLocationDialog, OkWritesTheUserFileAndKeepsItsOtherKeys) {
    makeUserFolder(home() / ".config");
    makeUserFolder(home() / ".config" / "kestravo");
    std::ofstream(userIni()) << "[main]\nBurstel=7\nMine=yes\n[other]\nKey=1\n";
    ASSERT_TRUE(user->own(userIni()));

    ASSERT_NE(openDialog(), "") << "the dialog did not open";
    EXPECT_TRUE(clickOk());
    EXPECT_EQ(exitOf(20s), 0);

    std::string after = readWholeFile(userIni());
    for (const char* line :
         {"Burstel=7\n", "Mine=yes\n", "[other]\nKey=1\n", "Particle=2\n", "Flash=1\n",
          "Effect=0\n", "Buffer=", "Display=", "[debug]\nFile=OK\nLine=0\n"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << " in\n" << after;
    }
    EXPECT_FALSE(fs::exists(base / "bin" / "zefScr.ini"));
}

TEST_F(SettingsLocationDialog, OkInAReadOnlyHomeShowsTheMessageAndTheDialogStaysOpen) {
    fs::permissions(home(), fs::perms(0555));
    ASSERT_NE(openDialog(), "") << "the dialog did not open";
    EXPECT_TRUE(clickOk());

    std::optional<std::string> message =
        shell(server->name(), "timeout 20 xdotool search --sync --onlyvisible --name '^Kestravo$'");
    ASSERT_TRUE(message.has_value() && !message->empty()) << "no message box came";
    std::this_thread::sleep_for(1s);  // let it draw
    const std::string picture = std::string(KESTRAVO_BINARY_DIR) + "/settings_write_failure.png";
    EXPECT_TRUE(shell(server->name(), "import -window root " + picture).has_value());

    EXPECT_FALSE(exitOf(0ms).has_value()) << "the dialog ended with the message";
    std::string messageWindow = message->substr(0, message->find('\n'));
    EXPECT_TRUE(shell(server->name(), "xdotool windowfocus --sync " + messageWindow + " key Return")
                    .has_value());
    EXPECT_TRUE(shell(server->name(),
                      "timeout 10 sh -c 'while xdotool search --onlyvisible --name "
                      "\"^Kestravo$\" >/dev/null; do sleep 0.2; done'")
                    .has_value())
        << "the message stayed";
    EXPECT_FALSE(exitOf(500ms).has_value()) << "the dialog closed with the message";

    EXPECT_TRUE(clickCancel());
    EXPECT_EQ(exitOf(20s), 1) << "the failed write is the run's result";
    EXPECT_FALSE(fs::exists(home() / ".config"));
}

}  // namespace
}  // namespace kestravo
