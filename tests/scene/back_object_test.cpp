/*
 * Checks BackObject against a RecordingDevice and a RecordingEffect: which effect calls its map
 * and disc passes make and in what order, how the shared ground flow advances, how it fails
 * without an effect or meshes, and what a failing texture or shader leaves behind. Tests that
 * begin a pass need an attached effect, and those that draw need create() to have succeeded on a
 * device. The flow value, the quit message and the message box handler are global, so tests set or
 * clear them before relying on them.
 */
#include "scene/back_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/recording_device.h"
#include "platform/system/message_box.h"
#include "platform/system/messages.h"
#include "tests/scene/recording_effect.h"
#include "world/camera.h"

namespace kestravo {
namespace {

using scene_test::RecordingEffect;

// The tests look up these technique and parameter names in the recorded calls, e.g.
// SetTechnique(TMap) for a map pass and SetTechnique(Tcircle) for a disc pass.
RecordingEffect makeGroundEffect() {
    return RecordingEffect({"TMap", "Tcircle"}, {"mWVP", "vEye", "vFog", "fogC", "lightdirect",
                                                 "flow", "mapTex1", "mapTex2"});
}

// Built on first use and shared by every test, so each pass sees the same view and projection (a
// 1280 x 1024 display) that the expected mWVP is computed from.
Camera& levelCamera() {
    static Camera camera;
    static bool ready = false;
    if (!ready) {
        Settings settings;
        settings.displayWidth = 1280;
        settings.displayHeight = 1024;
        camera.setProjection(settings);
        camera.update();
        ready = true;
    }
    return camera;
}

// Each beginDisc advances the flow by 0.001 even when it returns E_FAIL. From 0, call 1 gives
// 0.001 and call 1000 lands just under 1, short of it through float rounding. Call 1001 gives
// exactly 0 and call 1002 gives 0.001 again.
TEST(GroundFlow, OneCycleTakes1001DiscPasses) {
    BackObject ground;  // no effect: the passes fail, the flow still advances
    setGroundFlow(0.0f);
    EXPECT_EQ(ground.beginDisc(levelCamera(), nullptr), E_FAIL);
    EXPECT_EQ(groundFlow(), 0.001f);
    for (int call = 2; call <= 1000; ++call) {
        ground.beginDisc(levelCamera(), nullptr);
    }
    EXPECT_GT(groundFlow(), 0.999f);
    EXPECT_LT(groundFlow(), 1.0f);
    ground.beginDisc(levelCamera(), nullptr);
    EXPECT_EQ(groundFlow(), 0.0f);
    ground.beginDisc(levelCamera(), nullptr);
    EXPECT_EQ(groundFlow(), 0.001f);
}

// Attaching is enough to set the fog and light constants, with no pass begun. After release() the
// effect must hold no references.
TEST(BackObjectPasses, EffectGetsItsConstantsOnce) {
    RecordingEffect effect = makeGroundEffect();
    BackObject ground;
    ground.attachEffect(&effect);
    EXPECT_EQ(effect.last("SetVector", "vFog")->values,
              (std::vector<float>{2.5f, -0.001f, 0.0f, 0.0f}));
    EXPECT_EQ(effect.last("SetVector", "fogC")->values,
              (std::vector<float>{0.0f, 0.0f, 0.17647059f, 1.0f}));
    EXPECT_EQ(effect.last("SetFloat", "lightdirect")->values, std::vector<float>{2000.0f});
    ground.release();
    EXPECT_EQ(effect.references(), 0);
}

TEST(BackObjectPasses, BeginsLoadCameraFogCentreAndLightMap) {
    // The light map is a 64 x 64 render target made on the recording device, and the test checks
    // that mapTex2 receives that same pointer.
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    IDirect3DTexture9* lightMap = nullptr;
    ASSERT_EQ(device.CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &lightMap, nullptr),
              S_OK);
    RecordingEffect effect = makeGroundEffect();
    BackObject ground;
    ground.attachEffect(&effect);

    for (Camera* camera : {&levelCamera()}) {
        for (bool disc : {false, true}) {
            SCOPED_TRACE(disc ? "disc" : "map");
            effect.clearCalls();
            // The flow is reset before each pass, so the disc pass must record 0.25 + 0.001 =
            // 0.251, while the map pass sets no flow.
            setGroundFlow(0.25f);
            HRESULT begun =
                disc ? ground.beginDisc(*camera, lightMap) : ground.beginMap(*camera, lightMap);
            ASSERT_EQ(begun, S_OK);
            std::vector<std::string> expected = {
                disc ? "SetTechnique(Tcircle)" : "SetTechnique(TMap)",
                "Begin",
                "BeginPass",
                "SetMatrix(mWVP)",
                "SetVector(vEye)",
                "SetTexture(mapTex2)"};
            if (disc) {
                expected.push_back("SetFloat(flow)");
                float advanced = 0.25f + 0.001f;
                EXPECT_EQ(effect.last("SetFloat", "flow")->values, std::vector<float>{advanced});
            }
            EXPECT_EQ(effect.sequence(), expected);
            EXPECT_EQ(effect.last("Begin")->values, std::vector<float>{0.0f});
            EXPECT_EQ(effect.last("SetTexture", "mapTex2")->texture, lightMap);

            // No world matrix goes into mWVP: it must equal view times projection, compared as 16
            // floats in row order.
            D3DXMATRIX view = camera->getView(), projection = camera->getProjection(), m;
            D3DXMatrixMultiply(&m, &view, &projection);
            EXPECT_EQ(effect.last("SetMatrix", "mWVP")->values,
                      (std::vector<float>{&m.m[0][0], &m.m[0][0] + 16}));

            // The eye always lands next to the clip-space origin.
            const std::vector<float>& eye = effect.last("SetVector", "vEye")->values;
            EXPECT_NEAR(eye[0], 0.0f, 1e-3f);
            EXPECT_NEAR(eye[1], 0.0f, 1e-3f);
            // With the numbers written out, the expected z is -5 * 6000 / 5995, about -5.004.
            EXPECT_NEAR(eye[2], -5.0f * 6000.0f / 5995.0f, 1e-3f);
            EXPECT_NEAR(eye[3], 0.0f, 1e-3f);

            effect.clearCalls();
            EXPECT_EQ(ground.endEffect(), S_OK);
            // Both pass kinds end the same way, with EndPass before End.
            EXPECT_EQ(effect.sequence(), (std::vector<std::string>{"EndPass", "End"}));
        }
    }
    ground.release();
    lightMap->Release();
}

// With neither create() nor attachEffect(), every begin, end and draw returns E_FAIL and nothing
// reaches the device, and create() itself refuses a null device.
TEST(BackObjectPasses, WithoutEffectOrMeshesNothingIsDrawn) {
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    BackObject ground;
    EXPECT_EQ(ground.beginMap(levelCamera(), nullptr), E_FAIL);
    EXPECT_EQ(ground.beginDisc(levelCamera(), nullptr), E_FAIL);
    EXPECT_EQ(ground.endEffect(), E_FAIL);
    EXPECT_EQ(ground.drawMapAndTower(&device), E_FAIL);
    EXPECT_EQ(ground.drawDisc(&device, nullptr), E_FAIL);
    EXPECT_EQ(ground.drawUnlit(&device), E_FAIL);
    EXPECT_EQ(device.countCalls("DrawIndexedPrimitiveUP"), 0);
    EXPECT_EQ(device.countCalls("SetMaterial"), 0);
    EXPECT_EQ(ground.create(nullptr), E_FAIL);
}

// Fails the n-th CreateTexture call (1-based).
class TextureFailingDevice : public RecordingDevice {
  public:
    // failing is the 1-based index of the CreateTexture call to fail; 0 or less never matches, so
    // no call fails.
    explicit TextureFailingDevice(int failing)
        : RecordingDevice(D3DPRESENT_PARAMETERS{}), failing_(failing) {}
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* shared) override {
        // The call is counted first and failNext is armed before forwarding, so this same call,
        // not a later one, is the one that fails.
        if (++count_ == failing_) {
            failNext("CreateTexture");
        }
        return RecordingDevice::CreateTexture(width, height, levels, usage, format, pool, texture,
                                              shared);
    }

  private:
    int failing_;
    int count_ = 0;
};

