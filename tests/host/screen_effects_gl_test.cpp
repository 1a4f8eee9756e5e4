// The glow feedback and the random screen effect of the host, on the GL device, checked on
// the pixels of small targets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/system/rand.h"
#include "tests/host/fake_host_fixture.h"
#include "tests/host/screen_effect_seeds.h"
#include "tests/platform/gl_test_support.h"
#include "world/camera.h"

namespace kestravo::testing {
namespace {

constexpr int W = 600;  // the preview window, so the picture is W x H
constexpr int H = 400;

// A host on the headless GL device whose picture and offscreen buffers are both W x H, so
// that the glow's pixels line up with the picture's.
class ScreenEffectsOnGl : public HostFixture {
  protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (!isHeadless()) {
            useHeadlessDisplay(1280, 720);
        }
        writeIni("[main]\nBack=0\nSmoke=0\nReflect=0\nEffect=1\nBuffer=600x400\n");
        host = std::make_unique<ScreenMainHost>(Direct3DCreate9);
        window = createHeadlessWindow(W, H);
        ASSERT_EQ(host->create(window), S_OK);
        ASSERT_EQ(host->initScene(), S_OK);
        device = host->getDevice();
        // One frame fetches the picture's surface; the tests then set up its pixels.
        host->renderFrame();
        ASSERT_EQ(device->GetRenderTarget(0, &picture), S_OK);
    }
    void TearDown() override {
        safeRelease(picture);
        if (host != nullptr) {
            host->shutdown();
        }
        if (window != 0) {
            destroyHeadlessWindow(window);
        }
        HostFixture::TearDown();
    }

    void fill(IDirect3DSurface9* surface, D3DCOLOR colour, const RECT* rect = nullptr) {
        ASSERT_EQ(device->ColorFill(surface, rect, colour), S_OK);
    }
    std::vector<D3DCOLOR> read(IDirect3DSurface9* surface) {
        std::vector<D3DCOLOR> pixels(std::size_t(W) * H);
        EXPECT_EQ(device->ReadSurfacePixels(surface, pixels.data()), S_OK);
        return pixels;
    }
    static D3DCOLOR at(const std::vector<D3DCOLOR>& pixels, int x, int y) {
        return pixels[std::size_t(y) * W + x];
    }
    IDirect3DSurface9* glow() const { return host->getGlowTarget().surface; }

    HWND window = 0;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* picture = nullptr;
};

TEST_F(ScreenEffectsOnGl, AFaintGlowOverABlackPictureDecaysToNothing) {
    fill(glow(), D3DCOLOR_ARGB(255, 40, 40, 40));
    fill(picture, D3DCOLOR_ARGB(255, 0, 0, 0));
    host->drawGlow();
    for (D3DCOLOR c : read(glow())) {
        ASSERT_EQ(c & 0xFFFFFFu, 0u);  // 40 - 50 clamps at 0, and the max with black keeps it
    }
    for (D3DCOLOR c : read(picture)) {
        ASSERT_EQ(c & 0xFFFFFFu, 0u);
    }
}

TEST_F(ScreenEffectsOnGl, TheGlowKeepsTheBrighterOfItselfAndThePictureAndLaysItOverThePicture) {
    // The glow's 120 loses 50; where the picture is brighter it takes the picture's value.
    // Each of the eight blurred copies adds 32/255 of it, rounded into the 8-bit target.
    fill(glow(), D3DCOLOR_ARGB(255, 120, 120, 120));
    fill(picture, D3DCOLOR_ARGB(255, 200, 100, 0));
    host->drawGlow();
    auto blurred = [](int value) { return 8 * int(std::lround(value * 32 / 255.0)); };
    D3DCOLOR kept = at(read(glow()), W / 2, H / 2);
    EXPECT_NEAR(red(kept), blurred(200), 2);
    EXPECT_NEAR(green(kept), blurred(100), 2);
    EXPECT_NEAR(blue(kept), blurred(70), 2);
    // The picture keeps the brighter of itself and 240/255 of the glow (250/255 per colour).
    D3DCOLOR shown = at(read(picture), W / 2, H / 2);
    EXPECT_EQ(red(shown), 200);
    EXPECT_EQ(green(shown), 100);
    EXPECT_NEAR(blue(shown), blurred(70) * 250 / 255 * 240 / 255, 3);
}

TEST_F(ScreenEffectsOnGl, TheBlurSpreadsALineOverItsNeighboursOnly) {
    fill(glow(), D3DCOLOR_ARGB(255, 0, 0, 0));
    fill(picture, D3DCOLOR_ARGB(255, 0, 0, 0));
    const RECT line = {300, 0, 301, H};
    fill(picture, D3DCOLOR_ARGB(255, 255, 255, 255), &line);
    host->drawGlow();
    std::vector<D3DCOLOR> pixels = read(glow());
    const int y = H / 2;
    int centre = red(at(pixels, 300, y));
    int left = red(at(pixels, 299, y));
    int right = red(at(pixels, 301, y));
    EXPECT_GT(centre, left);
    EXPECT_GT(left, 0);
    EXPECT_NEAR(left, right, 12);  // the shifts go both ways
    EXPECT_EQ(red(at(pixels, 297, y)), 0);
    EXPECT_EQ(red(at(pixels, 303, y)), 0);
    // Nothing is lost or gained much: the eight copies sum to 256/255 of the line.
    int sum = 0;
    for (int x = 296; x <= 304; ++x) {
        sum += red(at(pixels, x, y));
    }
    EXPECT_NEAR(sum, 256, 12);
}

TEST_F(ScreenEffectsOnGl, TheBottomAndRightBandsOfTheGlowGoBlack) {
    fill(glow(), D3DCOLOR_ARGB(255, 0, 0, 0));
    fill(picture, D3DCOLOR_ARGB(255, 255, 255, 255));
    host->drawGlow();
    std::vector<D3DCOLOR> pixels = read(glow());
    // (The outermost rows and columns lose part of the shifted copies; look inside them.)
    for (int y : {2, H / 2, H - 3}) {
        EXPECT_GT(red(at(pixels, W - 3, y)), 200) << y;
        EXPECT_EQ(at(pixels, W - 2, y) & 0xFFFFFFu, 0u) << y;
        EXPECT_EQ(at(pixels, W - 1, y) & 0xFFFFFFu, 0u) << y;
    }
    for (int x : {2, W / 2, W - 3}) {
        EXPECT_GT(red(at(pixels, x, H - 3)), 200) << x;
        EXPECT_EQ(at(pixels, x, H - 2) & 0xFFFFFFu, 0u) << x;
        EXPECT_EQ(at(pixels, x, H - 1) & 0xFFFFFFu, 0u) << x;
    }
}

// Where the light of a channel sits along a row, in pixels.
double centroid(const std::vector<D3DCOLOR>& pixels, int y, int from, int to, int shift) {
    double weighted = 0.0;
    double total = 0.0;
    for (int x = from; x <= to; ++x) {
        int value = channel(pixels[std::size_t(y) * W + x], shift);
        weighted += double(x) * value;
        total += value;
    }
    return total > 0.0 ? weighted / total : -1.0;
}

TEST_F(ScreenEffectsOnGl, TheFringeDrawsRedLargerThanGreenAndGreenLargerThanBlue) {
    fill(glow(), D3DCOLOR_ARGB(255, 0, 0, 0));
    fill(picture, D3DCOLOR_ARGB(255, 0, 0, 0));
    for (int column : {100, 500}) {
        const RECT line = {column, 0, column + 1, H};
        fill(picture, D3DCOLOR_ARGB(255, 255, 255, 255), &line);
    }
    host->drawGlow();
    // The fringed glow is left in the scratch target.
    std::vector<D3DCOLOR> fringe = read(host->getScratchTarget().surface);
    const int y = H / 2;
    struct Side {
        int column;
        double sign;  // right of the centre the larger copies reach further right
    };
    for (Side side : {Side{100, -1.0}, Side{500, 1.0}}) {
        double b = centroid(fringe, y, side.column - 8, side.column + 8, 0);
        double g = centroid(fringe, y, side.column - 8, side.column + 8, 8);
        double r = centroid(fringe, y, side.column - 8, side.column + 8, 16);
        // About 0.4 pixel per thousandth of enlargement at a sixth of the width from the edge.
        EXPECT_NEAR(side.sign * (g - b), 0.4, 0.2) << side.column;
        EXPECT_NEAR(side.sign * (r - b), 0.8, 0.25) << side.column;
    }
}

struct DeviceState {
    std::vector<DWORD> values;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;

    explicit DeviceState(IDirect3DDevice9* device) {
        DWORD value = 0;
        for (std::uint32_t state = 0; state < D3DRS_COUNT; ++state) {
            device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
            values.push_back(value);
        }
        for (DWORD stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
            for (std::uint32_t type = 0; type < D3DSAMP_COUNT; ++type) {
                device->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &value);
                values.push_back(value);
            }
            for (std::uint32_t type = 0; type < D3DTSS_COUNT; ++type) {
                device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                             &value);
                values.push_back(value);
            }
        }
        device->GetRenderTarget(0, &target);
        device->GetDepthStencilSurface(&depth);
        safeRelease(target);  // only the addresses are compared
        safeRelease(depth);
    }
};

TEST_F(ScreenEffectsOnGl, ModeThreeLeavesTheDeviceAndThePictureAsTheyWere) {
    const RECT square = {100, 100, 200, 200};
    fill(picture, D3DCOLOR_ARGB(255, 10, 20, 30));
    fill(picture, D3DCOLOR_ARGB(255, 250, 128, 0), &square);
    Camera& camera = host->getCamera();
    camera.setFrame(0);
    camera.update();  // the first frame of a move: a cut
    ASSERT_TRUE(camera.isCutFrame());

    std::vector<D3DCOLOR> before = read(picture);
    DeviceState stateBefore(device);
    kestravo::srand(seedForMode(3));
    host->drawScreenEffect();
    EXPECT_EQ(host->getEffectMode(), 3);
    DeviceState stateAfter(device);
    EXPECT_EQ(stateAfter.values, stateBefore.values);
    EXPECT_EQ(stateAfter.target, stateBefore.target);
    EXPECT_EQ(stateAfter.depth, stateBefore.depth);
    EXPECT_EQ(read(picture), before);
}

}  // namespace
}  // namespace kestravo::testing
