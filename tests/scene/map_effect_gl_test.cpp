// The ground effect's pixels on the GL device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/gl_test_support.h"
#include "tests/scene/effect_from_resource.h"

namespace kestravo {
namespace {

using testing::blue;
using testing::green;
using testing::red;

struct GroundVertex {  // D3DFVF_XYZ | D3DFVF_TEX1, the meshes' format
    float x, y, z, u, v;
};

class GroundEffectOnGl : public testing::HeadlessDeviceTest {
  protected:
    void SetUp() override {
        HeadlessDeviceTest::SetUp();
        std::string errors;
        effect = scene_test::effectFromResource(device, "MAP.OBJ", &errors);
        ASSERT_NE(effect, nullptr) << errors;
        target = makeTarget(SIZE, SIZE);
        white = makeTexture(4, 4, 1, {std::vector<D3DCOLOR>(16, 0xFFFFFFFFu)});
        effect->SetTexture(effect->GetParameterByName(nullptr, "mapTex1"), white);
        effect->SetTexture(effect->GetParameterByName(nullptr, "mapTex2"), white);
        setVector("vFog", {2.5f, -0.001f, 0.0f, 0.0f});
        setVector("fogC", {0.0f, 0.0f, 0.17647059f, 1.0f});
        setVector("vEye", {0.0f, 0.0f, 0.0f, 0.0f});
        effect->SetFloat(effect->GetParameterByName(nullptr, "lightdirect"), 2000.0f);
    }
    void TearDown() override {
        safeRelease(effect);
        HeadlessDeviceTest::TearDown();
    }

    void setVector(const char* name, D3DXVECTOR4 value) {
        effect->SetVector(effect->GetParameterByName(nullptr, name), &value);
    }

    // Draws the ground square x in [x0, x1], z in [z0, z1] at y = 0 so that it fills the
    // target (x to the right, z upwards on screen), in both windings so that culling keeps
    // one of them.
    void drawGround(const char* technique, float x0, float x1, float z0, float z1) {
        float sx = 2.0f / (x1 - x0), sz = 2.0f / (z1 - z0);
        D3DXMATRIX m;
        m.m[0][0] = sx;
        m.m[2][1] = sz;
        m.m[3][0] = -(x0 + x1) * 0.5f * sx;
        m.m[3][1] = -(z0 + z1) * 0.5f * sz;
        m.m[3][2] = 0.5f;
        m.m[3][3] = 1.0f;
        effect->SetMatrix(effect->GetParameterByName(nullptr, "mWVP"), &m);

        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), S_OK);
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(effect->BeginPass(0), S_OK);
        const GroundVertex quad[4] = {
            {x0, 0, z1, 0, 0}, {x1, 0, z1, 1, 0}, {x0, 0, z0, 0, 1}, {x1, 0, z0, 1, 1}};
        const GroundVertex reversed[4] = {quad[1], quad[0], quad[3], quad[2]};
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GroundVertex));
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, reversed, sizeof(GroundVertex));
        effect->EndPass();
        effect->End();
    }
    D3DCOLOR centre() { return read(target)[std::size_t(SIZE / 2) * SIZE + SIZE / 2]; }

    static constexpr int SIZE = 16;
    ID3DXEffect* effect = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DTexture9* white = nullptr;
};

TEST_F(GroundEffectOnGl, GroundFadesIntoTheFogWithDistance) {
    struct Case {
        float distance;
        int red, blue;
    };
    // Clear at 1000 (the factor 1.5 clamps to 1), half fog at 2000, pure fog at 3000.
    for (Case c : {Case{1000.0f, 255, 255}, Case{2000.0f, 128, 150}, Case{3000.0f, 0, 45}}) {
        for (const char* technique : {"TMap", "Tcircle"}) {
            SCOPED_TRACE(std::string(technique) + " at " + std::to_string(c.distance));
            // A small patch of ground at that distance from the fog centre.
            float x = c.distance * 0.70710678f;
            drawGround(technique, x - 1.0f, x + 1.0f, x - 1.0f, x + 1.0f);
            D3DCOLOR colour = centre();
            EXPECT_NEAR(red(colour), c.red, 1);
            EXPECT_NEAR(green(colour), c.red, 1);
            EXPECT_NEAR(blue(colour), c.blue, 1);
        }
    }
}

TEST_F(GroundEffectOnGl, FarCornerOfTheCitySamplesTheLightMapsTopRight) {
    // A 2 x 2 light map: red, green on the top row; blue, white below.
    IDirect3DTexture9* lightMap =
        makeTexture(2, 2, 1, {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}});
    effect->SetTexture(effect->GetParameterByName(nullptr, "mapTex2"), lightMap);
    setVector("vFog", {1.0f, 0.0f, 0.0f, 0.0f});  // no fog

    // Ground around (1000, 0, -1000), all beyond the map's corner: the clamped corner texel.
    drawGround("TMap", 1000.0f, 1100.0f, -1100.0f, -1000.0f);
    D3DCOLOR colour = centre();
    EXPECT_EQ(red(colour), 0);
    EXPECT_EQ(green(colour), 255);
    EXPECT_EQ(blue(colour), 0);

    // And the opposite corner, (-1000, 0, 1000), samples the bottom-left texel.
    drawGround("TMap", -1100.0f, -1000.0f, 1000.0f, 1100.0f);
    colour = centre();
    EXPECT_EQ(red(colour), 0);
    EXPECT_EQ(green(colour), 0);
    EXPECT_EQ(blue(colour), 255);
}

}  // namespace
}  // namespace kestravo
