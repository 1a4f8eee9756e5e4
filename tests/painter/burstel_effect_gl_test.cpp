// The firework effect's pixels on the GL device.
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

// Field order must follow the FVF, position before texture coordinate; sizeof(QuadVertex), 20
// bytes, is the stride given to DrawPrimitiveUP.
struct QuadVertex {  // D3DFVF_XYZ | D3DFVF_TEX1, the painter's sprite quad
    float x, y, z, u, v;
};
// Triangle-strip order: top-left, top-right, bottom-left, bottom-right, so two triangles cover the
// square from -1 to 1. u runs down the quad and v across it, so the texture axes are swapped
// against x and y.
const QuadVertex SPRITE_QUAD[4] = {
    {-1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, {-1, -1, 0, 1, 0}, {1, -1, 0, 1, 1}};

class FireworkEffectOnGl : public testing::HeadlessDeviceTest {
  protected:
    // Every value set here persists across the test's passes: the all-white corona texture makes
    // the sprite colour alone decide the output, and the two light settings fix the scale that the
    // spot sizes and positions in the tests are worked out from.
    void SetUp() override {
        HeadlessDeviceTest::SetUp();
        std::string errors;
        effect = scene_test::effectFromResource(device, "BURSTEL.OBJ", &errors);
        // A null effect stops the test here, and the effect loader's error text is printed with
        // the failure.
        ASSERT_NE(effect, nullptr) << errors;
        target = makeTarget(SIZE, SIZE);
        // One mip level of 16 texels, 4 x 4, all opaque white.
        IDirect3DTexture9* white = makeTexture(4, 4, 1, {std::vector<D3DCOLOR>(16, 0xFFFFFFFFu)});
        effect->SetTexture(effect->GetParameterByName(nullptr, "Corona_Tex"), white);
        effect->SetFloat(effect->GetParameterByName(nullptr, "Lighthaigh"), 1500.0f);
        effect->SetFloat(effect->GetParameterByName(nullptr, "Lightdirect"), 1000.0f);
    }
    void TearDown() override {
        safeRelease(effect);
        HeadlessDeviceTest::TearDown();
    }

    void begin(const char* technique) {
        ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), S_OK);
        ASSERT_EQ(effect->Begin(nullptr, 0), S_OK);
        ASSERT_EQ(effect->BeginPass(0), S_OK);
    }
    // Undoes begin in reverse order; the results are not checked.
    void end() {
        effect->EndPass();
        effect->End();
    }
    // One sprite: brightness, centre and colour (0..1), then the shared quad.
    void drawSprite(float coronaExp, D3DXVECTOR3 centre, D3DXVECTOR4 colour) {
        // Parameters are looked up by name on every draw, so one helper serves every technique
        // that declares them.
        effect->SetFloat(effect->GetParameterByName(nullptr, "coronaExp"), coronaExp);
        const float pos0[3] = {centre.x, centre.y, centre.z};
        effect->SetFloatArray(effect->GetParameterByName(nullptr, "pos0"), pos0, 3);
        effect->SetVector(effect->GetParameterByName(nullptr, "lightColor"), &colour);
        // Parameters changed inside an active pass reach the shaders only after CommitChanges;
        // without it the draw would use the previous sprite's values.
        effect->CommitChanges();
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, SPRITE_QUAD, sizeof(QuadVertex)),
                  S_OK);
    }
    // read returns the target row by row, so pixel (3, 2) is element 2 * 32 + 3 = 67.
    D3DCOLOR pixel(int x, int y) { return read(target)[std::size_t(y) * SIZE + x]; }

    // With SIZE 32, SIZE / 4 is 8 and SIZE / 2 is 16, the points the spot checks use.
    static constexpr int SIZE = 32;
    ID3DXEffect* effect = nullptr;
    IDirect3DSurface9* target = nullptr;
};

TEST_F(FireworkEffectOnGl, LightSpotGrowsWithItsHeight) {
    // At 1500 high a light covers the whole light map; at 750 the central half.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    begin("TLight");
    drawSprite(1.0f, {0.0f, 1500.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    end();
    // All four corner pixels must be lit when the spot covers the whole map.
    for (auto [x, y] : {std::pair{0, 0}, {SIZE - 1, 0}, {0, SIZE - 1}, {SIZE - 1, SIZE - 1}}) {
        EXPECT_EQ(red(pixel(x, y)), 255) << x << "," << y;
    }

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    begin("TLight");
    drawSprite(1.0f, {0.0f, 750.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    end();
    // The central half spans pixels 8 to 23, so (9, 9) and (16, 16) are inside, while (6, 16) and
    // (2, 2) lie outside it.
    EXPECT_EQ(red(pixel(SIZE / 4 + 1, SIZE / 4 + 1)), 255);
    EXPECT_EQ(red(pixel(SIZE / 2, SIZE / 2)), 255);
    EXPECT_EQ(red(pixel(SIZE / 4 - 2, SIZE / 2)), 0);
    EXPECT_EQ(red(pixel(2, 2)), 0);

    // A light at x = 1000 is centred on the right edge.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    begin("TLight");
    drawSprite(1.0f, {1000.0f, 300.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    end();
    // Centred on the right edge, the spot lights column 31 but does not reach the middle column
    // 16.
    EXPECT_EQ(red(pixel(SIZE - 1, SIZE / 2)), 255);
    EXPECT_EQ(red(pixel(SIZE / 2, SIZE / 2)), 0);
}

TEST_F(FireworkEffectOnGl, OverlappingLightsKeepTheBrightestUnderMaxBlending) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Max blending keeps each channel's larger value: red max(0.6, 0.2) = 0.6, or 153 of 255, and
    // green max(0.2, 0.4) = 0.4, or 102.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
    begin("TLight");
    drawSprite(1.0f, {0.0f, 1500.0f, 0.0f}, {0.6f, 0.2f, 0.0f, 1.0f});
    drawSprite(1.0f, {0.0f, 1500.0f, 0.0f}, {0.2f, 0.4f, 0.0f, 1.0f});
    end();
    D3DCOLOR c = pixel(SIZE / 2, SIZE / 2);
    EXPECT_NEAR(red(c), 153, 1);
    EXPECT_NEAR(green(c), 102, 1);
    EXPECT_EQ(blue(c), 0);
}

TEST_F(FireworkEffectOnGl, BrightnessActsWithinMinusOneToOne) {
    struct Case {
        float coronaExp;
        int expected;  // red of a 0.5 grey light on black
    };
    // Red is 0.5 * brightness * 255: 0 gives 0, 0.5 gives 63.75 (about 64), 1 gives 127.5 (about
    // 128), and 2 is held to 1, so it gives 128 again.
    for (Case c : {Case{0.0f, 0}, Case{0.5f, 64}, Case{1.0f, 128}, Case{2.0f, 128}}) {
        SCOPED_TRACE(c.coronaExp);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        begin("TLight");
        drawSprite(c.coronaExp, {0.0f, 1500.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f});
        end();
        EXPECT_NEAR(red(pixel(SIZE / 2, SIZE / 2)), c.expected, 1);
    }
}

TEST_F(FireworkEffectOnGl, SpriteWithoutBrightnessAddsNothing) {
    // With an identity view-projection and a world scale of 0.5, the unit quad covers clip space
    // from -0.5 to 0.5, pixels 8 to 23, so the centre is inside it and (1, 1) is not.
    D3DXMATRIX identity, world;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixScaling(&world, 0.5f, 0.5f, 1.0f);
    effect->SetMatrix(effect->GetParameterByName(nullptr, "view_proj_matrix"), &identity);
    effect->SetMatrix(effect->GetParameterByName(nullptr, "world_matrix"), &world);
    effect->SetFloat(effect->GetParameterByName(nullptr, "aspect"), 1.0f);

    for (float coronaExp : {0.0f, 1.0f}) {
        SCOPED_TRACE(coronaExp);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10, 20, 30), 1.0f, 0);
        begin("burstel");
        drawSprite(coronaExp, {0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f});
        end();
        D3DCOLOR centre = pixel(SIZE / 2, SIZE / 2);
        // A brightness of 0 leaves the clear colour's red of 10, while a brightness of 1 with
        // white light saturates red to 255.
        EXPECT_EQ(red(centre), coronaExp == 0.0f ? 10 : 255);
        EXPECT_EQ(blue(pixel(1, 1)), 30);  // outside the sprite
    }
}

}  // namespace
}  // namespace kestravo
