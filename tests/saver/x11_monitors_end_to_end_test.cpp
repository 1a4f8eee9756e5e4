// The program on X screens of several RandR monitors (made with xrandr --setmonitor): every
// monitor covered, the show on the primary monitor (or on every monitor with MultiHead) at its
// own aspect, never stretched across a seam, and monitors that go away while it runs. Each
// test looks at every monitor's rectangle of a screenshot of the root window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/saver_program.h"
#include "tests/support/xvfb_server.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include "tests/support/screen_picture.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Area;
using testing::ScreenPicture;

int ignoreXErrors(::Display*, XErrorEvent*) {
    return 0;
}

// A monitor as xrandr --setmonitor makes it; the primary is marked.
struct Monitor {
    const char* name;
    Area area;
    bool primary = false;
    const char* output = "none";  // the output it takes over ("screen": Xvfb's only one)
};

// Two 1024 x 768 monitors side by side, the primary on the right: "first" and "primary" differ.
const std::vector<Monitor> kTwoMonitors = {{"left", {0, 0, 1024, 768}, false, "screen"},
                                           {"right", {1024, 0, 2048, 768}, true}};
const Area kLeft = kTwoMonitors[0].area;
const Area kRight = kTwoMonitors[1].area;

class MonitorsOnX : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(testing::saverProgramPath())) {
            GTEST_SKIP() << "the program is not built";
        }
        for (const char* tool : {"Xvfb", "xrandr", "xdotool"}) {
            if (!testing::toolOnPath(tool)) {
                GTEST_SKIP() << "needs " << tool;
            }
        }
        folder = testing::makeTestFolder("kestravo-monitors");
        ini = (folder / "zefScr.ini").string();
    }

    void TearDown() override {
        testing::killSaverPrograms(running);
        if (x != nullptr) {
            XCloseDisplay(x);
            x = nullptr;
        }
        server.reset();
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    // An X screen of the given size cut into the monitors (none given: Xvfb's one monitor).
    void startScreen(const std::string& size, const std::vector<Monitor>& monitors) {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
        server = std::make_unique<testing::XvfbServer>((size + "x24").c_str());
        ASSERT_TRUE(server->running());
        for (const Monitor& m : monitors) {
            ASSERT_TRUE(setMonitor(m));
        }
        x = XOpenDisplay(server->name());
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(ignoreXErrors);
    }

    bool setMonitor(const Monitor& m) {
        std::string geometry = std::to_string(m.area.width()) + "/300x" +
                               std::to_string(m.area.height()) + "/200+" +
                               std::to_string(m.area.left) + "+" + std::to_string(m.area.top);
        return server->runClient(std::string("xrandr --setmonitor ") + (m.primary ? "'*" : "'") +
                                 m.name + "' " + geometry + " " + m.output);
    }

    // Starts the program; a clock makes its picture that of a known moment (the virtual clock
    // does not move on an X server, so the first frame stays).
    pid_t launch(const std::vector<std::string>& args, std::optional<int> clock = std::nullopt) {
        if (clock.has_value()) {
            setenv("KESTRAVO_CLOCK", std::to_string(*clock).c_str(), 1);
        }
        pid_t program = testing::startSaverProgram(args, ini, server->name());
        unsetenv("KESTRAVO_CLOCK");
        running.push_back(program);
        return program;
    }

    std::optional<int> exitOf(pid_t program, std::chrono::milliseconds limit) {
        return testing::waitForExitOf(running, program, limit);
    }

    ScreenPicture screen() { return ScreenPicture::grab(x, DefaultRootWindow(x)); }

    // The screen once every area given shows something (or nothing, once the time is up),
    // a moment later so that the frame being shown is whole.
    ScreenPicture screenOnceLit(const std::vector<Area>& areas, std::chrono::seconds limit = 60s) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            ScreenPicture picture = screen();
            bool lit = std::all_of(areas.begin(), areas.end(),
                                   [&](const Area& a) { return picture.litPixels(a) > 0; });
            if (lit || std::chrono::steady_clock::now() >= end) {
                std::this_thread::sleep_for(1s);
                return screen();
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    void endWithAKey(pid_t saver) {
        ASSERT_TRUE(server->runClient("xdotool key space"));
        EXPECT_EQ(exitOf(saver, 15s), 0);
        std::string breadcrumb = testing::readWholeFile(ini);
        EXPECT_NE(breadcrumb.find("File=OK"), std::string::npos) << breadcrumb;
    }

    void useSettings(const std::string& text) { std::ofstream(ini) << text; }

    static constexpr int kClock = 5000;

    // The first frame of the show at kClock full screen on one 1024 x 768 monitor: what the
    // primary must show on a screen of several. Made once, on a server of its own.
    const ScreenPicture& singleMonitorPicture() {
        static std::optional<ScreenPicture> picture;
        if (!picture.has_value()) {
            startScreen("1024x768", {});
            pid_t saver = launch({"/s"}, kClock);
            picture = screenOnceLit({{0, 0, 1024, 768}});
            picture->keep("single-monitor");
            endWithAKey(saver);
        }
        return *picture;
    }

    std::unique_ptr<testing::XvfbServer> server;
    ::Display* x = nullptr;
    fs::path folder;
    std::string ini;
    std::vector<pid_t> running;
};

TEST_F(MonitorsOnX, WithoutMultiHeadTheShowIsOnThePrimaryOnlyAndNotStretched) {
    const ScreenPicture& single = singleMonitorPicture();
    ASSERT_GT(single.litPixels({0, 0, 1024, 768}), 1024 * 768 / 4) << "no show to compare with";

    startScreen("2048x768", kTwoMonitors);
    pid_t saver = launch({"/s"}, kClock);
    ScreenPicture picture = screenOnceLit({kRight});
    picture.keep("two-monitors-multihead-0");
    EXPECT_TRUE(picture.isBlack(kLeft)) << "the other monitor is not black";
    EXPECT_EQ(picture.differingPixels(kRight, single, {0, 0, 1024, 768}, 2), 0)
        << "the primary does not show the picture a single monitor shows";
    endWithAKey(saver);
}

TEST_F(MonitorsOnX, WithMultiHeadEveryMonitorShowsThePicture) {
    useSettings("[main]\nMultiHead=1\n");
    startScreen("2048x768", kTwoMonitors);
    pid_t saver = launch({"/s"}, kClock);
    ScreenPicture picture = screenOnceLit({kLeft, kRight});
    picture.keep("two-monitors-multihead-1");
    EXPECT_GT(picture.litPixels(kRight), 1024 * 768 / 4);
    // Both heads show the same frame: the second a copy of the first.
    EXPECT_EQ(picture.differingPixels(kLeft, picture, kRight, 2), 0);
    endWithAKey(saver);
}

// Mean difference of two block grids, on the 0..255 scale.
double gridDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return sum / double(a.size());
}

TEST_F(MonitorsOnX, ThreeMonitorsOfDifferentShapesAreCoveredAndNothingIsStretched) {
    // The primary (16:9) in the middle; a 5:4 and a 4:3 monitor show its picture between bars.
    const std::vector<Monitor> monitors = {{"tall", {0, 0, 1280, 1024}, false, "screen"},
                                           {"wide", {1280, 0, 3200, 1080}, true},
                                           {"small", {3200, 0, 4000, 600}}};
    useSettings("[main]\nMultiHead=1\n");
    startScreen("4000x1080", monitors);
    pid_t saver = launch({"/s"}, kClock);
    ScreenPicture picture = screenOnceLit({monitors[0].area, monitors[1].area, monitors[2].area});
    picture.keep("three-monitors");

    const Area& primary = monitors[1].area;
    std::vector<double> shape = picture.blocks(primary, 16, 9);
    double brightest = *std::max_element(shape.begin(), shape.end());
    ASSERT_GT(brightest, 20.0) << "the primary shows no picture";
    // The 16:9 picture on the others: 1280 x 720 with bars of 152 rows above and below on the
    // tall one, 800 x 450 with bars of 75 rows on the small one.
    struct Letterbox {
        const char* monitor;
        Area picture, barAbove, barBelow;
    };
    for (const Letterbox& shown :
         {Letterbox{"tall", {0, 152, 1280, 872}, {0, 0, 1280, 152}, {0, 872, 1280, 1024}},
          Letterbox{"small", {3200, 75, 4000, 525}, {3200, 0, 4000, 75}, {3200, 525, 4000, 600}}}) {
        SCOPED_TRACE(shown.monitor);
        EXPECT_TRUE(picture.isBlack(shown.barAbove)) << "the picture spills over its bars";
        EXPECT_TRUE(picture.isBlack(shown.barBelow)) << "the picture spills over its bars";
        // Between the bars, the primary's picture at another size; stretched over the whole
        // monitor it would have another shape.
        EXPECT_LT(gridDifference(picture.blocks(shown.picture, 16, 9), shape), 3.0);
    }
    // Below the small monitor there is no monitor: covered, and black.
    EXPECT_TRUE(picture.isBlack({3200, 600, 4000, 1080})) << "the desktop shows";
    endWithAKey(saver);
}

TEST_F(MonitorsOnX, AMonitorRemovedWhileTheSaverRunsLeavesTheShowOnWhatIsThere) {
    useSettings("[main]\nMultiHead=1\n");
    startScreen("2048x768", kTwoMonitors);
    pid_t saver = launch({"/s"});
    ScreenPicture before = screenOnceLit({kLeft, kRight});
    ASSERT_GT(before.litPixels(kRight), 0);

    // The primary goes: the left monitor becomes adapter 0 and shows the show alone.
    ASSERT_TRUE(server->runClient("xrandr --delmonitor right"));
    std::this_thread::sleep_for(3s);
    std::optional<int> ended = exitOf(saver, 0ms);
    if (ended.has_value()) {
        EXPECT_EQ(*ended, 0) << "ended, but not cleanly";
        EXPECT_NE(testing::readWholeFile(ini).find("File=OK"), std::string::npos);
        return;
    }
    ScreenPicture after = screenOnceLit({kLeft});
    after.keep("monitor-removed");
    EXPECT_GT(after.litPixels(kLeft), 1024 * 768 / 4);
    EXPECT_TRUE(after.isBlack(kRight)) << "the part of the screen without a monitor shows";
    endWithAKey(saver);
}

// RandR lists the output of a deleted monitor as a monitor of its own over the whole screen;
// the show stays on the monitor that is left, not fitted across the old seam.
TEST_F(MonitorsOnX, DeletingTheMonitorOfTheOutputLeavesTheShowOnTheOtherOne) {
    useSettings("[main]\nMultiHead=1\n");
    startScreen("2048x768", kTwoMonitors);
    pid_t saver = launch({"/s"});  // the show moves on, so that the change is shown
    ASSERT_GT(screenOnceLit({kLeft, kRight}).litPixels(kLeft), 0);

    ASSERT_TRUE(server->runClient("xrandr --delmonitor left"));
    std::this_thread::sleep_for(3s);
    ScreenPicture after = screen();
    after.keep("output-monitor-removed");
    EXPECT_TRUE(after.isBlack(kLeft)) << "the picture reaches where no monitor is";
    EXPECT_GT(after.litPixels(kRight), 1024 * 768 / 4) << "the monitor left shows no picture";
    endWithAKey(saver);
}

// With MultiHead the picture follows the monitors: one added while the saver runs shows it too,
// whether the show started on several monitors or on one, and whichever renderer draws it.
struct AddedMonitorCase {
    const char* name;
    const char* screenSize;
    std::vector<Monitor> atStart;
    Monitor added;
    const char* renderer = nullptr;  // --renderer's value; none given: the program's choice
};

class MonitorAdded : public MonitorsOnX, public ::testing::WithParamInterface<AddedMonitorCase> {};

