// The program as a hack of the real XScreenSaver daemon on an X server of the test's own, with
// the programs line the README gives ("kestravo --root"): activated, the screen shows the
// show, started once and left running; deactivated, the program ends and nothing of its
// picture stays on the screen. A "Display" the screen lacks shows the show all the same, and
// settings with which no show can be made leave the screen black with one line in the log:
// never a hack that the daemon starts again and again. XScreenSaver refuses to run as root, so the
// daemon runs as an unprivileged user (made for the test when the tests run as root). Screenshots
// are kept in the build folder (xscreensaver_active_CASE.png, xscreensaver_deactivated_CASE.png).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/display_shell.h"
#include "tests/support/eventually.h"
#include "tests/support/saver_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/throwaway_user.h"
#include "tests/support/xvfb_server.h"

// After gtest (also through xvfb_server.h): Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The root's colour while no saver runs: neither black nor anything the show draws much of.
constexpr const char* kRootColour = "#5a8a3c";
constexpr unsigned long kRootPixel = 0x5a8a3c;

using testing::eventually;

bool processRuns(pid_t pid) {
    return fs::exists("/proc/" + std::to_string(pid));
}

// What the screen shows, counted: pixels of the root's colour, black ones, and the rest.
struct ScreenCount {
    long rootColoured = 0;
    long black = 0;
    long other = 0;
};

struct HackCase {
    const char* name;
    const char* options;   // after "kestravo --root" on the programs line
    const char* settings;  // the user's settings file ("" for none)
    bool shows;            // the show, or a black screen
    const char* told;      // a line the hack says in the daemon's log ("" for none)
};

class XScreenSaverHack : public ::testing::TestWithParam<HackCase> {
  protected:
    void SetUp() override {
        if (!fs::exists(testing::saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        for (const char* tool :
             {"Xvfb", "xscreensaver", "xscreensaver-command", "xsetroot", "import"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << "needs " << tool << " (scripts/bootstrap installs it)";
            }
        }
        user = std::make_unique<testing::ThrowawayUser>();
        ASSERT_TRUE(user->ready()) << "no unprivileged user could be made";

        // The program where the user can run it (the build folder may be closed to them).
        scratch = std::make_unique<testing::ScratchFolder>("kestravo-xscreensaver");
        base = scratch->path();
        fs::permissions(base, fs::perms(0755));
        fs::create_directories(base / "bin");
        fs::copy_file(testing::saverProgramPath(), base / "bin" / "kestravo");
        fs::create_directories(base / "home");
        writeXScreenSaverSettings();
        for (const fs::path& path : {base / "home", base / "home" / ".xscreensaver"}) {
            ASSERT_TRUE(user->own(path));
        }
        if (*GetParam().settings != '\0') {
            const fs::path folder = base / "home" / ".config" / "kestravo";
            fs::create_directories(folder);
            std::ofstream(folder / "zefScr.ini") << GetParam().settings;
            for (const fs::path& path :
                 {base / "home" / ".config", folder, folder / "zefScr.ini"}) {
                ASSERT_TRUE(user->own(path));
            }
        }

        server = std::make_unique<testing::XvfbServer>("640x480x24");
        ASSERT_TRUE(server->running());
        x = XOpenDisplay(server->name());
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(onDisplay(std::string("xsetroot -solid '") + kRootColour + "'"));
    }

    void TearDown() override {
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            if (!testing::waitForSaverExit(daemon, 10s).has_value()) {
                ::kill(daemon, SIGKILL);
                ::waitpid(daemon, nullptr, 0);
            }
        }
        if (x != nullptr) {
            XCloseDisplay(x);
        }
        server.reset();
        user.reset();  // ends what the user still runs, then removes the user
        scratch.reset();
    }

    // One hack, chosen always; no fading, no lock, no timeout in the test's time.
    void writeXScreenSaverSettings() {
        std::ofstream settings(base / "home" / ".xscreensaver");
        settings << "timeout: 1:00:00\n"
                    "cycle: 0:00:00\n"
                    "lock: False\n"
                    "splash: False\n"
                    "fade: False\n"
                    "unfade: False\n"
                    "mode: one\n"
                    "selected: 0\n"
                    "programs: \\\n"
                    "  \"Kestravo\"  "
                 << (base / "bin" / "kestravo").string() << " --root " << GetParam().options
                 << " \\n\\\n\n";
    }

    std::vector<std::string> userEnvironment() const {
        return {"HOME=" + (base / "home").string(), "DISPLAY=" + std::string(server->name()),
                "PATH=/usr/bin:/bin", "NO_AT_BRIDGE=1"};
    }

    bool onDisplay(const std::string& command) {
        return testing::runOnDisplay(server->name(), command).has_value();
    }

    // xscreensaver-command as the daemon's user; true when it succeeded.
    bool command(const char* what) {
        pid_t child = user->start({"/usr/bin/xscreensaver-command", what}, userEnvironment(),
                                  "/dev/null", "/dev/null");
        return testing::finishSaverProgram(child, 30s) == 0;
    }

    ScreenCount countScreen() {
        Window root = DefaultRootWindow(x);
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, root, &attributes);
        XImage* image =
            XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        ScreenCount count;
        if (image == nullptr) {
            return count;
        }
        for (int py = 0; py < attributes.height; ++py) {
            for (int px = 0; px < attributes.width; ++px) {
                unsigned long pixel = XGetPixel(image, px, py) & 0xffffff;
                ++(pixel == kRootPixel ? count.rootColoured
                   : pixel == 0        ? count.black
                                       : count.other);
            }
        }
        XDestroyImage(image);
        return count;
    }

    void keepScreenshot(const char* name) {
        onDisplay("import -window root " + std::string(KESTRAVO_BINARY_DIR) + "/" + name);
    }

    std::string daemonLog() { return testing::readWholeFile((base / "xscreensaver.log").string()); }

    // The ids of the hack processes the daemon started, from its log.
    std::vector<pid_t> hacksStarted() {
        std::vector<pid_t> pids;
        std::string log = daemonLog();
        std::regex forked("forked \"[^\"]*kestravo[^\"]*\" in pid ([0-9]+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), forked);
             it != std::sregex_iterator(); ++it) {
            pids.push_back(static_cast<pid_t>(std::stoi((*it)[1].str())));
        }
        return pids;
    }

    std::unique_ptr<testing::ThrowawayUser> user;
    std::unique_ptr<testing::ScratchFolder> scratch;
    fs::path base;
    std::unique_ptr<testing::XvfbServer> server;
    ::Display* x = nullptr;
    pid_t daemon = -1;
};

TEST_P(XScreenSaverHack, RunsOnceWhileActiveAndLeavesNothingWhenDeactivated) {
    const HackCase& c = GetParam();
    ScreenCount before = countScreen();
    ASSERT_EQ(before.other + before.black, 0) << "the root is not the colour the test set";

    daemon = user->start({"/usr/bin/xscreensaver", "-no-splash", "-verbose"}, userEnvironment(),
                         "/dev/null", (base / "xscreensaver.log").string());
    ASSERT_TRUE(eventually([&] { return command("-time"); }, 30s)) << "the daemon did not answer:\n"
                                                                   << daemonLog();

    ASSERT_TRUE(command("-activate"));
    ASSERT_TRUE(eventually([&] { return !hacksStarted().empty(); }, 30s))
        << "no hack was started:\n"
        << daemonLog();
    // The show: lit pixels that are neither black nor the root's colour, over a good part of
    // the screen (the sky alone is a third of it). Or, without one, a black screen.
    const long screen = before.rootColoured;
    bool showing = eventually(
        [&] {
            ScreenCount now = countScreen();
            return now.rootColoured == 0 && (c.shows ? now.other > screen / 10 : now.other == 0);
        },
        60s);
    keepScreenshot((std::string("xscreensaver_active_") + c.name + ".png").c_str());
    EXPECT_TRUE(showing) << (c.shows ? "the screen does not show the show:\n"
                                     : "the screen is not black:\n")
                         << daemonLog();
    if (*c.told != '\0') {
        EXPECT_TRUE(eventually([&] { return daemonLog().find(c.told) != std::string::npos; }, 10s))
            << daemonLog();
    }

    std::vector<pid_t> hacks = hacksStarted();
    ASSERT_EQ(hacks.size(), 1u) << "the hack was restarted:\n" << daemonLog();
    EXPECT_TRUE(processRuns(hacks[0])) << "the hack ended while the saver was active";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(hacksStarted().size(), 1u) << "the hack was restarted:\n" << daemonLog();

    ASSERT_TRUE(command("-deactivate"));
    EXPECT_TRUE(eventually([&] { return !processRuns(hacks[0]); }, 20s))
        << "the hack still runs after the saver was deactivated";
    bool clear = eventually(
        [&] {
            ScreenCount now = countScreen();
            return now.other == 0 && now.black == 0;
        },
        20s);
    keepScreenshot((std::string("xscreensaver_deactivated_") + c.name + ".png").c_str());
    ScreenCount after = countScreen();
    EXPECT_TRUE(clear) << after.other << " pixels of the picture and " << after.black
                       << " black ones stayed on the screen";
    EXPECT_EQ(daemonLog().find("kestravo: unknown"), std::string::npos) << daemonLog();
}

const HackCase kHacks[] = {
    {"TheShow", "", "", true, ""},
    // The screen is 640 x 480: the show is drawn at the size asked for and scaled onto it.
    {"ADisplayTheScreenLacks", "--display 1024x768", "", true,
     "kestravo: the monitor has no 1024 x 768 mode: the show is drawn at that size and scaled"},
    {"ADisplayTheScreenLacksInTheFile", "", "[main]\nDisplay=800 x 600\n", true,
     "kestravo: the monitor has no 800 x 600 mode"},
    // Render targets of no size cannot be made: black, told once, and left running.
    {"NoShowCanBeMade", "", "[main]\nBuffer=0x0\n", false,
     "kestravo: cannot create 0 x 0 render targets (\"Buffer\" in "},
    // A value the program refuses, written on the programs line by hand: the same.
    {"ARefusedOption", "--burstel 11", "", false,
     "kestravo: --burstel: needs a whole number in 0..10, not '11'"},
};

INSTANTIATE_TEST_SUITE_P(Settings, XScreenSaverHack, ::testing::ValuesIn(kHacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestravo
