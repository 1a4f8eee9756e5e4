#include <gtest/gtest.h>

#include <algorithm>

#include "platform/display.h"
#include "platform/rand.h"
#include "tests/host/fake_host_fixture.h"

namespace kestravo::testing {
namespace {

class FramePasses : public HostFixture {
  protected:
    void TearDown() override {
        if (saver != 0) {
            destroyHeadlessWindow(saver);
        }
        HostFixture::TearDown();
    }
    // A host with the device and targets made, ready to render.
    ScreenMainHost& readyHost(const std::string& ini) {
        writeIni(ini);
        ScreenMainHost& h = makeHost();
        saver = createHeadlessWindow(640, 480);
        EXPECT_EQ(h.create(saver), S_OK);
        EXPECT_EQ(h.initScene(), S_OK);
        // Name the targets by their role in the log.
        for (auto& texture : fake->device->textures) {
            std::string role =
                texture.get() == static_cast<FakeTexture*>(h.getGlowTarget().texture)    ? "glow"
                : texture.get() == static_cast<FakeTexture*>(h.getSmokeTarget().texture) ? "smoke"
                : texture.get() == static_cast<FakeTexture*>(h.getScratchTarget().texture)
                    ? "scratch"
                    : "light";
            texture->name = texture->surface.name = role;
        }
        h.tracePasses(&passes);
        fake->log.calls.clear();
        return h;
    }
    bool logged(const std::string& call) const {
        const auto& calls = fake->log.calls;
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    HWND saver = 0;
    std::vector<std::string> passes;
};

struct PassCase {
    const char* name;
    const char* ini;
    std::vector<std::string> passes;
};

class PassOrder : public FramePasses, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassOrder, FollowsTheSettings) {
    ScreenMainHost& h = readyHost(GetParam().ini);
    h.setCutOverride(0);
    h.renderFrame();
    EXPECT_EQ(passes, GetParam().passes);
}

const PassCase kPassCases[] = {
    {"DialogDefaults",
     "[main]\nFlash=1\nBack=1\nSmoke=1\nReflect=0\nEffect=0\n",
     {"prepareTargets", "drawSky", "drawLightMap", "drawGround", "drawTowerDepth", "drawFireworks",
      "drawSmokeLayer"}},
    {"Everything",
     "[main]\nBack=1\nSmoke=1\nReflect=1\nEffect=1\n",
     {"prepareTargets", "drawSky", "drawLightMap", "drawMirrorPass", "drawGround", "drawTowerDepth",
      "drawFireworks", "drawGlow", "drawSmokeLayer", "drawScreenEffect"}},
    {"Nothing",
     "[main]\nBack=0\nSmoke=0\nReflect=0\nEffect=0\n",
     {"prepareTargets", "drawSky", "drawLightMap", "drawFireworks"}},
    {"EffectWithoutSmoke",
     "[main]\nBack=0\nSmoke=0\nEffect=1\n",
     {"prepareTargets", "drawSky", "drawLightMap", "drawFireworks", "drawGlow",
      "drawScreenEffect"}},
};

INSTANTIATE_TEST_SUITE_P(FramePasses, PassOrder, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramePasses, ACutClearsTheTargetsAndRunsTheSmokeLayerFirst) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=1\n");
    h.setCutOverride(1);
    h.renderFrame();
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[1], "drawSmokeLayer");
    EXPECT_TRUE(logged("ColorFill glow FF000000"));
    EXPECT_TRUE(logged("ColorFill smoke FF000000"));
}

TEST_F(FramePasses, WithoutSmokeThereIsNoSmokeTarget) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=0\n");
    EXPECT_EQ(h.getSmokeTarget().texture, nullptr);
    EXPECT_EQ(fake->device->textures.size(), 3u);
    h.setCutOverride(1);
    h.renderFrame();
    EXPECT_EQ(fake->log.count("ColorFill glow"), 1);
    EXPECT_EQ(fake->log.count("ColorFill smoke"), 0);
}

TEST_F(FramePasses, TheLightMapIsFilledEvenWithoutTheBackground) {
    ScreenMainHost& h = readyHost("[main]\nBack=0\n");
    h.setCutOverride(0);
    h.renderFrame();
    EXPECT_TRUE(logged("ColorFill light FF050505"));
    EXPECT_FALSE(logged("SetRenderTarget light"));
}

TEST_F(FramePasses, AFailedPresentResetsOnceAndTheNextFrameRenders) {
    ScreenMainHost& h = readyHost("");
    h.setCutOverride(0);
    fake->log.failOnce["Present"] = 1;
    h.renderFrame();
    EXPECT_EQ(fake->log.count("Reset"), 1);
    h.renderFrame();
    EXPECT_EQ(fake->log.count("Present"), 2);
    EXPECT_EQ(fake->log.count("Reset"), 1);
}

TEST_F(FramePasses, AFailedFetchOrClearSkipsTheFrameAndAFailedBeginSceneOnlyThePasses) {
    ScreenMainHost& h = readyHost("");
    h.setCutOverride(0);
    fake->log.failOnce["GetRenderTarget"] = 1;
    h.renderFrame();
    fake->log.failOnce["Clear"] = 1;
    h.renderFrame();
    EXPECT_EQ(fake->log.count("Present"), 0);
    fake->log.failOnce["BeginScene"] = 1;
    h.renderFrame();
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(fake->log.count("Present"), 1);
}

TEST_F(FramePasses, TheOtherHeadsGetACopyOfThePicture) {
    fake->caps.NumberOfAdaptersInGroup = 2;
    fake->modes.push_back({800, 600, 60, D3DFMT_X8R8G8B8});
    saverWindows().setWindowSystem(
        {[](HWND, int width, int height) { return createHeadlessWindow(width, height); },
         [](HWND window) { destroyHeadlessWindow(window); }});
    ScreenMainHost& h = readyHost("[main]\nMultiHead=1\nDisplay=640 x 480\n");
    h.setCutOverride(0);
    h.renderFrame();
    EXPECT_TRUE(logged("StretchRect backBuffer head1"));
}

TEST_F(FramePasses, ASingleHeadCopiesNothing) {
    ScreenMainHost& h = readyHost("");
    h.setCutOverride(0);
    h.renderFrame();
    EXPECT_EQ(fake->log.count("GetSwapChain"), 0);
}

TEST_F(FramePasses, ShutdownReleasesEverythingAndWritesOk) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=1\n");
    h.renderFrame();
    h.shutdown();
    EXPECT_EQ(h.getDevice(), nullptr);
    EXPECT_EQ(h.getGlowTarget().texture, nullptr);
    EXPECT_EQ(h.getMainDepth(), nullptr);
    EXPECT_TRUE(h.getPresentParams().empty());
    for (const auto& texture : fake->device->textures) {
        EXPECT_EQ(texture->refs, 0) << texture->name;
        EXPECT_EQ(texture->surface.refs, 1) << texture->name;  // the texture's own
    }
    EXPECT_EQ(fake->device->backBuffer->refs, 1);  // only the device's own reference
    EXPECT_NE(readIni().find("File=OK"), std::string::npos);
}

// Seeds whose first two draws give the wanted mode at a cut.
unsigned seedForMode(int mode) {
    for (unsigned seed = 1;; ++seed) {
        srand(seed);
        rand();
        if (rand() % 7 == mode) {
            return seed;
        }
    }
}

TEST_F(FramePasses, ModeThreeTouchesNoDeviceState) {
    ScreenMainHost& h = readyHost("[main]\nEffect=1\n");
    h.setCutOverride(1);
    srand(seedForMode(3));
    h.drawScreenEffect();
    EXPECT_EQ(h.getEffectMode(), 3);
    EXPECT_TRUE(fake->log.calls.empty());
}

TEST_F(FramePasses, ModeTwoBlendsThePictureWithItself) {
    ScreenMainHost& h = readyHost("[main]\nEffect=1\n");
    h.setCutOverride(0);
    h.renderFrame();
    fake->log.calls.clear();
    h.setCutOverride(1);
    srand(seedForMode(2));
    h.drawScreenEffect();
    EXPECT_EQ(h.getEffectMode(), 2);
    EXPECT_TRUE(logged("StretchRect backBuffer scratch"));
    EXPECT_TRUE(logged("DrawPrimitiveUP 2 28 0 0 1280 1024"));
    EXPECT_EQ(fake->log.calls.back(), "SetRenderState " + std::to_string(D3DRS_BLENDOP) + " " +
                                          std::to_string(D3DBLENDOP_ADD));
    // The mode stays until the next cut.
    h.setCutOverride(0);
    h.drawScreenEffect();
    EXPECT_EQ(h.getEffectMode(), 2);
}

}  // namespace
}  // namespace kestravo::testing
