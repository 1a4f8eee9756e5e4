// The show's frames on the CPU device and on the GL device, from the same clocks and settings:
// the same pictures, within the rounding of two different rasterisers (a mean difference of at
// most 1 per channel, and 99 % of pixels within 4).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cpu/cpu_device.h"
#include "platform/d3d9/renderer_choice.h"
#include "platform/system/clock.h"
#include "platform/system/rand.h"
#include "tests/host/fake_host_fixture.h"
#include "tests/host/screen_effect_seeds.h"
#include "world/camera.h"

namespace kestravo::testing {
namespace {

// One show setup, rendered alike on both renderers: ini text, starting clock value and window
// size.
struct PictureCase {
    const char* name;
    const char* ini;
    std::uint64_t clock;
    int width, height;
    // Must be non-empty and ascending, since render runs up to the last entry and reads a frame
    // only when its number is listed.
    std::vector<int> kept;  // frames compared, ascending
    bool screenEffects;     // then a cut frame with each of the seven screen effects
};

// Built once on first use and shared by every call.
const std::vector<PictureCase>& cases() {
    static const std::vector<PictureCase> table = {
        {"defaults", "[main]\n", 1000, 400, 240, {1, 45}, false},
        {"reflect and effect", "[main]\nReflect=1\nEffect=1\n", 7000, 400, 240, {30}, true},
        {"highest",
         "[main]\nBurstel=10\nParticle=10\nFlash=1\nBack=1\nSmoke=1\nReflect=1\nEffect=1\n",
         40000,
         320,
         200,
         {60},
         false},
        {"preview", "[main]\n", 3000, 200, 150, {40}, false},
        {"odd size", "[main]\nReflect=1\n", 12000, 333, 197, {35}, false},
    };
    return table;
}

using Picture = std::vector<D3DCOLOR>;

class CpuDevicePictures : public HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (!isHeadless()) {
            // A real display is swapped for a headless 1280x720 one so the windows below can be
            // created.
            useHeadlessDisplay(1280, 720);
        }
    }
    void TearDown() override {
        setRendererChoice(RendererChoice::Auto);
        useRealClock();
        HostFixture::TearDown();
    }

    // The kept frames of the case on one renderer, then one picture per screen effect.
    std::vector<Picture> render(const PictureCase& c, RendererChoice renderer) {
        // The renderer, ini and clock are set before the show is constructed.
        setRendererChoice(renderer);
        writeIni(c.ini);
        useVirtualClock(c.clock);
        ScreenMainHost show(Direct3DCreate9);
        HWND window = createHeadlessWindow(c.width, c.height);
        std::vector<Picture> pictures;
        EXPECT_EQ(show.create(window), S_OK);
        EXPECT_EQ(show.initScene(), S_OK);
        IDirect3DDevice9* device = show.getDevice();
        // Checks the choice took effect: only the Cpu choice yields a CpuDevice.
        EXPECT_EQ(dynamic_cast<CpuDevice*>(device) != nullptr, renderer == RendererChoice::Cpu);
        auto read = [&] {
            IDirect3DSurface9* target = nullptr;
            EXPECT_EQ(device->GetRenderTarget(0, &target), S_OK);
            // The buffer is sized before the read fills it; the size_t cast keeps width times
            // height out of int arithmetic.
            pictures.emplace_back(std::size_t(c.width) * c.height);
            EXPECT_EQ(device->ReadSurfacePixels(target, pictures.back().data()), S_OK);
            safeRelease(target);
        };
        // With no device no pictures come back, and the size checks in the test then fail.
        if (device != nullptr) {
            for (int frame = 1; frame <= c.kept.back(); ++frame) {
                show.renderFrame();
                if (std::find(c.kept.begin(), c.kept.end(), frame) != c.kept.end()) {
                    read();
                }
            }
            // Each screen effect starts from the camera at frame 0 and a seed fixed per mode, so
            // both renderers draw the same effect.
            for (int mode = 0; c.screenEffects && mode < 7; ++mode) {
                Camera& camera = show.getCamera();
                camera.setFrame(0);
                camera.update();
                kestravo::srand(seedForMode(mode));
                show.drawScreenEffect();
                read();
            }
        }
        show.shutdown();
        destroyHeadlessWindow(window);
        return pictures;
    }
};

TEST_F(CpuDevicePictures, MatchTheGlDevicesPictures) {
    for (const PictureCase& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Picture> gl = render(c, RendererChoice::Gl);
        std::vector<Picture> cpu = render(c, RendererChoice::Cpu);
        ASSERT_EQ(gl.size(), cpu.size());
        // Kept frames plus seven screen-effect pictures when the case has them.
        ASSERT_EQ(gl.size(), c.kept.size() + (c.screenEffects ? 7 : 0));
        for (std::size_t p = 0; p < gl.size(); ++p) {
            const std::size_t pixels = gl[p].size();
            double sum[3] = {0, 0, 0};
            std::size_t close = 0, lit = 0;
            for (std::size_t i = 0; i < pixels; ++i) {
                int most = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    // A D3DCOLOR keeps blue in the low byte, then green, then red; alpha is not
                    // compared.
                    const int a = int(gl[p][i] >> (8 * ch) & 0xff);
                    const int b = int(cpu[p][i] >> (8 * ch) & 0xff);
                    sum[ch] += std::abs(a - b);
                    most = std::max(most, std::abs(a - b));
                }
                // A pixel is close when its largest channel difference is at most 4: differences
                // 3, 5, 0 make it not close.
                close += most <= 4 ? 1 : 0;
                // Lit means any non-zero colour channel in the GL picture.
                lit += (gl[p][i] & 0xffffffu) != 0 ? 1 : 0;
            }
            for (int ch = 0; ch < 3; ++ch) {
                // The mean absolute difference per channel may be at most 1.
                EXPECT_LE(sum[ch] / double(pixels), 1.0) << "picture " << p << " channel " << ch;
            }
            EXPECT_GE(double(close), 0.99 * double(pixels)) << "picture " << p;
            // A black picture would prove nothing.
            EXPECT_GT(lit, pixels / 5) << "picture " << p;
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
