/*
 * Tests BurstelPainter against a recording device and a recording effect that log every call, so
 * each test checks which effect parameters are set, in what order and with which values, and what
 * geometry and states reach the device. PainterTest builds the camera from the settings, creates
 * the painter on the recording device, attaches the recording effect and then clears both logs, so
 * each test sees only the calls it causes. The PainterCreate tests drive create directly: one
 * makes each creation step fail in turn and reads errorLocation and the quit message, the other
 * breaks shader building so the painter runs without its effect.
 */
#include "painter/burstel_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d9/recording_device.h"
#include "platform/system/message_box.h"
#include "platform/system/messages.h"
#include "tests/scene/recording_effect.h"
#include "world/camera.h"

namespace kestravo {
namespace {

using scene_test::EffectCall;
using scene_test::RecordingEffect;

// These are the technique and parameter names the painter looks up; the recording effect logs
// calls under them, as in "SetFloat(coronaExp)".
RecordingEffect makeFireworkEffect() {
    return RecordingEffect(
        {"burstel", "TSmoke", "TLight", "TBelt"},
        {"view_proj_matrix", "world_matrix", "pos0", "aspect", "coronaExp", "lightColor",
         "Corona_Tex", "smokTex1", "smokTex2", "Lighthaigh", "Lightdirect"});
}

// A 1280 x 1024 display gives the aspect of 1.25 that the begin test expects.
Settings settingsWithBack(bool back) {
    Settings settings;
    settings.back = back;
    settings.displayWidth = 1280;
    settings.displayHeight = 1024;
    return settings;
}

// D3DXMatrixMultiply gives a * b, so with row vectors a is applied first: product(view,
// projection) maps world points through the view and then the projection.
D3DXMATRIX product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, &a, &b);
    return result;
}

// Flattens the 16 floats row by row, the form in which the recording effect stores a SetMatrix
// value.
std::vector<float> floatsOf(const D3DXMATRIX& m) {
    return {&m.m[0][0], &m.m[0][0] + 16};
}

// A painter created on the recording device, drawing through a recording effect.
class PainterTest : public ::testing::Test {
  protected:
    // The camera's projection must be set before update, and the quit message is cleared so a quit
    // from an earlier test cannot leak in. The logs are cleared last so that creating the painter
    // and attaching the effect add no calls.
    void SetUp() override {
        clearQuitMessage();
        camera.setProjection(settings);
        camera.update();
        ASSERT_EQ(painter.create(&device, &settings), S_OK);
        painter.attachEffect(&effect);
        device.clearCalls();
        effect.clearCalls();
    }
    void TearDown() override {
        painter.release();
        clearQuitMessage();
    }

    // The colour is given in 0..255 and reaches the effect divided by 255: 255, 127.5, 0 and 51
    // become 1, 0.5, 0 and 0.2. The world scale puts 3 in the matrix's first element.
    SpriteDraw sprite(int textureIndex, float y) {
        SpriteDraw draw;
        draw.device = &device;
        draw.coronaExp = 1.5f;
        draw.position = {10.0f, y, -20.0f};
        draw.colour = {255.0f, 127.5f, 0.0f, 51.0f};
        draw.textureIndex = textureIndex;
        D3DXMatrixScaling(&draw.world, 3.0f, 4.0f, 1.0f);
        return draw;
    }

    Settings settings = settingsWithBack(true);
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    RecordingEffect effect = makeFireworkEffect();
    Camera camera;
    BurstelPainter painter;
};

TEST_F(PainterTest, SpriteSetsItsParametersAndDrawsTheSharedQuad) {
    ASSERT_EQ(painter.beginSprites(camera), S_OK);
    effect.clearCalls();
    EXPECT_EQ(painter.drawSprite(sprite(4, 50.0f)), S_OK);

    // The drawing parameters are all set before a single CommitChanges closes the list, and
    // lightColor goes as a four-float array.
    EXPECT_EQ(effect.sequence(),
              (std::vector<std::string>{"SetFloat(coronaExp)", "SetFloatArray(pos0)",
                                        "SetFloatArray(lightColor)", "SetTexture(Corona_Tex)",
                                        "SetMatrix(world_matrix)", "CommitChanges"}));
    EXPECT_EQ(effect.last("SetFloat", "coronaExp")->values, std::vector<float>{1.5f});
    EXPECT_EQ(effect.last("SetFloatArray", "pos0")->values,
              (std::vector<float>{10.0f, 50.0f, -20.0f}));
    const std::vector<float>& colour = effect.last("SetFloatArray", "lightColor")->values;
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.2f);
    EXPECT_EQ(effect.last("SetTexture", "Corona_Tex")->texture, painter.textureAt(4));
    EXPECT_EQ(effect.last("SetMatrix", "world_matrix")->values[0], 3.0f);

    // The painter draws from its own vertex buffer with DrawPrimitive, starting at vertex 0, not
    // with DrawPrimitiveUP; the recorded buffer holds the same strip as the GL test's quad.
    const RecordedCall* draw = device.lastCall("DrawPrimitive");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args, (std::vector<double>{D3DPT_TRIANGLESTRIP, 0, 2}));
    EXPECT_EQ(draw->fvf, D3DFVF_XYZ | D3DFVF_TEX1);
    ASSERT_EQ(draw->vertexCount(), 4u);
    struct QuadVertex {
        float x, y, z, u, v;
    };
    const QuadVertex expected[4] = {
        {-1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, {-1, -1, 0, 1, 0}, {1, -1, 0, 1, 1}};
    for (UINT i = 0; i < 4; ++i) {
        QuadVertex v = draw->vertex<QuadVertex>(i);
        EXPECT_EQ(v.x, expected[i].x);
        EXPECT_EQ(v.y, expected[i].y);
        EXPECT_EQ(v.z, expected[i].z);
        EXPECT_EQ(v.u, expected[i].u);
        EXPECT_EQ(v.v, expected[i].v);
    }
}

TEST_F(PainterTest, SpritesOutsideTheTableOrNotAboveTheWaterAreSkipped) {
    struct Case {
        int textureIndex;
        float y;
        bool drawn;
    };
    // Since 8 wraps to 1 and 14 to 0 in textureAt, the table holds 7 textures. The draw calls
    // reject 7 and -1 rather than wrapping them, and y must be strictly above 0: 0 and -3 are
    // skipped, while 0.001 is drawn.
    const Case cases[] = {
        {7, 50.0f, false}, {-1, 50.0f, false}, {2, 0.0f, false},
        {2, -3.0f, false}, {2, 0.001f, true},  {6, 50.0f, true},
    };
    painter.selectSpriteTexture(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.textureIndex) + " at " + std::to_string(c.y));
        // Both sprite draws run through member pointers, with the logs cleared before each, and a
        // skipped sprite must leave the effect log empty too.
        for (auto draw : {&BurstelPainter::drawSprite, &BurstelPainter::drawSmokeSprite}) {
            device.clearCalls();
            effect.clearCalls();
            (painter.*draw)(sprite(c.textureIndex, c.y));
            EXPECT_EQ(device.countCalls("DrawPrimitive"), c.drawn ? 1 : 0);
            if (!c.drawn) {
                EXPECT_TRUE(effect.calls().empty());
            }
        }
        SpriteDraw base = sprite(c.textureIndex, c.y);
        // LightDraw takes the same fields but no world matrix, and only its device calls are
        // checked.
        LightDraw light{base.device, base.coronaExp, base.position, base.colour, base.textureIndex};
        device.clearCalls();
        painter.drawLightSprite(light);
        EXPECT_EQ(device.countCalls("DrawPrimitive"), c.drawn ? 1 : 0);
    }
}

// Without any begin, drawing the same index twice binds Corona_Tex once, because the painter
// compares against the texture it last bound.
TEST_F(PainterTest, RemembersTheBoundTexturePerSamplerAcrossPasses) {
    painter.drawSprite(sprite(2, 5.0f));
    painter.drawSprite(sprite(2, 6.0f));
    EXPECT_EQ(effect.count("SetTexture", "Corona_Tex"), 1);

    // The light and belt passes read the same sampler: texture 2 stays bound.
    painter.endBatch();
    painter.beginLights();
    SpriteDraw base = sprite(2, 7.0f);
    painter.drawLightSprite({base.device, base.coronaExp, base.position, base.colour, 2});
    painter.selectSpriteTexture(2);
    EXPECT_EQ(effect.count("SetTexture", "Corona_Tex"), 1);
    // The two sprite draws at 300 and 301 account for both world matrices.
    EXPECT_EQ(effect.count("SetMatrix", "world_matrix"), 2);  // the light sprite sets none

    // Smoke sprites bind their own sampler, remembered apart.
    painter.drawSmokeSprite(sprite(2, 5.0f));
    painter.drawSmokeSprite(sprite(2, 5.0f));
    EXPECT_EQ(effect.count("SetTexture", "smokTex1"), 1);
    EXPECT_EQ(effect.count("SetTexture", "Corona_Tex"), 1);

    // A different index does rebind, to textureAt(5).
    painter.drawSprite(sprite(5, 5.0f));
    EXPECT_EQ(effect.last("SetTexture", "Corona_Tex")->texture, painter.textureAt(5));
}

