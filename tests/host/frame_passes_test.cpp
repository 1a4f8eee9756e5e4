/*
 * Checks that the host's frame runs its passes in the order and on the targets the settings
 * choose, clears and rebinds targets correctly, skips frames or passes on device failures, copies
 * the picture to other heads and releases everything at shutdown. FramePasses builds the host on a
 * RecordingDevice, maps each target's object id to a role name, and attaches two PassLogEffects.
 * The host writes pass names into the same `passes` vector the effects append to, so one vector
 * shows passes interleaved with techniques. deviceLog rewrites recorded calls with role names, and
 * forget drops everything before the frame under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "particles/shell.h"
#include "platform/d3d9/display.h"
#include "platform/system/rand.h"
#include "tests/host/fake_host_fixture.h"
#include "tests/scene/recording_effect.h"

namespace kestravo::testing {
namespace {

// An effect that writes one line per technique run into the log the host writes its pass
// names into: who ran it, the technique, the render target it drew on, whether it was the
// mirrored view and whether anything was drawn in it ("drew").
class PassLogEffect : public scene_test::RecordingEffect {
  public:
    PassLogEffect(std::string who, std::set<std::string> techniques,
                  std::set<std::string> parameters, std::string drawMark)
        : RecordingEffect(std::move(techniques), std::move(parameters)),
          who(std::move(who)),
          drawMark(std::move(drawMark)) {}

    // Handles are read as pointers to std::string, as SetMatrix and SetFloatArray also do, so this
    // effect works only with handles of that kind.
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        technique_ = *static_cast<const std::string*>(technique);
        return RecordingEffect::SetTechnique(technique);
    }
    // Records the target bound when a technique starts and resets the view and draw flags, so each
    // logged line describes one run only.
    HRESULT Begin(UINT* passCount, DWORD flags) override {
        IDirect3DSurface9* target = nullptr;
        device->GetRenderTarget(0, &target);
        target_ = targetName(target);
        safeRelease(target);
        view_.clear();
        drew_ = false;
        return RecordingEffect::Begin(passCount, flags);
    }
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        // Compares byte for byte with view*projection, which gives no suffix, and with
        // reflection*view*projection, which gives " mirrored". Any other matrix, including one
        // that differs only by rounding, logs " otherview".
        if (*static_cast<const std::string*>(parameter) == "view_proj_matrix") {
            D3DXMATRIX view = camera->getView();
            D3DXMATRIX projection = camera->getProjection();
            D3DXMATRIX reflection = camera->getReflection();
            D3DXMATRIX plain, mirrored;
            D3DXMatrixMultiply(&plain, &view, &projection);
            D3DXMatrixMultiply(&mirrored, &reflection, &plain);
            view_ = std::memcmp(matrix, &plain, sizeof(D3DXMATRIX)) == 0      ? ""
                    : std::memcmp(matrix, &mirrored, sizeof(D3DXMATRIX)) == 0 ? " mirrored"
                                                                              : " otherview";
        }
        return RecordingEffect::SetMatrix(parameter, matrix);
    }
    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        // Once set, drew_ stays true for the rest of this technique run.
        drew_ = drew_ || *static_cast<const std::string*>(parameter) == drawMark;
        return RecordingEffect::SetFloatArray(parameter, values, count);
    }
    HRESULT CommitChanges() override {
        // With an empty draw mark, any commit inside the run counts as a draw.
        drew_ = drew_ || drawMark.empty();
        return RecordingEffect::CommitChanges();
    }
    HRESULT End() override {
        // Produces lines such as "painter burstel mirrored @scratch drew".
        log->push_back(who + " " + technique_ + view_ + " @" + target_ + (drew_ ? " drew" : ""));
        return RecordingEffect::End();
    }

    std::string who;
    std::string drawMark;  // the parameter a draw sets; empty: any commit is a draw
    IDirect3DDevice9* device = nullptr;
    std::vector<std::string>* log = nullptr;
    std::function<std::string(IDirect3DSurface9*)> targetName;
    const Camera* camera = nullptr;  // whose view the sprites should be seen in

  private:
    std::string technique_;
    std::string target_;
    std::string view_;
    bool drew_ = false;
};

class FramePasses : public HostFixture {
  protected:
    void TearDown() override {
        // Shuts down only a host that still has a device, because some tests shut down themselves.
        if (host != nullptr && host->getDevice() != nullptr) {
            host->shutdown();
        }
        if (saver != 0) {
            destroyHeadlessWindow(saver);
        }
        HostFixture::TearDown();
    }

    // A host with the device and targets made, drawing through effects that log into passes.
    ScreenMainHost& readyHost(const std::string& ini, int heads = 1) {
        writeIni(ini);
        // Must be set before makeHost, so that CreateDevice hands out a RecordingDevice and
        // fake->recorded points at it.
        fake->recordingDevice = true;
        ScreenMainHost& h = makeHost();
        saver = createHeadlessWindow(640, 480);
        EXPECT_EQ(h.create(saver), S_OK);
        EXPECT_EQ(h.initScene(), S_OK);
        device = fake->recorded;

        roles.clear();
        // Null objects are skipped, for example the smoke target when Smoke=0, so their ids stay
        // unnamed and later show as "other". A target's surface and texture both map to the same
        // role.
        auto name = [&](IUnknownLike* object, const char* role) {
            if (object != nullptr) {
                roles[RecordingDevice::objectId(object)] = role;
            }
        };
        name(h.getGlowTarget().surface, "glow");
        name(h.getGlowTarget().texture, "glow");
        name(h.getSmokeTarget().surface, "smoke");
        name(h.getSmokeTarget().texture, "smoke");
        name(h.getLightMap().surface, "light");
        name(h.getLightMap().texture, "light");
        name(h.getScratchTarget().surface, "scratch");
        name(h.getScratchTarget().texture, "scratch");
        name(h.getTargetDepth(), "targetDepth");
        name(h.getMainDepth(), "mainDepth");
        IDirect3DSurface9* back = nullptr;
        device->GetRenderTarget(0, &back);
        name(back, "backBuffer");
        safeRelease(back);
        // Every extra head's back buffer is named "head1". The swap chain is used without a null
        // check, so heads must not exceed the device's chains.
        for (UINT head = 1; head < static_cast<UINT>(heads); ++head) {
            IDirect3DSwapChain9* chain = nullptr;
            IDirect3DSurface9* buffer = nullptr;
            device->GetSwapChain(head, &chain);
            chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &buffer);
            name(buffer, "head1");
            safeRelease(buffer);
            safeRelease(chain);
        }

        for (PassLogEffect* effect : {&fireworkEffect, &groundEffect}) {
            effect->device = device;
            effect->camera = &h.getCamera();
            effect->log = &passes;
            // The lambda captures this, so effects name targets through the fixture's current
            // roles map.
            effect->targetName = [this](IDirect3DSurface9* surface) { return role(surface); };
        }
        h.getPainter().attachEffect(&fireworkEffect);
        h.getBackground().attachEffect(&groundEffect);
        // Pass tracing starts now, and forget drops the setup calls so only frames rendered
        // afterwards are checked.
        h.tracePasses(&passes);
        forget();
        return h;
    }

    std::string role(IUnknownLike* object) const {
        auto found = roles.find(RecordingDevice::objectId(object));
        return found != roles.end() ? found->second : "other";
    }
    // Recorded arguments are stored as doubles, so an object argument is turned back into a UINT
    // id here.
    std::string role(double id) const {
        auto found = roles.find(static_cast<UINT>(id));
        return found != roles.end() ? found->second : "other";
    }

    // The device calls that matter here, written with the targets' roles.
    std::vector<std::string> deviceLog() const {
        std::vector<std::string> lines;
        for (const RecordedCall& call : device->calls()) {
            const auto& a = call.args;
            char text[128];
            // For ColorFill, a[0] is the surface and the last argument is the colour. For
            // SetRenderTarget, a[0] is the target index and a[1] the surface.
            if (call.name == "ColorFill") {
                std::snprintf(text, sizeof(text), "ColorFill %s %08X", role(a[0]).c_str(),
                              static_cast<unsigned>(a.back()));
            } else if (call.name == "SetRenderTarget") {
                std::snprintf(text, sizeof(text), "SetRenderTarget %s", role(a[1]).c_str());
            } else if (call.name == "SetDepthStencilSurface") {
                std::snprintf(text, sizeof(text), "SetDepthStencilSurface %s", role(a[0]).c_str());
            } else if (call.name == "StretchRect") {
                std::snprintf(text, sizeof(text), "StretchRect %s %s", role(a[0]).c_str(),
                              role(a[1]).c_str());
            } else if (call.name == "DrawIndexedPrimitiveUP") {
                // Every indexed user-pointer draw is reduced to "DrawMesh", so tests count mesh
                // draws without their arguments.
                std::snprintf(text, sizeof(text), "DrawMesh");
            } else {
                std::snprintf(text, sizeof(text), "%s", call.name.c_str());
            }
            lines.emplace_back(text);
        }
        return lines;
    }
    bool logged(const std::string& line) const {
        // logged and count rebuild the whole device log on every call.
        auto lines = deviceLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int count(const std::string& line) const {
        auto lines = deviceLog();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The pass names alone (effect lines have spaces).
    std::vector<std::string> passNames() const {
        // "drawSky" is kept, while "painter burstel @backBuffer drew" is dropped.
        std::vector<std::string> names;
        std::copy_if(passes.begin(), passes.end(), std::back_inserter(names),
                     [](const std::string& line) { return line.find(' ') == std::string::npos; });
        return names;
    }
    void forget() {
        device->clearCalls();
        passes.clear();
    }
    // The next frame is not the first of a camera move (cut) or is.
    void nextFrameCuts(ScreenMainHost& h, bool cut) { h.getCamera().setFrame(cut ? 0 : 100); }

    // Runs the show until a shell has burst, so that every firework pass has stars to draw.
    void runUntilABurst(ScreenMainHost& h) {
        // A fixed seed makes every run reach the same first burst. Calls are forgotten after each
        // frame, so on return the logs are empty. The loop stops at the first rendered frame in
        // which any shell has stopped rising.
        kestravo::srand(7);
        for (int frame = 0; frame < 2000; ++frame) {
            h.renderFrame();
            forget();
            for (const Shell* shell : h.getManager().getFireworks()) {
                if (!shell->isRising()) {
                    return;
                }
            }
        }
        // FAIL() returns only from this helper, so the calling test goes on running after a
        // failure.
        FAIL() << "no shell burst";
    }
    HWND saver = 0;
    RecordingDevice* device = nullptr;
    std::map<UINT, std::string> roles;
    std::vector<std::string> passes;
    // "pos0" is the draw mark, so a painter technique counts as drawn only if pos0 was set during
    // it.
    PassLogEffect fireworkEffect{
        "painter",
        {"burstel", "TSmoke", "TLight", "TBelt"},
        {"view_proj_matrix", "world_matrix", "pos0", "aspect", "coronaExp", "lightColor",
         "Corona_Tex", "smokTex1", "smokTex2", "Lighthaigh", "Lightdirect"},
        "pos0"};
    // The empty draw mark makes any commit in a ground technique count as drawn.
    PassLogEffect groundEffect{
        "ground",
        {"TMap", "Tcircle"},
        {"mWVP", "vEye", "mapTex1", "mapTex2", "flow", "vFog", "fogC", "lightdirect"},
        ""};
};

struct PassCase {
    const char* name;
    const char* ini;
    std::vector<std::string> passes;  // pass names and the techniques run in each
};

class PassOrder : public FramePasses, public ::testing::WithParamInterface<PassCase> {};

// One frame in the middle of a camera move, with burst stars in the sky: the passes, each
// with the painter's and the background's techniques, their targets and whether the
// manager drew into them.
TEST_P(PassOrder, FollowsTheSettings) {
    ScreenMainHost& h = readyHost(GetParam().ini);
    runUntilABurst(h);
    nextFrameCuts(h, false);
    h.renderFrame();
    EXPECT_EQ(passes, GetParam().passes);
}

// Fragments in the order a frame runs them. The TBelt runs never set pos0, so they carry no
// "drew".
const std::vector<std::string> kSky = {"drawSky", "painter burstel @backBuffer drew"};
const std::vector<std::string> kLitDisc = {"drawLightMap", "painter TLight @light drew",
                                           "ground Tcircle @backBuffer drew"};
const std::vector<std::string> kMirror = {
    "drawMirrorPass", "painter burstel mirrored @scratch drew", "painter TBelt mirrored @scratch"};
const std::vector<std::string> kGround = {"drawGround", "ground TMap @backBuffer drew",
                                          "drawTowerDepth"};
const std::vector<std::string> kFireworks = {"drawFireworks", "painter burstel @backBuffer drew",
                                             "painter TBelt @backBuffer"};
const std::vector<std::string> kSmoke = {"drawSmokeLayer", "painter burstel @scratch drew",
                                         "painter TSmoke @smoke drew"};

// Concatenates the fragments in the order given.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// With Back=0 the light-map pass still appears, but with no technique lines. "Everything" adds the
// mirror, glow and screen-effect passes around the shared fragments.
const PassCase kPassCases[] = {
    {"DialogDefaults", "[main]\nFlash=1\nBack=1\nSmoke=1\nReflect=0\nEffect=0\n",
     join({{"prepareTargets"}, kSky, kLitDisc, kGround, kFireworks, kSmoke})},
    {"Everything", "[main]\nBack=1\nSmoke=1\nReflect=1\nEffect=1\n",
     join({{"prepareTargets"},
           kSky,
           kLitDisc,
           kMirror,
           kGround,
           kFireworks,
           {"drawGlow"},
           kSmoke,
           {"drawScreenEffect"}})},
    {"Nothing", "[main]\nBack=0\nSmoke=0\nReflect=0\nEffect=0\n",
     join({{"prepareTargets"}, kSky, {"drawLightMap"}, kFireworks})},
    {"BackOffReflectOn", "[main]\nBack=0\nSmoke=1\nReflect=1\n",
     join({{"prepareTargets"}, kSky, {"drawLightMap"}, kMirror, kFireworks, kSmoke})},
    {"EffectWithoutSmoke", "[main]\nBack=0\nSmoke=0\nEffect=1\n",
     join({{"prepareTargets"},
           kSky,
           {"drawLightMap"},
           kFireworks,
           {"drawGlow"},
           {"drawScreenEffect"}})},
};

// Each instance is named after its case, for example
// FramePasses/PassOrder.FollowsTheSettings/Nothing.
INSTANTIATE_TEST_SUITE_P(FramePasses, PassOrder, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramePasses, TheTowerDepthGoesIntoTheOffscreenDepthOnlyWithTheBackground) {
    // Builds two hosts in one test. Each iteration shuts down its host and destroys its window,
    // then sets saver to 0 so TearDown does not destroy the window again.
    for (bool back : {true, false}) {
        ScreenMainHost& h = readyHost(back ? "[main]\nBack=1\n" : "[main]\nBack=0\n");
        nextFrameCuts(h, false);
        h.renderFrame();
        // Mesh draws while the scratch target is bound belong to the tower depth pass.
        bool onScratch = false;
        int depthDraws = 0;
        for (const std::string& line : deviceLog()) {
            // onScratch follows the most recent render-target bind, and only mesh draws made while
            // scratch is bound are counted.
            if (line.rfind("SetRenderTarget ", 0) == 0) {
                onScratch = line == "SetRenderTarget scratch";
            }
            depthDraws += onScratch && line == "DrawMesh" ? 1 : 0;
        }
        EXPECT_EQ(depthDraws > 0, back) << back;
        h.shutdown();
        destroyHeadlessWindow(saver);
        saver = 0;
    }
}

TEST_F(FramePasses, ACutClearsTheTargetsAndRunsTheSmokeLayerFirst) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=1\n");
    nextFrameCuts(h, true);
    h.renderFrame();
    std::vector<std::string> names = passNames();
    // At a cut the smoke layer must run right after the first pass, and the glow and smoke targets
    // are filled with opaque black.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "drawSmokeLayer");
    EXPECT_TRUE(logged("ColorFill glow FF000000"));
    EXPECT_TRUE(logged("ColorFill smoke FF000000"));
}

TEST_F(FramePasses, TheFirstFrameIsACut) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=1\n");
    h.renderFrame();
    // No frame was set before this render, yet the camera reports a cut and the smoke layer moves
    // to second place.
    EXPECT_TRUE(h.getCamera().isCutFrame());
    EXPECT_EQ(passNames()[1], "drawSmokeLayer");
}

TEST_F(FramePasses, WithoutSmokeThereIsNoSmokeTarget) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=0\n");
    EXPECT_EQ(h.getSmokeTarget().texture, nullptr);
    nextFrameCuts(h, true);
    h.renderFrame();
    // With the smoke target missing, only the glow target is cleared at the cut.
    EXPECT_EQ(count("ColorFill glow FF000000"), 1);
    EXPECT_EQ(count("ColorFill smoke FF000000"), 0);
}

TEST_F(FramePasses, TheLightMapIsFilledEvenWithoutTheBackground) {
    ScreenMainHost& h = readyHost("[main]\nBack=0\n");
    nextFrameCuts(h, false);
    h.renderFrame();
    // The light map is filled with FF050505 but never bound as a render target when the background
    // is off.
    EXPECT_TRUE(logged("ColorFill light FF050505"));
    EXPECT_FALSE(logged("SetRenderTarget light"));
}

TEST_F(FramePasses, EveryPassLeavesTheBackBufferAndItsDepthBound) {
    ScreenMainHost& h = readyHost("[main]\nBack=1\nSmoke=1\nReflect=1\nEffect=1\n");
    nextFrameCuts(h, true);
    h.renderFrame();
    std::string target, depth;
    // Walks the log, keeping the current target and depth. 16 and 23 are the lengths of
    // "SetRenderTarget " and "SetDepthStencilSurface ". Pairs are checked at each depth bind and
    // at Present.
    for (const std::string& line : deviceLog()) {
        if (line.rfind("SetRenderTarget ", 0) == 0) {
            target = line.substr(16);
        } else if (line.rfind("SetDepthStencilSurface ", 0) == 0) {
            depth = line.substr(23);
            // Offscreen targets go with the offscreen depth, the picture with its own.
            EXPECT_EQ(depth, target == "backBuffer" ? "mainDepth" : "targetDepth") << target;
        } else if (line == "Present") {
            EXPECT_EQ(target, "backBuffer");
            EXPECT_EQ(depth, "mainDepth");
        }
    }
}

TEST_F(FramePasses, AFailedPresentResetsOnceAndTheNextFrameRenders) {
    ScreenMainHost& h = readyHost("");
    nextFrameCuts(h, false);
    // One injected failure. The count of 2 Present lines includes the failed one, and the single
    // Reset shows the second frame needed no further reset.
    device->failNext("Present");
    h.renderFrame();
    EXPECT_EQ(count("Reset"), 1);
    h.renderFrame();
    EXPECT_EQ(count("Present"), 2);
    EXPECT_EQ(count("Reset"), 1);
}

TEST_F(FramePasses, AFailedFetchOrClearSkipsTheFrameAndAFailedBeginSceneOnlyThePasses) {
    ScreenMainHost& h = readyHost("");
    nextFrameCuts(h, false);
    // Nothing clears passes between these three frames, so an empty list proves that none of them
    // ran a pass. Present happens only on the BeginScene frame.
    device->failNext("GetRenderTarget");
    h.renderFrame();
    device->failNext("Clear");
    h.renderFrame();
    EXPECT_EQ(count("Present"), 0);
    device->failNext("BeginScene");
    h.renderFrame();
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(count("Present"), 1);
}

// A head of the picture's shape gets it whole; one of another shape gets it between black
// bars instead of stretched.
struct HeadShape {
    const char* name;
    UINT width, height;
    bool bars;
};

class HeadCopies : public FramePasses, public ::testing::WithParamInterface<HeadShape> {};

TEST_P(HeadCopies, TheOtherHeadsGetACopyOfThePictureAtItsOwnAspect) {
    // The group size and the second adapter's mode must be set before readyHost, because device
    // creation reads them.
    fake->caps.NumberOfAdaptersInGroup = 2;
    fake->modes.push_back({GetParam().width, GetParam().height, 60, D3DFMT_X8R8G8B8});
    // Lets the host open and close a headless window for the extra head.
    saverWindows().setWindowSystem(
        {[](HWND, int width, int height) { return createHeadlessWindow(width, height); },
         [](HWND window) { destroyHeadlessWindow(window); }});
    ScreenMainHost& h = readyHost("[main]\nMultiHead=1\nDisplay=640 x 480\n", 2);
    nextFrameCuts(h, false);
    h.renderFrame();
    EXPECT_TRUE(logged("StretchRect backBuffer head1"));
    // 800x600 has the 4:3 shape of the 640x480 picture and gets no bars. 1000x500 is 2:1, so its
    // head is first filled black.
    EXPECT_EQ(logged("ColorFill head1 FF000000"), GetParam().bars);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HeadCopies,
                         ::testing::Values(HeadShape{"SameAspect", 800, 600, false},
                                           HeadShape{"Wider", 1000, 500, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramePasses, ASingleHeadCopiesNothing) {
    ScreenMainHost& h = readyHost("");
    nextFrameCuts(h, false);
    h.renderFrame();
    // With one head the host never asks for a swap chain.
    EXPECT_EQ(count("GetSwapChain"), 0);
}

TEST_F(FramePasses, ShutdownReleasesEverythingAndWritesOk) {
    ScreenMainHost& h = readyHost("[main]\nSmoke=1\n");
    h.renderFrame();
    // Counted before shutdown to make sure the zero afterwards is not trivially true.
    int before = RecordingDevice::liveObjects();
    EXPECT_GT(before, 0);
    h.shutdown();
    EXPECT_EQ(h.getDevice(), nullptr);
    EXPECT_EQ(h.getGlowTarget().texture, nullptr);
    EXPECT_EQ(h.getMainDepth(), nullptr);
    EXPECT_TRUE(h.getPresentParams().empty());
    // Every target, texture, mesh buffer and the device itself are gone.
    EXPECT_EQ(RecordingDevice::liveObjects(), 0);
    EXPECT_EQ(fireworkEffect.references(), 0);
    EXPECT_EQ(groundEffect.references(), 0);
    EXPECT_NE(readIni().find("File=OK"), std::string::npos);
}

// Seeds whose first two draws give the wanted mode at a cut.
unsigned seedForMode(int mode) {
    // Precondition: mode is 0 to 6, or the loop never ends. The first rand() is thrown away, so
    // the seed chosen is the first whose second draw modulo 7 equals mode.
    for (unsigned seed = 1;; ++seed) {
        srand(seed);
        rand();
        if (rand() % 7 == mode) {
            return seed;
        }
    }
}

TEST_F(FramePasses, ModeTwoBlendsThePictureWithItself) {
    ScreenMainHost& h = readyHost("[main]\nEffect=1\n");
    nextFrameCuts(h, false);
    h.renderFrame();
    forget();
    nextFrameCuts(h, true);
    h.getCamera().update();  // frame 1: the cut, as renderFrame leaves it
    // Seeded after the camera update, so the draws that pick the mode come from this seed.
    srand(seedForMode(2));
    h.drawScreenEffect();
    EXPECT_EQ(h.getEffectMode(), 2);
    EXPECT_TRUE(logged("StretchRect backBuffer scratch"));
    const RecordedCall* quad = device->lastCall("DrawPrimitiveUP");
    ASSERT_NE(quad, nullptr);
    // The layout is x, y, z, rhw, diffuse, u, v: seven four-byte fields.
    struct QuadVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        float u, v;
    };
    // Vertex 2 sits at (1280, 1024), the size of the default adapter mode.
    EXPECT_EQ(quad->vertex<QuadVertex>(2).x, 1280.0f);
    EXPECT_EQ(quad->vertex<QuadVertex>(2).y, 1024.0f);
    // The blend factors are read as they were at the draw, while the blend op and alpha blending
    // are read from the device's state after the pass.
    EXPECT_EQ(quad->renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(quad->renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(device->renderState(D3DRS_BLENDOP), DWORD(D3DBLENDOP_ADD));
    EXPECT_EQ(device->renderState(D3DRS_ALPHABLENDENABLE), 0u);
    // The mode stays until the next cut.
    nextFrameCuts(h, false);
    h.getCamera().update();
    h.drawScreenEffect();
    EXPECT_EQ(h.getEffectMode(), 2);
}

}  // namespace
}  // namespace kestravo::testing
