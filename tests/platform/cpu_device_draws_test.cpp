// Draws queued together on the CPU device, as the show queues its sprites: each keeps its own
// uniforms and samplers, though the device keeps a draw's shading only where it changed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/cpu_device.h"
#include "platform/d3d9/renderer_choice.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

// Picks the CPU renderer before the base SetUp makes the device, and sets the choice back to Auto
// after teardown so later tests get the default.
class CpuDeviceDraws : public HeadlessDeviceTest {
  protected:
    void SetUp() override {
        setRendererChoice(RendererChoice::Cpu);
        HeadlessDeviceTest::SetUp();
        // Confirms the choice took effect; otherwise this test would run on another device.
        ASSERT_NE(dynamic_cast<CpuDevice*>(device), nullptr);
    }
    void TearDown() override {
        HeadlessDeviceTest::TearDown();
        setRendererChoice(RendererChoice::Auto);
    }
};

// Laid out for D3DFVF_XYZ | D3DFVF_TEX1: a position followed by one pair of texture coordinates.
struct SpriteVertex {
    float x, y, z, u, v;
};

TEST_F(CpuDeviceDraws, EachDrawKeepsItsOwnUniformsAndSamplers) {
    constexpr int WIDTH = 24, HEIGHT = 8;
    IDirect3DSurface9* target = makeTarget(WIDTH, HEIGHT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    IDirect3DTexture9* white = makeTexture(1, 1, 1, {{0xFFFFFFFFu}});
    IDirect3DTexture9* grey = makeTexture(1, 1, 1, {{0xFF808080u}});
    device->SetTexture(0, white);
    // Stage 0 holds white and stage 1 holds grey, so only the sampler's stage decides which
    // picture a sprite reads.
    device->SetTexture(1, grey);

    IShaderProgram* program = nullptr;
    std::string errors;
    ASSERT_EQ(device->CreateShaderProgram("// glsl SpriteCentre\n// glsl SpriteVS\n",
                                          "// glsl SpriteConstants\n// glsl SpritePS\n", &program,
                                          &errors),
              S_OK)
        << errors;
    ASSERT_EQ(device->SetShaderProgram(program), S_OK);
    // Identity matrices and ones for every shared uniform, so the sprites differ only in pos0,
    // lightColor and the sampler's stage.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float one = 1.0f;
    device->SetShaderFloats(program->GetUniformLocation("view_proj_matrix"), identity, 16);
    device->SetShaderFloats(program->GetUniformLocation("world_matrix"), identity, 16);
    device->SetShaderFloats(program->GetUniformLocation("aspect"), &one, 1);
    device->SetShaderFloats(program->GetUniformLocation("coronaExp"), &one, 1);
    const int corona = program->GetUniformLocation("Corona");
    device->SetShaderSampler(corona, 0);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);

    // Three sprites side by side, queued together: the second changes only uniforms, the third
    // only the stage its sampler reads.
    struct Sprite {
        float x;
        float colour[4];
        DWORD stage;
        D3DCOLOR expected;
    };
    // The sprites sit at x = -2/3, 0 and 2/3 in clip space, the middles of the picture's three
    // thirds. The third differs from the second only in reading grey stage 1.
    const Sprite sprites[] = {
        {-2.0f / 3.0f, {1, 0, 0, 1}, 0, 0xFFFF0000u},
        {0.0f, {0, 1, 0, 1}, 0, 0xFF00FF00u},
        {2.0f / 3.0f, {0, 1, 0, 1}, 1, 0x80008000u},
    };
    // The quad is 0.5 wide and 1.5 tall in clip space, which is 6 of the 24 columns and 6 of the 8
    // rows.
    const SpriteVertex quad[4] = {{-0.25f, -0.75f, 0.5f, 0, 1},
                                  {-0.25f, 0.75f, 0.5f, 0, 0},
                                  {0.25f, 0.75f, 0.5f, 1, 0},
                                  {0.25f, -0.75f, 0.5f, 1, 1}};
    for (const Sprite& sprite : sprites) {
        const float pos0[3] = {sprite.x, 0.0f, 0.0f};
        device->SetShaderFloats(program->GetUniformLocation("pos0"), pos0, 3);
        device->SetShaderFloats(program->GetUniformLocation("lightColor"), sprite.colour, 4);
        device->SetShaderSampler(corona, sprite.stage);
        // Nothing is read between the draws, so all three stay queued together until read flushes
        // them.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SpriteVertex)), S_OK);
    }
    const std::vector<D3DCOLOR> pixels = read(target);
    for (int s = 0; s < 3; ++s) {
        // The middle of each sprite's third of the picture.
        const int x = WIDTH / 6 + s * WIDTH / 3;
        EXPECT_EQ(pixels[std::size_t(HEIGHT / 2 * WIDTH + x)], sprites[s].expected)
            << "sprite " << s;
    }
    program->Release();
}

}  // namespace
}  // namespace kestravo::testing