TEST_F(PainterTest, SelectingARibbonTextureBindsAndCommitsOnlyOnChange) {
    // 3 binds and commits; the repeated 3 is unchanged, and 7 and -1 lie outside the table and are
    // ignored, leaving one SetTexture and one CommitChanges.
    for (int index : {3, 3, 7, -1}) {
        painter.selectSpriteTexture(index);
    }
    EXPECT_EQ(effect.sequence(),
              (std::vector<std::string>{"SetTexture(Corona_Tex)", "CommitChanges"}));
    EXPECT_EQ(effect.last("SetTexture")->texture, painter.textureAt(3));
}

TEST_F(PainterTest, BeginsSelectTheirTechniqueAndCameraMatrices) {
    D3DXMATRIX viewProjection = product(camera.getView(), camera.getProjection());
    // The mirrored passes apply the camera's reflection before the view and projection.
    D3DXMATRIX mirrored = product(camera.getReflection(), viewProjection);
    IDirect3DTexture9* smokeScreen = painter.textureAt(5);

    struct Case {
        const char* technique;
        HRESULT (*begin)(BurstelPainter&, const Camera&, IDirect3DTexture9*);
        const D3DXMATRIX* viewProj;  // null: no matrices
        std::vector<std::string> after;
    };
    // Every begin selects its technique, calls Begin and BeginPass 0, then sets the matrix and
    // aspect only for camera-based passes. beginLights sets neither, smoke also binds smokTex2 to
    // the given texture, and the belt passes end with a commit.
    const Case cases[] = {
        {"burstel",
         [](BurstelPainter& p, const Camera& c, IDirect3DTexture9*) { return p.beginSprites(c); },
         &viewProjection,
         {}},
        {"burstel",
         [](BurstelPainter& p, const Camera& c, IDirect3DTexture9*) {
             return p.beginMirroredSprites(c);
         },
         &mirrored,
         {}},
        {"TSmoke",
         [](BurstelPainter& p, const Camera& c, IDirect3DTexture9* t) {
             return p.beginSmoke(c, t);
         },
         &viewProjection,
         {"SetTexture(smokTex2)"}},
        {"TLight",
         [](BurstelPainter& p, const Camera&, IDirect3DTexture9*) { return p.beginLights(); },
         nullptr,
         {}},
        {"TBelt",
         [](BurstelPainter& p, const Camera& c, IDirect3DTexture9*) { return p.beginBelts(c); },
         &viewProjection,
         {"CommitChanges"}},
        {"TBelt",
         [](BurstelPainter& p, const Camera& c, IDirect3DTexture9*) {
             return p.beginMirroredBelts(c);
         },
         &mirrored,
         {"CommitChanges"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        effect.clearCalls();
        ASSERT_EQ(c.begin(painter, camera, smokeScreen), S_OK);
        std::vector<std::string> expected = {std::string("SetTechnique(") + c.technique + ")",
                                             "Begin", "BeginPass"};
        if (c.viewProj != nullptr) {
            expected.push_back("SetMatrix(view_proj_matrix)");
            expected.push_back("SetFloat(aspect)");
            EXPECT_EQ(effect.last("SetMatrix")->values, floatsOf(*c.viewProj));
            // 1280 / 1024 = 1.25.
            EXPECT_EQ(effect.last("SetFloat", "aspect")->values, std::vector<float>{1.25f});
        }
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(effect.sequence(), expected);
        EXPECT_EQ(effect.last("Begin")->values, std::vector<float>{0.0f});  // flags 0
        EXPECT_EQ(effect.last("BeginPass")->values, std::vector<float>{0.0f});

        effect.clearCalls();
        EXPECT_EQ(painter.endBatch(), S_OK);
        // endBatch closes the pass and then the effect, the reverse of the begin order.
        EXPECT_EQ(effect.sequence(), (std::vector<std::string>{"EndPass", "End"}));
    }
}

TEST_F(PainterTest, TextureTableWrapsAndFollowsTheBackSetting) {
    EXPECT_EQ(painter.textureAt(8), painter.textureAt(1));
    EXPECT_EQ(painter.textureAt(14), painter.textureAt(0));
    // Every entry exists after create, whatever the back setting.
    for (int i = 0; i < SPRITE_TEXTURE_COUNT; ++i) {
        EXPECT_NE(painter.textureAt(i), nullptr);
    }
    // With the ground noise the table holds the 100 x 100 picture; without it the small
    // uniform grey.
    D3DSURFACE_DESC noise;
    painter.textureAt(1)->GetLevelDesc(0, &noise);

    // A second painter on the same device with back off, released by hand because the fixture does
    // not own it.
    BurstelPainter plain;
    Settings noBack = settingsWithBack(false);
    ASSERT_EQ(plain.create(&device, &noBack), S_OK);
    D3DSURFACE_DESC grey;
    plain.textureAt(1)->GetLevelDesc(0, &grey);
    EXPECT_GT(noise.Width, grey.Width);
    EXPECT_LE(grey.Width, 8u);
    plain.release();
}

TEST_F(PainterTest, SkyGradientFollowsTheCameraPitch) {
    struct Case {
        int move;
        int frame;
    };
    // Move 2 at frame 600 looks level; move 5 looks up the tower.
    for (Case c : {Case{2, 600}, Case{5, 0}}) {
        SCOPED_TRACE(c.move);
        camera.selectMove(c.move);
        camera.setFrame(c.frame);
        camera.update();
        device.clearCalls();
        EXPECT_EQ(painter.drawSkyGradient(&device, camera, 1280.0f, 1024.0f), S_OK);

        D3DXVECTOR3 d = camera.getViewDirection();
        // Normalised d.y runs from -1 (straight down) to 1 (straight up) and is mapped into 0..1,
        // so a level view gives 0.5.
        float w = (d.y / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1.0f) * 0.5f;
        if (c.move == 2) {
            EXPECT_FLOAT_EQ(w, 0.5f);
        } else {
            EXPECT_GT(w, 0.9f);
        }

        const RecordedCall* draw = device.lastCall("DrawPrimitiveUP");
        ASSERT_NE(draw, nullptr);
        // A fan of 2 triangles with a stride of 24 bytes, six floats per vertex.
        EXPECT_EQ(draw->args, (std::vector<double>{D3DPT_TRIANGLEFAN, 2, 24}));
        EXPECT_EQ(draw->fvf, D3DFVF_XYZRHW | D3DFVF_TEX1);
        EXPECT_EQ(draw->texture0, RecordingDevice::objectId(painter.textureAt(3)));
        ASSERT_EQ(draw->vertexCount(), 4u);
        struct SkyVertex {
            float x, y, z, rhw, u, v;
        };
        // Pretransformed corners in screen pixels cover the whole 1280 x 1024 display, in fan
        // order.
        const float corners[4][2] = {{0, 0}, {1280, 0}, {1280, 1024}, {0, 1024}};
        const float u[4] = {w + 0.2f, w + 0.2f, w - 0.2f, w - 0.2f};  // top edge, bottom edge
        for (UINT i = 0; i < 4; ++i) {
            SkyVertex v = draw->vertex<SkyVertex>(i);
            EXPECT_EQ(v.x, corners[i][0]);
            EXPECT_EQ(v.y, corners[i][1]);
            EXPECT_EQ(v.z, 1.0f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_NEAR(v.u, u[i], 1e-5f);
            EXPECT_EQ(v.v, 0.5f);
        }
        // Mirror addressing folds u values outside 0..1 back into range: w = 0.95 gives 1.15 at
        // the top edge, which samples like 0.85.
        EXPECT_EQ(device.samplerState(0, D3DSAMP_ADDRESSU), D3DTADDRESS_MIRROR);
        EXPECT_EQ(device.samplerState(0, D3DSAMP_ADDRESSV), D3DTADDRESS_MIRROR);
        EXPECT_EQ(device.renderState(D3DRS_ZENABLE), D3DZB_FALSE);
        EXPECT_EQ(device.renderState(D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(device.textureStageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    }
}

// A vertex buffer that cannot be locked.
class UnlockableBuffer : public IDirect3DVertexBuffer9 {
  public:
    // The creator holds the first reference, and the last Release deletes the buffer.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_FAIL; }
    // Every lock fails, so the painter's step that fills its quad buffer fails.
    HRESULT Lock(UINT, UINT, void**, DWORD) override { return E_FAIL; }
    HRESULT Unlock() override { return S_OK; }
    ULONG references = 1;
};

class UnlockableQuadDevice : public RecordingDevice {
  public:
    UnlockableQuadDevice() : RecordingDevice(D3DPRESENT_PARAMETERS{}) {}
    // Every vertex buffer this device makes is one that cannot be locked.
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                               void*) override {
        *buffer = new UnlockableBuffer;
        return S_OK;
    }
};

TEST(PainterCreate, FailuresRecordTheirLineAndQuit) {
    struct Case {
        const char* failing;
        int line;
    };
    // Each case fails one creation step, and the expected line is the one errorLocation should
    // report for that step.
    for (Case c : {Case{"CreateVertexBuffer", 62}, Case{"Lock", 65}, Case{"CreateTexture", 87}}) {
        SCOPED_TRACE(c.failing);
        clearQuitMessage();
        RecordingDevice recording{D3DPRESENT_PARAMETERS{}};
        UnlockableQuadDevice unlockable;
        // A Lock failure needs UnlockableQuadDevice, whose buffers fail every lock; the other
        // cases use the plain recording device.
        RecordingDevice* device = std::string(c.failing) == "Lock" ? &unlockable : &recording;
        device->failNext(c.failing);

        BurstelPainter painter;
        Settings settings = settingsWithBack(true);
        EXPECT_EQ(painter.create(device, &settings), E_FAIL);
        EXPECT_EQ(errorLocation().line, c.line);
        EXPECT_STREQ(errorLocation().name, "burstelPainter");
        EXPECT_STREQ(errorLocation().extension, ".cpp");
        int code = 0;
        // A failed create also leaves a quit pending, with exit code 1.
        EXPECT_TRUE(isQuitPending(&code));
        EXPECT_EQ(code, 1);
        painter.release();
        // After a failed create, release leaves the texture table empty.
        EXPECT_EQ(painter.textureAt(0), nullptr);
    }
    clearQuitMessage();
}

// Collects the caption of every message box shown while recordBox is installed.
std::vector<std::string> shownBoxes;

// Returns 1 in place of a user's answer, so no box waits for input.
int recordBox(const char*, const char* caption) {
    shownBoxes.push_back(caption);
    return 1;
}

TEST(PainterCreate, WithoutItsEffectThePainterDrawsOnlyTheSky) {
    clearQuitMessage();
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    // The effect's shaders cannot be built: the effect is not created.
    device.failAlways("CreateShaderProgram");
    shownBoxes.clear();
    setMessageBoxHandler(recordBox);
    BurstelPainter painter;
    Settings settings = settingsWithBack(true);
    // Create still succeeds: the effect failure shows one box captioned "ERROR" and leaves no quit
    // pending.
    EXPECT_EQ(painter.create(&device, &settings), S_OK);
    // The handler is removed right after create, so only create's boxes are collected.
    setMessageBoxHandler(nullptr);
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"ERROR"});
    EXPECT_FALSE(isQuitPending(nullptr));

    Camera camera;
    camera.setProjection(settings);
    camera.update();
    // Every begin and endBatch reports E_FAIL without an effect.
    EXPECT_EQ(painter.beginSprites(camera), E_FAIL);
    EXPECT_EQ(painter.beginLights(), E_FAIL);
    EXPECT_EQ(painter.beginBelts(camera), E_FAIL);
    EXPECT_EQ(painter.endBatch(), E_FAIL);
    SpriteDraw draw;
    draw.device = &device;
    draw.position = {0.0f, 100.0f, 0.0f};
    draw.textureIndex = 2;
    device.clearCalls();
    // Sprite drawing and texture selection return S_OK but make no device calls at all.
    EXPECT_EQ(painter.drawSprite(draw), S_OK);
    EXPECT_EQ(painter.selectSpriteTexture(4), S_OK);
    EXPECT_TRUE(device.calls().empty());

    // The sky gradient does not use the effect, so it still draws once, and the texture table is
    // still built.
    EXPECT_EQ(painter.drawSkyGradient(&device, camera, 640.0f, 480.0f), S_OK);
    EXPECT_EQ(device.countCalls("DrawPrimitiveUP"), 1);
    EXPECT_NE(painter.textureAt(1), nullptr);
    painter.release();
}

}  // namespace
}  // namespace kestravo
