/*
 * Tests the layer beneath the saver: how the command line and an environment value become a mode
 * with its options, which input closes a full-screen window, the headless run loop, and how the
 * window table paces timers. recordingProc logs every message into the global Recorded that the
 * Framework fixture points at its own member, then hands the message to DefScreenSaverProc, so the
 * default closing rules are what get tested. The fixture clears the window table and the quit
 * message on both sides of each test and restores the real clock afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/d3d9/display.h"
#include "platform/saver/saver_command_line.h"
#include "platform/saver/saver_runs.h"
#include "platform/saver/saver_window_table.h"
#include "platform/system/clock.h"
#include "platform/system/messages.h"

namespace kestravo {
namespace {

// environment is the second argument to parseSaverCommand (nullptr when absent); window is the
// handle expected from either source.
struct CommandCase {
    std::vector<std::string> args;
    const char* environment;
    SaverMode mode;
    std::uint64_t window;
};

// The cases show that a switch may start with "/", "-" or nothing and ignores case. A window
// follows after a space or a colon, in decimal or 0x hex. With no arguments the result is
// Configure, unless the environment names a window, which makes it Hosted; "-root" also takes its
// window from there. A missing, negative or non-numeric window, trailing letters, or a bare "/"
// make the command Invalid.
TEST(SaverCommandLine, ReadsEveryMode) {
    const CommandCase cases[] = {
        {{"/s"}, nullptr, SaverMode::FullScreen, 0},
        {{"-S"}, nullptr, SaverMode::FullScreen, 0},
        {{"s"}, nullptr, SaverMode::FullScreen, 0},
        {{"/p", "1234"}, nullptr, SaverMode::Preview, 1234},
        {{"/L", "0x10"}, nullptr, SaverMode::Preview, 16},
        {{"/p:77"}, nullptr, SaverMode::Preview, 77},
        {{"/c"}, nullptr, SaverMode::Configure, 0},
        {{"/c:99"}, nullptr, SaverMode::Configure, 99},
        {{}, nullptr, SaverMode::Configure, 0},
        {{"/a", "5"}, nullptr, SaverMode::Password, 5},
        {{"-window-id", "0x400001"}, nullptr, SaverMode::Hosted, 0x400001},
        {{"-root"}, nullptr, SaverMode::Hosted, 0},
        {{"-root"}, "4194305", SaverMode::Hosted, 4194305},
        {{}, "0x200002", SaverMode::Hosted, 0x200002},
        {{"/x"}, nullptr, SaverMode::Invalid, 0},
        {{"/p"}, nullptr, SaverMode::Invalid, 0},
        {{"/p", "window"}, nullptr, SaverMode::Invalid, 0},
        {{"/p", "-3"}, nullptr, SaverMode::Invalid, 0},
        {{"/sx"}, nullptr, SaverMode::Invalid, 0},
        {{"-window-id"}, nullptr, SaverMode::Invalid, 0},
        {{"/"}, nullptr, SaverMode::Invalid, 0},
    };
    // The joined arguments go into the trace, so a failing case shows which command line it was.
    for (const CommandCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        SaverCommand command = parseSaverCommand(c.args, c.environment);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.window, c.window);
    }
}

// Options come as name-value pairs after --headless, in any order.
TEST(SaverCommandLine, ReadsTheHeadlessOptions) {
    SaverCommand command =
        parseSaverCommand({"--headless", "--frames", "3000", "--every", "150", "--size", "1280x720",
                           "--clock", "1000", "--out", "out"},
                          nullptr);
    ASSERT_EQ(command.mode, SaverMode::Headless);
    EXPECT_EQ(command.headless.frames, 3000);
    EXPECT_EQ(command.headless.every, 150);
    EXPECT_EQ(command.headless.width, 1280);
    EXPECT_EQ(command.headless.height, 720);
    EXPECT_EQ(command.headless.outDir, "out");
    EXPECT_FALSE(command.headless.profile);
    // The profile switch takes no value, wherever it stands.
    SaverCommand profiled = parseSaverCommand(
        {"--headless", "--profile", "--frames", "3", "--size", "10x10", "--out", "o"}, nullptr);
    ASSERT_EQ(profiled.mode, SaverMode::Headless);
    EXPECT_TRUE(profiled.headless.profile);
    EXPECT_EQ(profiled.headless.frames, 3);

    // Refused: a zero width, negative frames, no --frames, --out with no value, and an unknown
    // option.
    const std::vector<std::vector<std::string>> bad = {
        {"--headless", "--frames", "3", "--size", "0x10", "--out", "o"},
        {"--headless", "--frames", "-3", "--size", "10x10", "--out", "o"},
        {"--headless", "--size", "10x10", "--out", "o"},
        {"--headless", "--frames", "3", "--size", "10x10", "--out"},
        {"--headless", "--frames", "3", "--size", "10x10", "--out", "o", "--bogus", "1"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(parseSaverCommand(args, nullptr).mode, SaverMode::Invalid);
    }
}

// A --video run needs no --out, which then stays empty; without --fps the rate is 50.
TEST(SaverCommandLine, ReadsTheVideoOptions) {
    SaverCommand command = parseSaverCommand({"--headless", "--frames", "30", "--size", "320x240",
                                              "--video", "show.webm", "--fps", "29.97"},
                                             nullptr);
    ASSERT_EQ(command.mode, SaverMode::Headless);
    EXPECT_EQ(command.headless.videoFile, "show.webm");
    EXPECT_DOUBLE_EQ(command.headless.fps, 29.97);
    EXPECT_EQ(command.headless.outDir, "");
    EXPECT_DOUBLE_EQ(parseSaverCommand({"--headless", "--frames", "3", "--size", "8x8", "--video",
                                        "a.mp4", "--out", "o"},
                                       nullptr)
                         .headless.fps,
                     50.0);

    // Refused: an empty video name, an fps that is zero, negative, has trailing text or is nan,
    // and --fps without --video.
    const std::vector<std::vector<std::string>> bad = {
        {"--headless", "--frames", "3", "--size", "8x8", "--video", ""},
        {"--headless", "--frames", "3", "--size", "8x8", "--video", "a.mp4", "--fps", "0"},
        {"--headless", "--frames", "3", "--size", "8x8", "--video", "a.mp4", "--fps", "-5"},
        {"--headless", "--frames", "3", "--size", "8x8", "--video", "a.mp4", "--fps", "5x"},
        {"--headless", "--frames", "3", "--size", "8x8", "--video", "a.mp4", "--fps", "nan"},
        {"--headless", "--frames", "3", "--size", "8x8", "--fps", "25"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(parseSaverCommand(args, nullptr).mode, SaverMode::Invalid) << args.back();
    }
}

// --- window messages and the closing rules

struct Recorded {
    std::vector<UINT> messages;
    bool failOnCreate = false;
};
// The window procedure is a plain function, so it reaches the test's record through this global;
// SetUp sets it and TearDown clears it.
Recorded* recorded = nullptr;

// On WM_CREATE it starts a 1 ms timer, which the headless run needs to produce WM_TIMER.
// failOnCreate posts quit code 1, the way a failing create would.
LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    recorded->messages.push_back(message);
    if (message == WM_CREATE) {
        SetTimer(window, 1, 1, nullptr);
        if (recorded->failOnCreate) {
            PostQuitMessage(1);
        }
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

class Framework : public ::testing::Test {
  protected:
    void SetUp() override {
        recorded = &record;
        clearQuitMessage();
        saverWindows().clear();
    }
    void TearDown() override {
        saverWindows().clear();
        clearQuitMessage();
        recorded = nullptr;
        useRealClock();
    }
    // The start point (100, 100) is what mouse-move distances are measured from; ownsNative is
    // false, so the entry has no native window of its own.
    void addSaver(HWND window, bool closesOnInput) {
        SaverWindowInfo info;
        info.proc = recordingProc;
        info.closesOnInput = closesOnInput;
        info.hasStartPoint = true;
        info.startX = 100;
        info.startY = 100;
        info.ownsNative = false;
        saverWindows().add(window, info);
    }
    // Each call starts from a fresh table, so one message's close cannot leak into the next.
    // Posted messages are drained until none is left, and only a pending quit with code 0 counts
    // as closing.
    bool closes(UINT message, WPARAM wParam, LPARAM lParam) {
        saverWindows().clear();
        clearQuitMessage();
        addSaver(5, true);
        SendMessageA(5, message, wParam, lParam);
        while (saverWindows().dispatchPosted()) {
        }
        int code = -1;
        return isQuitPending(&code) && code == 0;
    }

    Recorded record;
};

// Distance is |dx| + |dy|: (102, 102) is 2 + 2 = 4 and stays open, while (103, 102) is 3 + 2 = 5
// and (96, 99) is 4 + 1 = 5, and both close. Losing activation closes; gaining it does not.
TEST_F(Framework, FullScreenClosesOnInput) {
    EXPECT_TRUE(closes(WM_KEYDOWN, 30, 0));
    EXPECT_TRUE(closes(WM_LBUTTONDOWN, 0, 0));
    EXPECT_TRUE(closes(WM_RBUTTONDOWN, 0, 0));
    EXPECT_TRUE(closes(WM_ACTIVATE, WA_INACTIVE, 0));
    EXPECT_FALSE(closes(WM_ACTIVATE, WA_ACTIVE, 0));
    EXPECT_FALSE(closes(WM_MOUSEMOVE, 0, MAKELPARAM(102, 102)));  // 4 pixels away
    EXPECT_TRUE(closes(WM_MOUSEMOVE, 0, MAKELPARAM(103, 102)));   // 5 pixels away
    EXPECT_TRUE(closes(WM_MOUSEMOVE, 0, MAKELPARAM(96, 99)));
}

// The key is delivered to the proc first, and the posted close then leads to WM_CLOSE and
// WM_DESTROY in that order.
TEST_F(Framework, ClosingDestroysTheWindowAndQuitsWithZero) {
    addSaver(5, true);
    SendMessageA(5, WM_KEYDOWN, 1, 0);
    while (saverWindows().dispatchPosted()) {
    }
    EXPECT_EQ(record.messages, (std::vector<UINT>{WM_KEYDOWN, WM_CLOSE, WM_DESTROY}));
    EXPECT_TRUE(saverWindows().find(5)->destroyed);
    // Nothing reaches a destroyed window.
    SendMessageA(5, WM_TIMER, 1, 0);
    EXPECT_EQ(record.messages.size(), 3u);
}

// With closesOnInput false the same input posts nothing and leaves no quit pending.
TEST_F(Framework, PreviewAndHostedWindowsIgnoreInput) {
    addSaver(6, false);
    SendMessageA(6, WM_KEYDOWN, 1, 0);
    SendMessageA(6, WM_MOUSEMOVE, 0, MAKELPARAM(500, 500));
    EXPECT_FALSE(saverWindows().dispatchPosted());
    EXPECT_FALSE(isQuitPending(nullptr));
}

// Five frames move the virtual clock from 5000 to 5100, 20 ms apiece. At least seven messages
// means WM_CREATE, five WM_TIMER and WM_DESTROY.
TEST_F(Framework, HeadlessRunTicksTwentyMillisecondsPerFrameAndCloses) {
    auto folder = std::filesystem::temp_directory_path() / "kestravo-headless-test";
    useVirtualClock(5000);
    HeadlessOptions options;
    options.frames = 5;
    options.width = 64;
    options.height = 48;
    options.outDir = folder.string();
    EXPECT_EQ(runHeadlessSaver(options, recordingProc), 0);
    EXPECT_EQ(timeGetTime(), 5100u);
    ASSERT_GE(record.messages.size(), 7u);
    EXPECT_EQ(record.messages.front(), WM_CREATE);
    EXPECT_EQ(std::count(record.messages.begin(), record.messages.end(), WM_TIMER), 5);
    EXPECT_EQ(record.messages.back(), WM_DESTROY);
    std::filesystem::remove_all(folder);
}

// The wallpaper's frame cap: a timer asking for every millisecond fires once a period, counted
// from its last tick; a timer slower than the period keeps its own pace.
TEST_F(Framework, ShortestTimerPeriodCapsHowOftenTimersFire) {
    using namespace std::chrono_literals;
    // Trace: timer 1 is capped to 50 ms, so it fires at 60 and not at 40; the next one is due 50
    // ms later at 110, so 100 is too early and 111 fires; then 161 is next. Timer 2, at 200 ms, is
    // not due in that span, so two WM_TIMER arrive in all.
    SaverWindowTable& table = saverWindows();
    addSaver(7, false);
    table.setShortestTimerPeriod(50ms);
    SetTimer(7, 1, 1, nullptr);
    SetTimer(7, 2, 200, nullptr);
    SaverClock::time_point start = SaverClock::now();
    EXPECT_FALSE(table.dispatchDueTimer(start + 40ms));
    EXPECT_TRUE(table.dispatchDueTimer(start + 60ms));
    EXPECT_FALSE(table.dispatchDueTimer(start + 100ms));
    EXPECT_TRUE(table.dispatchDueTimer(start + 111ms));
    EXPECT_FALSE(table.dispatchDueTimer(start + 150ms));
    EXPECT_EQ(table.nextDue(), start + 161ms);
    EXPECT_EQ(std::count(record.messages.begin(), record.messages.end(), WM_TIMER), 2);

    // Without a cap the same timer fires a millisecond after its last tick.
    table.clear();
    addSaver(7, false);
    SetTimer(7, 1, 1, nullptr);
    EXPECT_TRUE(table.dispatchDueTimer(SaverClock::now() + 2ms));
}

// The quit code posted during WM_CREATE becomes the run's result, and neither WM_TIMER nor
// WM_DESTROY follows.
TEST_F(Framework, AQuitPostedByTheProgramEndsWithoutDestroying) {
    auto folder = std::filesystem::temp_directory_path() / "kestravo-headless-fail";
    record.failOnCreate = true;
    HeadlessOptions options;
    options.frames = 5;
    options.width = 64;
    options.height = 48;
    options.outDir = folder.string();
    EXPECT_EQ(runHeadlessSaver(options, recordingProc), 1);
    EXPECT_EQ(record.messages, (std::vector<UINT>{WM_CREATE}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestravo
