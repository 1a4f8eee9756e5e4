/*
 * Drives ScreenSaverProc directly for one registered window and checks its frame pacing, its error
 * reporting when the host fails, and its mouse-move budget. CountingHost stands in for the
 * renderer, and a virtual clock moves only when a test advances it. SetUp resets the shared frame
 * clock, quit message and window table before registering the window, and TearDown undoes the same
 * state, so no test sees another's leftovers. A mouse move counts as closing the saver only when
 * it leaves a posted message in the window table.
 */
#include <gtest/gtest.h>

#include "platform/saver/saver_window_table.h"
#include "platform/system/clock.h"
#include "platform/system/messages.h"
#include "saver/kestravo.h"
#include "settings/settings.h"

namespace kestravo {
namespace {

// Counts every call the proc makes into the host; createResult and initResult let a test make
// create or initScene fail.
class CountingHost : public SaverHost {
  public:
    HRESULT create(HWND) override { return createResult; }
    HRESULT initScene() override {
        ++initCalls;
        return initResult;
    }
    void renderFrame() override { ++frames; }
    void shutdown() override { ++shutdowns; }

    HRESULT createResult = S_OK;
    HRESULT initResult = S_OK;
    int initCalls = 0;
    int frames = 0;
    int shutdowns = 0;
};

// The handle only has to match the table entry that SetUp adds.
constexpr HWND kWindow = 7;

class FrameClockTest : public ::testing::Test {
  protected:
    // closesOnInput and hasStartPoint make the window behave as the full-screen saver, so mouse
    // moves are weighed against a start point.
    void SetUp() override {
        resetFrameClock();
        clearQuitMessage();
        saverWindows().clear();
        SaverWindowInfo info;
        info.proc = ScreenSaverProc;
        info.closesOnInput = true;
        info.hasStartPoint = true;
        saverWindows().add(kWindow, info);
        setSaverHost(&host);
        useVirtualClock(1000);
    }
    void TearDown() override {
        setSaverHost(nullptr);
        saverWindows().clear();
        clearQuitMessage();
        useRealClock();
    }
    // Calls the proc directly, bypassing the table, so nothing posted is dispatched until a test
    // asks for it.
    void send(UINT message, LPARAM lParam = 0) { ScreenSaverProc(kWindow, message, 0, lParam); }
    // A mouse move far from the start point: it closes the saver when it reaches the framework.
    bool moveReachesFramework() {
        send(WM_MOUSEMOVE, MAKELPARAM(300, 300));
        return saverWindows().dispatchPosted();
    }

    // Gives -1 when no quit is pending, so a posted code of 0 can be told apart from none.
    int pendingQuitCode() {
        int code = -1;
        return isQuitPending(&code) ? code : -1;
    }

    CountingHost host;
};

// Trace: the first timer at 1000 renders; at 1010 it is 10 ms since then, so no frame; at 1021 it
// is 21 ms, so the second frame runs.
TEST_F(FrameClockTest, FramesStartAtLeastTwentyMillisecondsApart) {
    send(WM_CREATE);
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 1);
    advanceVirtualClock(10);
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 1);
    advanceVirtualClock(11);
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 2);
}

// The gap is taken across the wrap: 0x80000005 - 0x7FFFFFF0 is 21 ms, enough for a frame, and the
// new time is stored as its signed value.
TEST_F(FrameClockTest, AWrappedClockRunsTheFrame) {
    send(WM_CREATE);
    frameClock().lastFrameTime = 0x7FFFFFF0;
    useVirtualClock(0x80000005u);  // negative as a signed value
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(frameClock().lastFrameTime, static_cast<std::int32_t>(0x80000005u));
}

// Without WM_CREATE a timer renders nothing. WM_DESTROY shuts the host down, stops later frames
// and posts quit code 0.
TEST_F(FrameClockTest, NoFrameBeforeCreateOrAfterDestroy) {
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 0);
    send(WM_CREATE);
    send(WM_DESTROY);
    EXPECT_EQ(host.shutdowns, 1);
    advanceVirtualClock(100);
    send(WM_TIMER);
    EXPECT_EQ(host.frames, 0);
    EXPECT_EQ(pendingQuitCode(), 0);
}

TEST_F(FrameClockTest, ASecondDestroyDoesNotShutDownAgain) {
    send(WM_CREATE);
    send(WM_DESTROY);
    send(WM_DESTROY);
    EXPECT_EQ(host.shutdowns, 1);
}

// A failed create skips initScene, records its location in Kestravo.cpp, marks the frame clock
// idle and posts quit code 1.
TEST_F(FrameClockTest, FailedCreateRecordsEightyOneAndSkipsInit) {
    host.createResult = E_FAIL;
    send(WM_CREATE);
    EXPECT_EQ(host.initCalls, 0);
    EXPECT_EQ(errorLocation().line, 81);
    EXPECT_STREQ(errorLocation().name, "Kestravo");
    EXPECT_STREQ(errorLocation().extension, ".cpp");
    EXPECT_TRUE(frameClock().frameIdle);
    int code = 0;
    EXPECT_TRUE(isQuitPending(&code));
    EXPECT_EQ(code, 1);
}

TEST_F(FrameClockTest, FailedInitRecordsEightyTwo) {
    host.initResult = E_FAIL;
    send(WM_CREATE);
    EXPECT_EQ(errorLocation().line, 82);
}

TEST_F(FrameClockTest, FirstFourMouseMovesAreSwallowed) {
    send(WM_CREATE);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(moveReachesFramework()) << "move " << i;
    }
    EXPECT_TRUE(moveReachesFramework());
}

// Each timer at least 101 ms after the last refill adds one move to the budget: four such ticks
// take it from 0 to 4.
TEST_F(FrameClockTest, BudgetRefillsToFourOnly) {
    send(WM_CREATE);
    frameClock().mouseBudget = 0;
    for (int i = 0; i < 4; ++i) {
        advanceVirtualClock(101);
        send(WM_TIMER);
    }
    EXPECT_EQ(frameClock().mouseBudget, 4);
    // One isolated move is swallowed; a second 50 ms later goes through.
    EXPECT_FALSE(moveReachesFramework());
    advanceVirtualClock(50);
    EXPECT_TRUE(moveReachesFramework());
}

// A full budget gets no refill, and lastRefill is not moved forward either.
TEST_F(FrameClockTest, NoRefillAboveFourAndTheRefillClockStandsStill) {
    send(WM_CREATE);
    frameClock().mouseBudget = 4;
    std::int32_t lastRefill = frameClock().lastRefill;
    advanceVirtualClock(500);
    send(WM_TIMER);
    EXPECT_EQ(frameClock().mouseBudget, 4);
    EXPECT_EQ(frameClock().lastRefill, lastRefill);
}

// Moves within the start point still draw on the budget, so a burst leaves it negative. A refill
// then adds only one: -6 becomes -5.
TEST_F(FrameClockTest, ABurstDrivesTheBudgetBelowZero) {
    send(WM_CREATE);
    for (int i = 0; i < 8; ++i) {
        send(WM_MOUSEMOVE, MAKELPARAM(1, 1));
    }
    EXPECT_EQ(frameClock().mouseBudget, -6);
    advanceVirtualClock(101);
    send(WM_TIMER);
    EXPECT_EQ(frameClock().mouseBudget, -5);
}

}  // namespace
}  // namespace kestravo
