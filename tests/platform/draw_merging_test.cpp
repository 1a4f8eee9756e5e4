// Merged draws on the GL device: the same pictures as one GL draw per call, far fewer GL draws,
// and held draws sent before anything that could change their result.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "painter/burstel_painter.h"
#include "particles/particle.h"
#include "particles/ribbon_vertex.h"
#include "platform/d3d9/gl_draw_merging.h"
#include "platform/d3d9/instanced_shader.h"
#include "tests/platform/gl_test_support.h"
#include "world/camera.h"

namespace kestravo {
namespace {

using testing::red;

// Size of the headless back buffer. read(backBuffer) returns WIDTH × HEIGHT colours, row by row,
// as the opaque-rectangle test indexes them.
constexpr int WIDTH = 160, HEIGHT = 90;

// A small deterministic generator, apart from the show's rand().
class Dice {
  public:
    // Advances a 32-bit linear congruential state that wraps modulo 2^32. The top 24 bits become a
    // fraction in [0, 1), which is then scaled to [low, high).
    float next(float low, float high) {
        state_ = state_ * 1664525u + 1013904223u;
        return low + (high - low) * float(state_ >> 8) / float(1u << 24);
    }

  private:
    // A fixed seed, so every new Dice yields the same sequence and two runs of a scene draw
    // identical things.
    std::uint32_t state_ = 12345u;
};

class DrawMergingTest : public testing::HeadlessDeviceTest {
  protected:
    void SetUp() override {
        // The camera's projection is set from the same size as the device.
        makeDevice(WIDTH, HEIGHT, true);
        Settings settings;
        settings.displayWidth = WIDTH;
        settings.displayHeight = HEIGHT;
        camera.setProjection(settings);
        camera.update();
        ASSERT_EQ(painter.create(device, &settings), S_OK);
        // Right after creation the bound target is the back buffer. It is held so pictures can be
        // read from it and tests can switch back to it.
        ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), S_OK);
    }
    void TearDown() override {
        // Tests may leave merging off; it is turned back on before the painter and back buffer are
        // released.
        setDrawMerging(device, true);
        painter.release();
        safeRelease(backBuffer);
        HeadlessDeviceTest::TearDown();
    }

    // A place in front of the camera, within a box around what it looks at.
    D3DXVECTOR3 placeNearTarget(Dice& dice) {
        // r is a quarter of the eye-to-target distance, and y is kept at 1 or more.
        D3DXVECTOR3 target = camera.getTarget();
        D3DXVECTOR3 reach = camera.getEye() - target;
        float r = D3DXVec3Length(&reach) * 0.25f;
        return {target.x + dice.next(-r, r), std::max(1.0f, target.y + dice.next(-r, r)),
                target.z + dice.next(-r, r)};
    }

    SpriteDraw randomSprite(Dice& dice, int index) {
        D3DXVECTOR3 reach = camera.getEye() - camera.getTarget();
        // Sprite size is 1% to 4% of the camera distance, so it scales with how far the camera is.
        float size = D3DXVec3Length(&reach) * dice.next(0.01f, 0.04f);
        SpriteDraw sprite;
        sprite.device = device;
        sprite.coronaExp = dice.next(0.1f, 1.5f);
        sprite.position = placeNearTarget(dice);
        sprite.colour = {dice.next(0, 255), dice.next(0, 255), dice.next(0, 255),
                         dice.next(100, 255)};
        // Cycles through the sprite textures by index so every texture is used.
        sprite.textureIndex = index % SPRITE_TEXTURE_COUNT;
        // Height is half to twice the width, and the angle runs from 0 to about 2π.
        sprite.world =
            makeBillboardTransform(size, size * dice.next(0.5f, 2.0f), dice.next(0.0f, 6.28f));
        return sprite;
    }

    void drawSprites(int count) {
        // A fresh Dice per call draws the same sprites every time, which the picture comparisons
        // depend on.
        Dice dice;
        ASSERT_EQ(painter.beginSprites(camera), S_OK);
        for (int i = 0; i < count; ++i) {
            painter.drawSprite(randomSprite(dice, i));
        }
        painter.endBatch();
    }

    void drawLights(int count) {
        Dice dice;
        // MAX blending keeps the brightest light at each pixel; ADD is restored afterwards so
        // later drawing blends as before.
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
        ASSERT_EQ(painter.beginLights(), S_OK);
        for (int i = 0; i < count; ++i) {
            LightDraw light;
            light.device = device;
            light.coronaExp = dice.next(0.2f, 1.0f);
            light.position = {dice.next(-900, 900), dice.next(50, 400), dice.next(-900, 900)};
            light.colour = {dice.next(0, 255), dice.next(0, 255), dice.next(0, 255), 255};
            light.textureIndex = i % SPRITE_TEXTURE_COUNT;
            painter.drawLightSprite(light);
        }
        painter.endBatch();
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }

    // Ribbons as the emitters submit them: a texture, then the strip twice.
    void drawRibbons(int count) {
        Dice dice;
        ASSERT_EQ(painter.beginBelts(camera), S_OK);
        std::vector<RibbonVertex> strip;
        for (int r = 0; r < count; ++r) {
            // 2 to 13 vertex pairs per ribbon, since next(0, 12) is below 12. The two vertices of
            // a pair differ in the sign of the width and in the 0 or 1 field.
            int pairs = 2 + int(dice.next(0, 12));
            D3DXVECTOR3 at = placeNearTarget(dice);
            D3DXVECTOR3 step{dice.next(-60, 60), dice.next(-60, 60), dice.next(-60, 60)};
            D3DCOLOR colour = D3DCOLOR_ARGB(255, int(dice.next(0, 255)), int(dice.next(0, 255)),
                                            int(dice.next(0, 255)));
            D3DXVECTOR3 reach = camera.getEye() - camera.getTarget();
            float width = D3DXVec3Length(&reach) * dice.next(0.005f, 0.02f);
            strip.clear();
            for (int p = 0; p < pairs; ++p) {
                D3DXVECTOR3 next = at + step;
                float level = dice.next(0.2f, 1.0f);
                strip.push_back({at, next, colour, 0.0f, 0.5f, width, level});
                strip.push_back({at, next, colour, 1.0f, 0.5f, -width, level});
                at = next;
            }
            painter.selectSpriteTexture(r % SPRITE_TEXTURE_COUNT);
            // The ribbon vertex format is set after selecting the texture and before the raw strip
            // draws.
            device->SetFVF(RIBBON_FVF);
            for (int i = 0; i < 2; ++i) {
                // A strip of n vertices makes n - 2 triangles.
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(),
                                        RIBBON_STRIDE);
            }
        }
        painter.endBatch();
    }

    // Draws the scene with merging on or off into a back buffer cleared to opaque black with depth
    // 1, then reads the pixels back. Switching the merging mode must succeed.
    std::vector<D3DCOLOR> picture(bool merging, const std::function<void()>& scene) {
        EXPECT_TRUE(setDrawMerging(device, merging));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        scene();
        device->EndScene();
        return read(backBuffer);
    }

    void expectSamePicture(const std::function<void()>& scene) {
        std::vector<D3DCOLOR> oneByOne = picture(false, scene);
        std::vector<D3DCOLOR> merged = picture(true, scene);
        int lit = 0, different = 0;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            // A pixel counts as lit when its RGB is not zero; alpha is ignored.
            lit += (oneByOne[i] & 0xFFFFFFu) != 0;
            different += merged[i] != oneByOne[i];
        }
        // More than 5% of pixels must be lit, so an empty scene cannot pass as a match.
        EXPECT_GT(lit, int(merged.size() / 20)) << "the scene should light the picture";
        EXPECT_EQ(different, 0) << "pixels that differ of " << merged.size();
    }

    Camera camera;
    BurstelPainter painter;
    IDirect3DSurface9* backBuffer = nullptr;
};

TEST_F(DrawMergingTest, MergedPassesDrawTheSamePictures) {
    struct Case {
        const char* name;
        std::function<void()> scene;
    };
    const Case cases[] = {
        {"sprites of every texture, colour and shape", [this] { drawSprites(800); }},
        {"lights kept by the brightest", [this] { drawLights(300); }},
        {"ribbons", [this] { drawRibbons(300); }},
        {"sprites, ribbons and mirrored sprites",
         [this] {
             drawSprites(300);
             drawRibbons(100);
             // Mirrored sprites start their own batch after the ribbons, using a fresh Dice and
             // therefore the same sprite sequence.
             ASSERT_EQ(painter.beginMirroredSprites(camera), S_OK);
             Dice dice;
             for (int i = 0; i < 200; ++i) {
                 painter.drawSprite(randomSprite(dice, i));
             }
             painter.endBatch();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamePicture(c.scene);
    }
}

TEST_F(DrawMergingTest, AFireworksPassTakesAFewGlDraws) {
    device->BeginScene();
    // Only the difference in GL draw count over this scene is checked.
    std::uint64_t before = glDrawCallCount(device);
    drawSprites(20000);
    drawRibbons(2000);
    device->EndScene();
    std::uint64_t draws = glDrawCallCount(device) - before;
    EXPECT_GT(draws, 0u);
    // 22000 painter draws must fold into fewer than 50 GL draws.
    EXPECT_LT(draws, 50u);

    setDrawMerging(device, false);
    before = glDrawCallCount(device);
    drawSprites(100);
    EXPECT_GE(glDrawCallCount(device) - before, 90u) << "unmerged, nearly every sprite is drawn";
}

TEST_F(DrawMergingTest, HeldSpritesAreDrawnBeforeAnOpaqueRectangle) {
    std::vector<D3DCOLOR> pixels = picture(true, [&] {
        drawSprites(800);
        // Blending and depth are off, so the rectangle covers the left half outright. A held
        // sprite drawn after it would show through there.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        drawRect(0, 0, WIDTH / 2, HEIGHT, 0xFF102030u);
    });
    int lit = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            D3DCOLOR c = pixels[std::size_t(y) * WIDTH + x];
            if (x < WIDTH / 2) {
                // Every left-half pixel must be exactly the rectangle's colour.
                ASSERT_EQ(c, 0xFF102030u) << x << "," << y;
            } else {
                lit += (c & 0xFFFFFFu) != 0;
            }
        }
    }
    // The right half must show sprites, proving they were drawn and not dropped.
    EXPECT_GT(lit, 0);
}

TEST_F(DrawMergingTest, HeldDrawsAreSentBeforeWhatChangesTheirResult) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        // Sprites drawn with the old texture, before it is overwritten with black.
        {"texture rewritten",
         [this] {
             D3DLOCKED_RECT locked;
             IDirect3DTexture9* texture = painter.textureAt(0);
             // Locking and unlocking level 0 of the first sprite texture is the change here, and
             // held sprites must be sent before it.
             ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
             texture->UnlockRect(0);
         }},
        // Sprites held with blending on are added; the ones after it cover what is below.
        {"blending turned off",
         [this] {
             device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
             Dice dice;
             for (int i = 0; i < 100; ++i) {
                 painter.drawSprite(randomSprite(dice, i));
             }
         }},
        {"sampler filter changed",
         [this] {
             device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
             device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
             Dice dice;
             for (int i = 0; i < 100; ++i) {
                 painter.drawSprite(randomSprite(dice, i));
             }
         }},
        // Sprites drawn on the old target, not on the new one.
        {"target changed",
         [this] {
             IDirect3DSurface9* other = makeTarget(WIDTH, HEIGHT);
             device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
             device->SetRenderTarget(0, backBuffer);
             // The held sprites must reach the back buffer before the switch to other, so other
             // holds only the black clear.
             EXPECT_EQ(read(other), std::vector<D3DCOLOR>(WIDTH * HEIGHT, 0xFF000000u));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held within the pass: the change comes before the pass ends.
        auto scene = [&] {
            Dice dice;
            ASSERT_EQ(painter.beginSprites(camera), S_OK);
            for (int i = 0; i < 700; ++i) {
                painter.drawSprite(randomSprite(dice, i));
            }
            c.change();
            painter.endBatch();
        };
        // The one-by-one picture is the reference and must not be all black.
        std::vector<D3DCOLOR> oneByOne = picture(false, scene);
        EXPECT_NE(oneByOne, std::vector<D3DCOLOR>(oneByOne.size(), 0xFF000000u));
        // The painter is remade so the merged run starts from fresh painter resources, as the
        // first run did.
        painter.release();
        Settings settings;
        ASSERT_EQ(painter.create(device, &settings), S_OK);
        EXPECT_EQ(picture(true, scene), oneByOne);
    }
}

TEST(InstancedShader, FindsPlainUniformDeclarationsOnly) {
    struct Case {
        const char* vertex;
        const char* fragment;
        bool found;
    };
    const Case cases[] = {
        {"uniform mat4 m;\nuniform vec3 p;\nvoid main() { gl_Position = m * vec4(p, 1.0); }",
         "uniform float k;\nuniform sampler2D s;\nvoid main() { kvEmit(vec4(k)); }", true},
        {"uniform mat4 m, n;\nvoid main() {}", "void main() {}", false},
        {"uniform float a[4];\nvoid main() {}", "void main() {}", false},
        {"uniform int mode;\nvoid main() {}", "void main() {}", false},
        {"void main() { int i = gl_InstanceID; }", "void main() {}", false},
        {"void helper() {}", "void main() {}", false},
        {"uniform float k;\nvoid main() {}", "uniform vec2 k;\nvoid main() {}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex);
        std::vector<ShaderUniform> uniforms;
        // In these cases findShaderUniforms refuses a pair that declares two names in one
        // statement, an array, an int uniform, uses gl_InstanceID, lacks main in the vertex
        // shader, or gives one name two types.
        EXPECT_EQ(findShaderUniforms(c.vertex, c.fragment, &uniforms), c.found);
    }
    std::vector<ShaderUniform> uniforms;
    ASSERT_TRUE(findShaderUniforms(cases[0].vertex, cases[0].fragment, &uniforms));
    // The first case yields m, p, k and s, vertex uniforms first. k, the third, is declared only
    // in the fragment shader.
    ASSERT_EQ(uniforms.size(), 4u);
    EXPECT_EQ(uniforms[2].name, "k");
    EXPECT_FALSE(uniforms[2].inVertex);
    EXPECT_TRUE(uniforms[2].inFragment);
}

}  // namespace
}  // namespace kestravo
