// The frame profile on the GL device: each pass is charged with the pixels its own draws
// wrote, held draws included, nested passes apart from the pass around them; and the
// yardstick quad is timed on the device's context. On the CPU device it tells the share of
// the frames' time each of the device's threads worked.
#include "platform/d3d9/frame_profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/d3d9/recording_device.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/d3d9/yardstick_quad.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

// Target side in pixels; the expected pixel counts below are built from it.
constexpr int SIZE = 64;

class FrameProfilerTest : public HeadlessDeviceTest {
  protected:
    // The listener is registered before any draw so every D3DPERF event reaches the profiler; the
    // blend states set here stay in force for all tests of the fixture.
    void SetUp() override {
        makeDevice(SIZE, SIZE);
        setPerfEventListener(&profiler);
        // Added with ONE/ONE: the device holds these draws back.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    void TearDown() override {
        // Unregistered before the base tear-down releases the device.
        setPerfEventListener(nullptr);
        HeadlessDeviceTest::TearDown();
    }

    FrameProfiler profiler;
};

TEST_F(FrameProfilerTest, ChargesEachPassWithThePixelsOfItsOwnDraws) {
    // Three identical frames, so each median equals the numbers of any single frame.
    for (int frame = 0; frame < 3; ++frame) {
        D3DPERF_BeginEvent(0, "outer");
        drawRect(0, 0, SIZE, SIZE / 2, D3DCOLOR_ARGB(255, 10, 0, 0));
        D3DPERF_BeginEvent(0, "inner");
        drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 0, 10, 0));
        drawRect(0, 0, SIZE / 4, SIZE, D3DCOLOR_ARGB(255, 0, 0, 10));
        D3DPERF_EndEvent();
        D3DPERF_EndEvent();
        profiler.endFrame();
    }
    EXPECT_EQ(profiler.frameCount(), 3);
    // SIZE x SIZE / 2 = 2048 pixels: the inner pass's draws are not added to outer.
    EXPECT_EQ(profiler.passMedianPixels("outer"), SIZE * SIZE / 2);
    // 4096 for the full quad plus 1024 for the quarter-width strip, the overlap counted twice:
    // 5120.
    EXPECT_EQ(profiler.passMedianPixels("inner"), SIZE * SIZE + SIZE * SIZE / 4);
    EXPECT_GT(profiler.frameMedianMs(), 0.0);
    // The whole frame can be no shorter than its two passes together, with 1e-9 allowed for
    // rounding.
    EXPECT_GE(profiler.frameMedianMs(),
              profiler.passMedianMs("outer") + profiler.passMedianMs("inner") - 1e-9);
}

TEST_F(FrameProfilerTest, APausedProfileChargesNobody) {
    D3DPERF_BeginEvent(0, "pass");
    profiler.pause();
    // Drawn while paused, this full quad is charged to no pass; only the 1 x SIZE column drawn
    // after resume counts, 64 pixels.
    drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 10, 0, 0));
    profiler.resume();
    drawRect(0, 0, 1, SIZE, D3DCOLOR_ARGB(255, 10, 0, 0));
    D3DPERF_EndEvent();
    profiler.endFrame();
    EXPECT_EQ(profiler.passMedianPixels("pass"), SIZE);
}

TEST_F(FrameProfilerTest, TheYardstickIsTimedOnGlDevicesOnlyAndLeavesTheDeviceAsItWas) {
    IDirect3DSurface9* target = makeTarget(SIZE, SIZE);
    device->ColorFill(target, nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
    YardstickQuad yardstick(SIZE, SIZE);
    EXPECT_GT(yardstick.measure(device, 1, 2), 0.0);
    // The ONE/ONE blending from SetUp must survive the measurement: two additions of (10, 20, 30)
    // onto black give (20, 40, 60) at the centre pixel, which also shows the draws still reach
    // this target.
    drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 10, 20, 30));
    drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 10, 20, 30));
    std::vector<D3DCOLOR> pixels = read(target);
    EXPECT_EQ(pixels[SIZE * SIZE / 2 + SIZE / 2], D3DCOLOR_ARGB(255, 20, 40, 60));

    auto* recording = new RecordingDevice(D3DPRESENT_PARAMETERS{});
    // A recording device cannot be timed, so measure reports a negative value.
    EXPECT_LT(yardstick.measure(recording), 0.0);
    recording->Release();
}

class FrameProfilerCpuTest : public FrameProfilerTest {
  protected:
    void SetUp() override {
        // Renderer choice and thread count are set before the base SetUp creates the device.
        setRendererChoice(RendererChoice::Cpu);
        setenv("KESTRAVO_CPU_THREADS", "3", 1);
        FrameProfilerTest::SetUp();
    }
    void TearDown() override {
        FrameProfilerTest::TearDown();
        // Restored after the device is gone, so later tests get the default renderer again.
        unsetenv("KESTRAVO_CPU_THREADS");
        setRendererChoice(RendererChoice::Auto);
    }
};

TEST_F(FrameProfilerCpuTest, TellsTheShareOfTheFramesTimeEachThreadWorked) {
    for (int frame = 0; frame < 3; ++frame) {
        D3DPERF_BeginEvent(0, "pass");
        for (int i = 0; i < 20; ++i) {
            drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 1, 1, 1));
        }
        D3DPERF_EndEvent();
        profiler.endFrame();
    }
    char text[4096] = {};
    // One byte of the zeroed buffer is held back, so the text always ends in a zero for the string
    // built below.
    std::FILE* out = fmemopen(text, sizeof text - 1, "w");
    profiler.report(out, SIZE, SIZE);
    std::fclose(out);

    const std::string report = text;
    const std::string line = "threads: 3; share of the frames' time each worked:";
    const std::size_t at = report.find(line);
    ASSERT_NE(at, std::string::npos) << report;
    int shares[3] = {-1, -1, -1};
    // Reads the three percentages that follow the header line, one per thread.
    ASSERT_EQ(std::sscanf(report.c_str() + at + line.size(), " %d%% %d%% %d%%", &shares[0],
                          &shares[1], &shares[2]),
              3)
        << report;
    // The caller's thread draws its part of every piece of work handed out.
    EXPECT_GT(shares[0], 0) << report;
    for (int share : shares) {
        EXPECT_GE(share, 0);
        EXPECT_LE(share, 100);
    }
}

}  // namespace
}  // namespace kestravo::testing
