// The idle watcher and the idle lines of the README under a headless sway (which offers
// org_kde_kwin_idle and honours idle inhibitors), as its user: started from sway's
// configuration, the show starts after the idle time without input, a key ends it and it
// starts again after another idle time; a window holding an idle inhibitor holds it off until
// it goes; swayidle's line starts the show too; the watcher ends with the compositor. The show goes
// through XWayland until the native mode lands, and may close early there: "the show runs" is its
// process, not its picture.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/headless_sway.h"
#include "tests/support/idle_watcher_process.h"
#include "tests/support/saver_program.h"

namespace kestravo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::IdleWatcherProcess;

constexpr int kIdleSeconds = 3;
// The least time a show may start after the last input: the idle time, less the slack of
// the waits.
constexpr auto kAtLeast = 2500ms;

const std::string& inhibitorPath() {
    static const std::string path = testing::reachableProgram(std::string(KESTRAVO_BINARY_DIR) +
                                                              "/tests/kestravo_idle_inhibitor");
    return path;
}

class IdleWatcherOnSway : public ::testing::Test {
  protected:
    // Starts sway; lines for its configuration may start programs ("exec ...").
    void startSway(const std::vector<std::string>& configLines = {}) {
        for (const char* tool : {"sway", "wtype", "swayidle", "Xwayland"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
            }
        }
        testing::HeadlessSwayOptions options;
        options.xwayland = true;
        options.configLines = configLines;
        sway = std::make_unique<testing::HeadlessSway>(options);
        ASSERT_TRUE(sway->running()) << log("sway.log");
        ASSERT_TRUE(testing::eventually([&] { return !sway->xDisplay().empty(); }, 20s));
    }

    // What a program the sway configuration starts runs with, besides sway's own environment.
    std::string settingsFile() const { return (sway->folder() / "zefScr.ini").string(); }
    std::string log(const std::string& name) const {
        return testing::readWholeFile((sway->folder() / name).string());
    }

    // A key from a virtual keyboard; the moment it was pressed.
    Clock::time_point key() {
        EXPECT_TRUE(sway->typeKey("space"));
        return Clock::now() - 300ms;  // wtype waits that long after the key
    }

    // Keys until the show has ended (a show still starting up misses a key, and sees the
    // next); the moment of the last key, or nothing when the show outlives them all.
    std::optional<Clock::time_point> keysUntilTheEnd(const IdleWatcherProcess& watcher,
                                                     pid_t show) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            Clock::time_point pressed = key();
            if (watcher.showEnds(show, 3s)) {
                return pressed;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<testing::HeadlessSway> sway;
};

TEST_F(IdleWatcherOnSway, StartedBySwayItRunsTheShowWhenIdleAndAgainAfterAKey) {
    // The README's line, with the program's path and a settings file of the test's.
    startSway({"exec sh -c 'KESTRAVO_INI=" + std::string("$HOME/zefScr.ini ") +
               testing::saverProgramPath() + " --idle " + std::to_string(kIdleSeconds) +
               " 2>$HOME/watcher.err'"});
    std::vector<pid_t> found;
    ASSERT_TRUE(testing::eventually(
        [&] {
            found = testing::processesRunning(IdleWatcherProcess::command(kIdleSeconds),
                                              sway->user().uid());
            return found.size() == 1;
        },
        20s))
        << log("sway.log");
    Clock::time_point started = Clock::now();
    IdleWatcherProcess watcher(found.front(), (sway->folder() / "watcher.err").string());

    std::optional<pid_t> first = watcher.waitForShow(30s);
    ASSERT_TRUE(first.has_value()) << "no show: " << watcher.errors();
    EXPECT_GE(Clock::now() - started, kAtLeast);
    EXPECT_NE(watcher.errors().find("org_kde_kwin_idle (Wayland)"), std::string::npos)
        << watcher.errors();

    // A key ends the show (or the show has closed by itself already).
    std::optional<Clock::time_point> pressed = keysUntilTheEnd(watcher, *first);
    ASSERT_TRUE(pressed.has_value()) << "keys did not end the show";
    std::optional<pid_t> second = watcher.waitForShow(30s);
    ASSERT_TRUE(second.has_value()) << "no show after the key: " << watcher.errors();
    EXPECT_GE(Clock::now() - *pressed, kAtLeast) << "the show came back before the idle time";
    EXPECT_TRUE(keysUntilTheEnd(watcher, *second).has_value());
}

TEST_F(IdleWatcherOnSway, AnIdleInhibitorOnAVisibleWindowHoldsTheShowOff) {
    startSway();
    std::string said = (sway->folder() / "inhibitor.out").string();
    pid_t inhibitor =
        sway->startClient({inhibitorPath()}, {}, said, (sway->folder() / "inhibitor.err").string());
    ASSERT_TRUE(
        testing::eventually([&] { return testing::readWholeFile(said) == "inhibiting\n"; }, 20s))
        << log("inhibitor.err");

    std::string errors = (sway->folder() / "watcher.err").string();
    IdleWatcherProcess watcher(
        sway->startClient(IdleWatcherProcess::command(kIdleSeconds),
                          {"KESTRAVO_INI=" + settingsFile(), "DISPLAY=" + sway->xDisplay()}, "",
                          errors),
        errors);
    EXPECT_TRUE(watcher.noShowFor(3s * kIdleSeconds)) << "the show started under the inhibitor";

    kill(inhibitor, SIGTERM);
    EXPECT_TRUE(testing::waitForSaverExit(inhibitor, 10s).has_value());
    Clock::time_point released = Clock::now();
    ASSERT_TRUE(watcher.waitForShow(30s).has_value())
        << "no show once the inhibitor went: " << watcher.errors();
    EXPECT_GE(Clock::now() - released, kAtLeast);

    // The compositor goes: the watcher says so, ends its show and exits 1.
    std::optional<pid_t> show = watcher.waitForShow(1s);
    kill(sway->pid(), SIGKILL);
    EXPECT_EQ(watcher.exitCode(15s), 1);
    EXPECT_NE(watcher.errors().find("org_kde_kwin_idle (Wayland) went away"), std::string::npos)
        << watcher.errors();
    if (show.has_value()) {
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*show)));
    }
}

TEST_F(IdleWatcherOnSway, SwayidleLineStartsTheShow) {
    // The README's other line for sway: swayidle runs the show itself.
    std::string show = testing::saverProgramPath() + " /s";
    startSway({"exec sh -c 'KESTRAVO_INI=$HOME/zefScr.ini swayidle timeout " +
               std::to_string(kIdleSeconds) + " \"" + show + "\"'"});
    ASSERT_TRUE(testing::eventually(
        [&] { return !testing::processesRunning({"swayidle"}, sway->user().uid()).empty(); }, 20s));
    Clock::time_point started = Clock::now();
    auto shows = [&] {
        return testing::processesRunning({testing::saverProgramPath(), "/s"}, sway->user().uid());
    };
    ASSERT_TRUE(testing::eventually([&] { return !shows().empty(); }, 30s))
        << "swayidle did not start the show";
    EXPECT_GE(Clock::now() - started, kAtLeast);
    bool ended = false;
    for (int attempt = 0; attempt < 6 && !ended; ++attempt) {
        key();
        ended = testing::eventually([&] { return shows().empty(); }, 3s);
    }
    EXPECT_TRUE(ended) << "keys did not end the show";
}

}  // namespace
}  // namespace kestravo
