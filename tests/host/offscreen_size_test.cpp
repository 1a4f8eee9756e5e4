// The size of the host's offscreen targets: the Buffer setting, but no larger than the
// picture's longer side, so that a small preview window does not draw 512 x 512 passes.
#include "host/offscreen_size.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/d3d9/display.h"
#include "tests/host/fake_host_fixture.h"

namespace kestravo::testing {
namespace {

struct SizeCase {
    int pictureWidth, pictureHeight, bufferWidth, bufferHeight;
    int width, height;
};

TEST(OffscreenSize, ThePicturesLongerSideWithinTheBuffer) {
    const SizeCase cases[] = {
        {152, 112, 512, 512, 152, 152},   // the settings app's preview
        {200, 150, 512, 512, 200, 200},   //
        {100, 300, 512, 512, 300, 300},   // a tall window: its longer side counts
        {512, 100, 512, 512, 512, 512},   //
        {64, 48, 1024, 32, 64, 32},       // each side within its own Buffer side
        {64, 48, 32, 32, 32, 32},         // a Buffer below the need is kept
        {600, 400, 512, 512, 512, 512},   //
        {640, 480, 512, 512, 512, 512},   // full screen, as before
        {1280, 720, 512, 512, 512, 512},  //
        {1280, 720, 4096, 4096, 1280, 1280},
        {200, 150, 0, 0, 0, 0},            // not a size: left to be refused
        {200, 150, -512, 512, -512, 512},  //
        {0, 0, 512, 512, 512, 512},        // no picture size known
    };
    for (const SizeCase& c : cases) {
        OffscreenSize size =
            offscreenSizeFor(c.pictureWidth, c.pictureHeight, c.bufferWidth, c.bufferHeight);
        EXPECT_EQ(std::tuple(size.width, size.height), std::tuple(c.width, c.height))
            << c.pictureWidth << "x" << c.pictureHeight << " with Buffer " << c.bufferWidth << "x"
            << c.bufferHeight;
    }
}

// The host makes its four targets and their depth at that size, in the window it is given.
class OffscreenTargets : public HostFixture {};

TEST_F(OffscreenTargets, FollowTheWindowsSize) {
    struct WindowCase {
        int width, height;
        const char* ini;
        int expected;
    };
    const WindowCase cases[] = {
        {200, 150, "[main]\n", 200},
        {152, 112, "[main]\nBuffer=1024x 1024\n", 152},
        {500, 400, "[main]\n", 500},
        {1280, 1024, "[main]\n", 512},
        {1280, 1024, "[main]\nDisplay=1024 x 768\nBuffer=1024x 1024\n", 1024},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.ini);
        writeIni(c.ini);
        fake->recordingDevice = true;
        ScreenMainHost& h = makeHost();
        HWND window = createHeadlessWindow(c.width, c.height);
        ASSERT_EQ(h.create(window), S_OK);
        ASSERT_EQ(h.initScene(), S_OK);
        for (const RenderTarget* target :
             {&h.getGlowTarget(), &h.getSmokeTarget(), &h.getLightMap(), &h.getScratchTarget()}) {
            D3DSURFACE_DESC desc{};
            ASSERT_EQ(target->surface->GetDesc(&desc), S_OK);
            EXPECT_EQ(std::tuple(desc.Width, desc.Height),
                      std::tuple(UINT(c.expected), UINT(c.expected)));
        }
        D3DSURFACE_DESC depth{};
        ASSERT_EQ(h.getTargetDepth()->GetDesc(&depth), S_OK);
        EXPECT_EQ(depth.Width, UINT(c.expected));
        EXPECT_EQ(h.getSettings().bufferWidth, c.expected) << "the screen quads' size";
        h.shutdown();
        destroyHeadlessWindow(window);
    }
}

}  // namespace
}  // namespace kestravo::testing