TEST(BackObjectCreate, TextureFailuresRecordTheirLineAndQuit) {
    for (auto [failing, line] : {std::pair{1, 115}, std::pair{2, 122}}) {
        SCOPED_TRACE(line);
        // The quit message is global, so it is cleared before each case and again after the loop,
        // keeping a pending quit out of later tests.
        clearQuitMessage();
        TextureFailingDevice device(failing);
        BackObject ground;
        EXPECT_EQ(ground.create(&device), E_FAIL);
        EXPECT_EQ(errorLocation().line, line);
        EXPECT_STREQ(errorLocation().name, "backObject");
        int code = 0;
        EXPECT_TRUE(isQuitPending(&code));
        EXPECT_EQ(code, 1);
        ground.release();
    }
    clearQuitMessage();
}

// Captions seen by the handler below, which answers 1 to each box.
std::vector<std::string> shownBoxes;

int recordBox(const char*, const char* caption) {
    shownBoxes.push_back(caption);
    return 1;
}

TEST(BackObjectCreate, DrawsEverySubsetWithTheProgramsTextures) {
    clearQuitMessage();
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    BackObject ground;
    ASSERT_EQ(ground.create(&device), S_OK);
    EXPECT_FALSE(isQuitPending(nullptr));
    RecordingEffect effect = makeGroundEffect();
    ground.attachEffect(&effect);

    // Tower: one subset; map: three, only the second with triangles.
    device.clearCalls();
    // The map pass sets a material, mapTex1 and CommitChanges once for each of its four subsets,
    // but draws only the two that have triangles.
    ASSERT_EQ(ground.beginMap(levelCamera(), nullptr), S_OK);
    EXPECT_EQ(ground.drawMapAndTower(&device), S_OK);
    ground.endEffect();
    EXPECT_EQ(device.countCalls("SetMaterial"), 4);
    EXPECT_EQ(effect.count("SetTexture", "mapTex1"), 4);
    EXPECT_EQ(effect.count("CommitChanges"), 4);
    int drawn = device.countCalls("DrawIndexedPrimitiveUP") + device.countCalls("DrawPrimitiveUP");
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(device.fvf(), D3DFVF_XYZ | D3DFVF_TEX1);

    // Disc: three subsets, triangles only in the third, with the texture passed in.
    device.clearCalls();
    effect.clearCalls();
    IDirect3DTexture9* noise = nullptr;
    device.CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &noise, nullptr);
    // The disc pass has three subsets, and mapTex1 must end up as the texture passed to drawDisc.
    ground.beginDisc(levelCamera(), nullptr);
    EXPECT_EQ(ground.drawDisc(&device, noise), S_OK);
    ground.endEffect();
    EXPECT_EQ(device.countCalls("SetMaterial"), 3);
    EXPECT_EQ(effect.last("SetTexture", "mapTex1")->texture, noise);

    // Without the effect the unlit draw still works, and leaves the alpha test set.
    ground.release();
    EXPECT_EQ(effect.references(), 0);

    // With every shader failing, create() still returns S_OK but shows exactly one box captioned
    // ERROR.
    device.failAlways("CreateShaderProgram");
    shownBoxes.clear();
    setMessageBoxHandler(recordBox);
    BackObject plain;
    EXPECT_EQ(plain.create(&device), S_OK);
    // The handler is removed right after create() and the failures are cleared, so later boxes and
    // device calls behave normally.
    setMessageBoxHandler(nullptr);
    device.clearFailures();
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"ERROR"});
    EXPECT_EQ(plain.beginMap(levelCamera(), nullptr), E_FAIL);
    device.clearCalls();
    // The unlit draw binds four textures and draws at least twice, then leaves alpha testing on
    // (pass when above 0) with counter-clockwise culling.
    EXPECT_EQ(plain.drawUnlit(&device), S_OK);
    EXPECT_EQ(device.countCalls("SetTexture"), 4);
    EXPECT_GE(device.countCalls("DrawIndexedPrimitiveUP") + device.countCalls("DrawPrimitiveUP"),
              2);
    EXPECT_EQ(device.renderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(device.renderState(D3DRS_ALPHAFUNC), D3DCMP_GREATER);
    EXPECT_EQ(device.renderState(D3DRS_ALPHAREF), 0u);
    EXPECT_EQ(device.renderState(D3DRS_CULLMODE), D3DCULL_CCW);
    plain.release();
    noise->Release();
}

}  // namespace
}  // namespace kestravo
