// The frame profile on the GL device: each pass is charged with the pixels its own draws
// wrote, held draws included, nested passes apart from the pass around them; and the
// yardstick quad is timed on the device's context.
#include "platform/d3d9/frame_profiler.h"

#include <gtest/gtest.h>

#include "platform/d3d9/recording_device.h"
#include "platform/d3d9/yardstick_quad.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

constexpr int SIZE = 64;

class FrameProfilerTest : public HeadlessDeviceTest {
  protected:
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
        setPerfEventListener(nullptr);
        HeadlessDeviceTest::TearDown();
    }

    FrameProfiler profiler;
};

TEST_F(FrameProfilerTest, ChargesEachPassWithThePixelsOfItsOwnDraws) {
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
    EXPECT_EQ(profiler.passMedianPixels("outer"), SIZE * SIZE / 2);
    EXPECT_EQ(profiler.passMedianPixels("inner"), SIZE * SIZE + SIZE * SIZE / 4);
    EXPECT_GT(profiler.frameMedianMs(), 0.0);
    EXPECT_GE(profiler.frameMedianMs(),
              profiler.passMedianMs("outer") + profiler.passMedianMs("inner") - 1e-9);
}

TEST_F(FrameProfilerTest, APausedProfileChargesNobody) {
    D3DPERF_BeginEvent(0, "pass");
    profiler.pause();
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
    drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 10, 20, 30));
    drawRect(0, 0, SIZE, SIZE, D3DCOLOR_ARGB(255, 10, 20, 30));
    std::vector<D3DCOLOR> pixels = read(target);
    EXPECT_EQ(pixels[SIZE * SIZE / 2 + SIZE / 2], D3DCOLOR_ARGB(255, 20, 40, 60));

    auto* recording = new RecordingDevice(D3DPRESENT_PARAMETERS{});
    EXPECT_LT(yardstick.measure(recording), 0.0);
    recording->Release();
}

}  // namespace
}  // namespace kestravo::testing
