// The idle watcher on GNOME's idle monitor: a headless mutter on a session bus of the test's
// own (its Wayland side offers no idle protocol, so the watcher turns to the bus). The show
// (on an Xvfb, since this mutter runs no X server) starts after the idle time. Mutter's
// ResetIdletime (its own tests' stand-in for input, which a headless mutter cannot take) is
// the user's input here: after it, a show that ended starts again after another idle time;
// without it, it does not. When mutter goes, the watcher says so and exits 1. Without the
// bus, the watcher does not fall back to the X server under a Wayland compositor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/exec_with_environment.h"
#include "tests/support/idle_watcher_process.h"
#include "tests/support/saver_program.h"
#include "tests/support/xvfb_server.h"

namespace kestravo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::IdleWatcherProcess;

constexpr int kIdleSeconds = 2;
constexpr auto kAtLeast = 1500ms;

// Starts a program with exactly this environment, its output into logPath.
pid_t startWith(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& logPath) {
    pid_t child = ::fork();
    if (child == 0) {
        if (std::freopen(logPath.c_str(), "w", stdout) == nullptr ||
            ::dup2(::fileno(stdout), 2) < 0) {
            ::_exit(126);
        }
        testing::execWithEnvironment(argv, environment);
    }
    return child;
}

void stop(pid_t& program) {
    if (program > 0) {
        ::kill(program, SIGTERM);
        if (testing::finishSaverProgram(program, 10s) == -1) {
            ::kill(program, SIGKILL);
        }
        program = -1;
    }
}

class IdleWatcherOnMutter : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"mutter", "dbus-daemon", "dbus-send", "Xvfb"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
            }
        }
        // Short: the Wayland socket's path in it must fit a socket address.
        folder =
            (std::filesystem::temp_directory_path() / ("kestravo-m" + std::to_string(::getpid())))
                .string();
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        xvfb = std::make_unique<testing::XvfbServer>("320x240x24");
        ASSERT_TRUE(xvfb->running());

        bus = "unix:path=" + folder + "/bus";
        base = {"PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                "DBUS_SESSION_BUS_ADDRESS=" + bus};
        busDaemon = startWith(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus},
            base, folder + "/dbus.log");
        waylandName = "wayland-mutter";
        // ResetIdletime, mutter's stand-in for input in its tests, answers only with this set.
        std::vector<std::string> mutterEnvironment = base;
        mutterEnvironment.push_back("MUTTER_DEBUG_RESET_IDLETIME=1");
        mutter = startWith({"/usr/bin/mutter", "--headless", "--wayland", "--no-x11",
                            "--virtual-monitor", "640x360", "--wayland-display=" + waylandName},
                           mutterEnvironment, folder + "/mutter.log");
        ASSERT_TRUE(testing::eventually([&] { return callMonitor("GetIdletime"); }, 30s))
            << testing::readWholeFile(folder + "/mutter.log");
    }
    void TearDown() override {
        watcher.reset();
        stop(mutter);
        stop(busDaemon);
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // A method of mutter's idle monitor, called as a client of the test's bus.
    bool callMonitor(const std::string& method) const {
        return std::system(("DBUS_SESSION_BUS_ADDRESS=" + bus +
                            " dbus-send --session --print-reply --reply-timeout=2000"
                            " --dest=org.gnome.Mutter.IdleMonitor"
                            " /org/gnome/Mutter/IdleMonitor/Core"
                            " org.gnome.Mutter.IdleMonitor." +
                            method + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }
    // Stands for the user's input.
    Clock::time_point activity() {
        EXPECT_TRUE(callMonitor("ResetIdletime"));
        return Clock::now();
    }

    void startWatcher() {
        std::vector<std::string> environment = base;
        environment.push_back("WAYLAND_DISPLAY=" + waylandName);
        environment.push_back("DISPLAY=" + std::string(xvfb->name()));
        environment.push_back("KESTRAVO_INI=" + folder + "/zefScr.ini");
        watcher = std::make_unique<IdleWatcherProcess>(kIdleSeconds, environment,
                                                       folder + "/watcher.err");
    }

    std::string folder;
    std::unique_ptr<testing::XvfbServer> xvfb;
    std::string bus;
    std::vector<std::string> base;
    std::string waylandName;
    pid_t busDaemon = -1;
    pid_t mutter = -1;
    std::unique_ptr<IdleWatcherProcess> watcher;
};

TEST_F(IdleWatcherOnMutter, StartsTheShowWhenIdleAgainOnlyAfterInputAndEndsWithMutter) {
    Clock::time_point started = activity();
    startWatcher();
    std::optional<pid_t> first = watcher->waitForShow(20s);
    ASSERT_TRUE(first.has_value()) << "no show: " << watcher->errors();
    EXPECT_GE(Clock::now() - started, kAtLeast);
    EXPECT_NE(watcher->errors().find("org.gnome.Mutter.IdleMonitor (session bus)"),
              std::string::npos)
        << watcher->errors();

    // Input, then the show ends: the next one comes after another idle time.
    Clock::time_point used = activity();
    kill(*first, SIGTERM);
    EXPECT_TRUE(watcher->showEnds(*first, 10s));
    std::optional<pid_t> second = watcher->waitForShow(20s);
    ASSERT_TRUE(second.has_value()) << "no show after input and idle time";
    EXPECT_GE(Clock::now() - used, kAtLeast);

    // Ended without input: not again until there is some.
    kill(*second, SIGTERM);
    EXPECT_TRUE(watcher->showEnds(*second, 10s));
    EXPECT_TRUE(watcher->noShowFor(2s * kIdleSeconds)) << "restarted without input";
    used = activity();
    ASSERT_TRUE(watcher->waitForShow(20s).has_value()) << "no show after input";
    EXPECT_GE(Clock::now() - used, kAtLeast);

    stop(mutter);
    EXPECT_EQ(watcher->exitCode(15s), 1);
    EXPECT_NE(watcher->errors().find("org.gnome.Mutter.IdleMonitor (session bus) went away"),
              std::string::npos)
        << watcher->errors();
}

// XWayland's idle time grows while the user types into Wayland windows: under a compositor
// that offers no idle protocol, with no mutter on a bus, there is no source (the Xvfb stands
// for XWayland here).
TEST_F(IdleWatcherOnMutter, WithoutTheBusXWaylandIsNotTakenForTheSeat) {
    IdleWatcherProcess alone(
        kIdleSeconds,
        {"PATH=/usr/bin:/bin", "HOME=" + folder, "KESTRAVO_INI=" + folder + "/zefScr.ini",
         "WAYLAND_DISPLAY=" + folder + "/" + waylandName, "DISPLAY=" + std::string(xvfb->name())},
        folder + "/alone.err");
    EXPECT_EQ(alone.exitCode(30s), 2);
    std::string errors = alone.errors();
    for (const char* why :
         {"Wayland: the compositor offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle",
          "session bus: no session bus", "X11: not asked under a Wayland compositor"}) {
        EXPECT_NE(errors.find(why), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace kestravo