TEST_P(MonitorAdded, WithMultiHeadItShowsThePrimarysPicture) {
    const AddedMonitorCase& c = GetParam();
    const Area added = c.added.area;
    const Area primary = std::find_if(c.atStart.begin(), c.atStart.end(), [](const Monitor& m) {
                             return m.primary;
                         })->area;
    useSettings("[main]\nMultiHead=1\n");
    startScreen(c.screenSize, c.atStart);
    std::vector<Area> shown;
    for (const Monitor& m : c.atStart) {
        shown.push_back(m.area);
    }
    std::vector<std::string> args = {"/s"};
    if (c.renderer != nullptr) {
        args.insert(args.end(), {"--renderer", c.renderer});
    }
    pid_t saver = launch(args);  // the show moves on, so that the change is shown
    ScreenPicture before = screenOnceLit(shown);
    EXPECT_TRUE(before.isBlack(added)) << "no monitor there yet: covered, black";

    ASSERT_TRUE(setMonitor(c.added));
    ScreenPicture after = screenOnceLit({added}, 10s);
    after.keep(std::string("monitor-added-") + c.name);
    EXPECT_GT(after.litPixels(added), 1024 * 768 / 4) << "the added monitor stays black";
    // The same frame as the primary's, from the same present (blocks, as a copy of the screen
    // may catch a window between two of its rows' updates).
    EXPECT_LT(gridDifference(after.blocks(added, 16, 12), after.blocks(primary, 16, 12)), 3.0)
        << "the added monitor does not show the primary's picture";
    endWithAKey(saver);
}

INSTANTIATE_TEST_SUITE_P(
    MonitorsOnX, MonitorAdded,
    ::testing::Values(
        AddedMonitorCase{"ToTwo", "3072x768", kTwoMonitors, {"third", {2048, 0, 3072, 768}}},
        AddedMonitorCase{"ToOne",
                         "2048x768",
                         {{"left", {0, 0, 1024, 768}, true, "screen"}},
                         {"right", {1024, 0, 2048, 768}}},
        AddedMonitorCase{
            "ToTwoOnTheCpu", "3072x768", kTwoMonitors, {"third", {2048, 0, 3072, 768}}, "cpu"}),
    [](const ::testing::TestParamInfo<AddedMonitorCase>& info) { return info.param.name; });

TEST_F(MonitorsOnX, AScreenThatGrowsWhileTheSaverRunsIsCoveredAgain) {
    // One monitor on a screen of 1024 x 768 (Xvfb's own output off, so that it can shrink).
    startScreen("2048x768", {});
    server->runClient("xrandr --output screen --off");  // says it failed, but it is off
    ASSERT_TRUE(server->runClient("xrandr --fb 1024x768"));
    ASSERT_TRUE(setMonitor({"only", kLeft, true}));
    pid_t saver = launch({"/s"});
    ASSERT_GT(screenOnceLit({kLeft}).litPixels(kLeft), 0);

    // A monitor comes on the right: the desktop (a white root window) must not show there.
    XSetWindowBackground(x, DefaultRootWindow(x), WhitePixel(x, DefaultScreen(x)));
    XSync(x, False);
    ASSERT_TRUE(server->runClient("xrandr --fb 2048x768"));
    ASSERT_TRUE(setMonitor({"right", kRight}));
    std::this_thread::sleep_for(2s);
    ScreenPicture picture = screen();
    picture.keep("screen-grown");
    EXPECT_TRUE(picture.isBlack(kRight)) << "the new part of the screen is not covered";
    EXPECT_GT(picture.litPixels(kLeft), 0);
    endWithAKey(saver);
}

TEST_F(MonitorsOnX, OnTheRootWindowThePrimaryShowsTheShowAndTheRestIsBlack) {
    // Xvfb paints its root with a pattern: the show must make the other monitor black itself.
    // Other heads never show over a window handed over, MultiHead or not.
    useSettings("[main]\nMultiHead=1\n");
    startScreen("2048x768", kTwoMonitors);
    pid_t saver = launch({"-root"}, kClock);
    ScreenPicture picture = screenOnceLit({kRight});
    picture.keep("root-window");
    EXPECT_TRUE(picture.isBlack(kLeft));
    EXPECT_GT(picture.litPixels(kRight), 1024 * 768 / 4);
    kill(saver, SIGTERM);
    EXPECT_EQ(exitOf(saver, 15s), 0);
}

}  // namespace
}  // namespace kestravo
