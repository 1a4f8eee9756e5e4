// The show's frames on the GL device with its fast paths (fused screen quads, merged draws)
// and without them, from the same clock and settings: the same pictures, within 1 per channel
// where the order of blending changes the rounding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/gl_draw_merging.h"
#include "platform/system/clock.h"
#include "tests/host/fake_host_fixture.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

constexpr int W = 600;  // a preview window: the picture is W x H
constexpr int H = 400;
// render walks KEPT_FRAMES with one index, so the list must be ascending and end at or before
// LAST_FRAME, or later frames are never kept.
constexpr int LAST_FRAME = 40;
const std::vector<int> KEPT_FRAMES = {1, 2, 20, 40};

struct PictureCase {
    const char* name;
    const char* ini;
};

// Each case gives a full settings file that both runs of a comparison use.
const PictureCase CASES[] = {
    {"defaults", "[main]\n"},
    {"reflect and effect", "[main]\nReflect=1\nEffect=1\n"},
    {"everything on", "[main]\nBurstel=10\nParticle=10\nReflect=1\nEffect=1\nBuffer=300x 200\n"},
    {"smoke only", "[main]\nBack=0\nFlash=0\nBuffer=128x 128\n"},
};

class FastPathsPictures : public HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        // A headless display is set up only when one is not already in use.
        if (!isHeadless()) {
            useHeadlessDisplay(1280, 720);
        }
    }
    void TearDown() override {
        // The real clock is restored before the base class tears down the settings and the host.
        useRealClock();
        HostFixture::TearDown();
    }

    // The kept frames of a show started at clock 1000.
    std::vector<std::vector<D3DCOLOR>> render(const char* ini, bool fast, std::uint64_t* glDraws) {
        writeIni(ini);
        // Both runs start the virtual clock at 1000, so the fast and plain shows see the same
        // times and should draw the same frames.
        useVirtualClock(1000);
        ScreenMainHost show(Direct3DCreate9);
        HWND window = createHeadlessWindow(W, H);
        std::vector<std::vector<D3DCOLOR>> frames;
        EXPECT_EQ(show.create(window), S_OK);
        EXPECT_EQ(show.initScene(), S_OK);
        IDirect3DDevice9* device = show.getDevice();
        if (device != nullptr) {
            EXPECT_TRUE(setQuadFusion(device, fast));
            EXPECT_TRUE(setDrawMerging(device, fast));
            std::size_t next = 0;
            for (int frame = 1; frame <= LAST_FRAME; ++frame) {
                show.renderFrame();
                // next advances only on a kept frame, so with {1, 2, 20, 40} exactly four pictures
                // are read in 40 frames.
                if (next < KEPT_FRAMES.size() && frame == KEPT_FRAMES[next]) {
                    IDirect3DSurface9* picture = nullptr;
                    EXPECT_EQ(device->GetRenderTarget(0, &picture), S_OK);
                    // The buffer holds W*H pixels, which assumes the render target has the preview
                    // window's size.
                    frames.emplace_back(std::size_t(W) * H);
                    EXPECT_EQ(device->ReadSurfacePixels(picture, frames.back().data()), S_OK);
                    safeRelease(picture);
                    ++next;
                }
            }
            *glDraws = glDrawCallCount(device);
        }
        show.shutdown();
        destroyHeadlessWindow(window);
        return frames;
    }
};

TEST_F(FastPathsPictures, DrawTheSamePicturesAsThePlainPaths) {
    for (const PictureCase& c : CASES) {
        SCOPED_TRACE(c.name);
        std::uint64_t plainDraws = 0, fastDraws = 0;
        std::vector<std::vector<D3DCOLOR>> plain = render(c.ini, false, &plainDraws);
        std::vector<std::vector<D3DCOLOR>> fast = render(c.ini, true, &fastDraws);
        // The fast paths must issue fewer GL draws than the plain ones for every case.
        EXPECT_LT(fastDraws, plainDraws);
        ASSERT_EQ(plain.size(), KEPT_FRAMES.size());
        ASSERT_EQ(fast.size(), KEPT_FRAMES.size());
        for (std::size_t f = 0; f < plain.size(); ++f) {
            int worst = 0, differing = 0, lit = 0, firstAt = -1;
            for (std::size_t i = 0; i < plain[f].size(); ++i) {
                int most = 0;
                // The worst difference over the four byte positions of the colour is taken as this
                // pixel's difference.
                for (int shift : {0, 8, 16, 24}) {
                    most = std::max(
                        most, std::abs(channel(plain[f][i], shift) - channel(fast[f][i], shift)));
                }
                // Pixels count as lit when their low 24 bits are non-zero, so alpha alone does not
                // count.
                lit += (plain[f][i] & 0xffffffu) != 0 ? 1 : 0;
                if (most > 0 && firstAt < 0) {
                    firstAt = int(i);
                }
                differing += most > 0 ? 1 : 0;
                worst = std::max(worst, most);
            }
            // firstAt is a row-major index, so 1205 with W = 600 reports (5, 2).
            EXPECT_LE(worst, 1) << "frame " << KEPT_FRAMES[f] << ": " << differing
                                << " pixels differ, first at (" << firstAt % W << ", "
                                << firstAt / W << ")";
            // A black picture would prove nothing.
            EXPECT_GT(lit, W * H / 5) << "frame " << KEPT_FRAMES[f];
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
