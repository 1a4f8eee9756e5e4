// The idle watcher in a session without any idle source, and on an X server (Xvfb, whose
// MIT-SCREEN-SAVER extension counts the idle time from its input): the show starts once the server
// has been idle long enough, a key ends it, and it starts again after another idle time; a client
// that keeps resetting the server's screen saver (as video players do) holds it off; a show that
// ends without input is not started again until the seat has been used; SIGTERM ends the watcher
// and its show.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/idle_watcher_process.h"
#include "tests/support/saver_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/xvfb_server.h"

namespace kestravo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::IdleWatcherProcess;

constexpr int kIdleSeconds = 2;
// The least time a show may start after the last input: the idle time, less the polling slack.
constexpr auto kAtLeast = 1500ms;

// Each names what it lacks on its one line and exits 2 without starting anything.
TEST(IdleWatcherSession, WithoutAnIdleSourceSaysWhyAndExits2) {
    testing::ScratchFolder scratch("kestravo-idle-none");
    const std::vector<std::string> base{"PATH=/usr/bin:/bin", "HOME=" + scratch.path().string(),
                                        "KESTRAVO_INI=" + (scratch.path() / "zefScr.ini").string()};
    const struct {
        std::vector<std::string> environment;
        const char* why;
    } cases[] = {
        {{},
         "Wayland: WAYLAND_DISPLAY is not set; session bus: no session bus; X11: DISPLAY is "
         "not set"},
        {{"WAYLAND_DISPLAY=kestravo-nowhere", "XDG_RUNTIME_DIR=" + scratch.path().string()},
         "Wayland: no compositor at WAYLAND_DISPLAY=kestravo-nowhere"},
        {{"DISPLAY=:65000", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
         "X11: cannot open the X display :65000"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> environment = base;
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        IdleWatcherProcess watcher(5, environment, (scratch.path() / "watcher.err").string());
        EXPECT_EQ(watcher.exitCode(30s), 2);
        std::string errors = watcher.errors();
        EXPECT_NE(errors.find("kestravo: no idle time to watch in this session: "),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    }
}

class IdleWatcherOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xset"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        server = std::make_unique<testing::XvfbServer>("320x240x24");
        ASSERT_TRUE(server->running());
        scratch = std::make_unique<testing::ScratchFolder>("kestravo-idle-x11");
        ASSERT_TRUE(server->runClient("xset s reset"));
        watcher = std::make_unique<IdleWatcherProcess>(
            kIdleSeconds,
            std::vector<std::string>{"PATH=/usr/bin:/bin", "DISPLAY=" + std::string(server->name()),
                                     "HOME=" + scratch->path().string(),
                                     "KESTRAVO_INI=" + (scratch->path() / "zefScr.ini").string()},
            (scratch->path() / "watcher.err").string());
        started = Clock::now();
    }

    // Keys until the show has ended (a show still starting up misses a key, and sees the
    // next); the moment of the last key, or nothing when the show outlives them all.
    std::optional<Clock::time_point> keysUntilTheEnd(pid_t show) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            Clock::time_point pressed = key();
            if (watcher->showEnds(show, 3s)) {
                return pressed;
            }
        }
        return std::nullopt;
    }
    Clock::time_point key() {
        EXPECT_TRUE(server->runClient("xdotool key space"));
        return Clock::now();
    }

    std::unique_ptr<testing::XvfbServer> server;
    std::unique_ptr<testing::ScratchFolder> scratch;
    std::unique_ptr<IdleWatcherProcess> watcher;
    Clock::time_point started;
};

TEST_F(IdleWatcherOnX, StartsTheShowWhenIdleAndAgainAfterTheKeyThatEndedIt) {
    std::optional<pid_t> first = watcher->waitForShow(20s);
    ASSERT_TRUE(first.has_value()) << "no show: " << watcher->errors();
    EXPECT_GE(Clock::now() - started, kAtLeast);
    EXPECT_NE(watcher->errors().find("MIT-SCREEN-SAVER extension (" + std::string(server->name())),
              std::string::npos)
        << watcher->errors();

    std::optional<Clock::time_point> ended = keysUntilTheEnd(*first);
    ASSERT_TRUE(ended.has_value()) << "keys did not end the show";
    std::optional<pid_t> second = watcher->waitForShow(20s);
    ASSERT_TRUE(second.has_value()) << "no show after the key";
    EXPECT_GE(Clock::now() - *ended, kAtLeast) << "the show came back before the idle time";

    // Ended without input (it failed, or was killed): not again until the seat is used.
    kill(*second, SIGTERM);
    EXPECT_TRUE(watcher->showEnds(*second, 10s));
    EXPECT_TRUE(watcher->noShowFor(2s * kIdleSeconds)) << "restarted without input";
    Clock::time_point pressed = key();
    std::optional<pid_t> third = watcher->waitForShow(20s);
    ASSERT_TRUE(third.has_value()) << "no show after input and idle time";
    EXPECT_GE(Clock::now() - pressed, kAtLeast);

    kill(watcher->pid(), SIGTERM);
    EXPECT_EQ(watcher->exitCode(15s), 0);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*third))) << "the show stayed";
    // No show failed (the watcher tells of an exit code other than 0).
    EXPECT_EQ(watcher->errors().find("the show ended with exit code"), std::string::npos)
        << watcher->errors();
}

TEST_F(IdleWatcherOnX, AClientResettingTheScreenSaverHoldsTheShowOff) {
    auto until = started + 3s * kIdleSeconds;
    while (Clock::now() < until) {
        ASSERT_TRUE(server->runClient("xset s reset"));
        EXPECT_TRUE(watcher->shows().empty()) << "the show started while a client reset the timer";
        std::this_thread::sleep_for(300ms);
    }
    Clock::time_point lastReset = Clock::now();
    ASSERT_TRUE(watcher->waitForShow(20s).has_value()) << "no show once the resets stopped";
    EXPECT_GE(Clock::now() - lastReset, kAtLeast);
}

}  // namespace
}  // namespace kestravo
