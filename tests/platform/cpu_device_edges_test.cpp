// The CPU device at its edges: what it does not draw is refused where it is made or set, with
// a message naming it; sizes up to the GL device's largest work and larger ones are refused;
// wild vertices, indexes and counts never reach outside a buffer (run under the sanitizers
// with KESTRAVO_SANITIZE=ON); draws queued together keep what each was given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/cpu/cpu_device.h"
#include "platform/d3d9/renderer_choice.h"
#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class CpuDeviceEdges : public HeadlessDeviceTest {
  protected:
    void SetUp() override {
        setRendererChoice(RendererChoice::Cpu);
        HeadlessDeviceTest::SetUp();
        ASSERT_NE(dynamic_cast<CpuDevice*>(device), nullptr);
    }
    void TearDown() override {
        HeadlessDeviceTest::TearDown();
        setRendererChoice(RendererChoice::Auto);
    }

    // The sprite program, made current with the matrices of a screen-sized world, full
    // brightness and the picture of the stage its sampler is set to (the caller sets the
    // sprite's place and colour).
    IShaderProgram* useSpriteProgram() {
        IShaderProgram* program = nullptr;
        std::string errors;
        EXPECT_EQ(device->CreateShaderProgram("// glsl SpriteCentre\n// glsl SpriteVS\n",
                                              "// glsl SpriteConstants\n// glsl SpritePS\n",
                                              &program, &errors),
                  S_OK)
            << errors;
        EXPECT_EQ(device->SetShaderProgram(program), S_OK);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float one = 1.0f;
        device->SetShaderFloats(program->GetUniformLocation("view_proj_matrix"), identity, 16);
        device->SetShaderFloats(program->GetUniformLocation("world_matrix"), identity, 16);
        device->SetShaderFloats(program->GetUniformLocation("aspect"), &one, 1);
        device->SetShaderFloats(program->GetUniformLocation("coronaExp"), &one, 1);
        device->SetShaderSampler(program->GetUniformLocation("Corona"), 0);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        return program;
    }

    // The call's result, and what it told on standard error.
    template <typename Call>
    std::string told(Call call, HRESULT expected) {
        ::testing::internal::CaptureStderr();
        HRESULT result = call();
        std::string text = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, expected) << text;
        return text;
    }
};

TEST_F(CpuDeviceEdges, WhatItDoesNotDrawIsRefusedWhereItIsMadeOrSetWithItsName) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_NE(told(
                  [&] {
                      return device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED,
                                                   &texture, nullptr);
                  },
                  E_FAIL)
                  .find("D3DFMT_R5G6B5"),
              std::string::npos);
    EXPECT_EQ(texture, nullptr);
    IDirect3DSurface9* depth = nullptr;
    EXPECT_NE(told(
                  [&] {
                      return device->CreateDepthStencilSurface(
                          4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr);
                  },
                  E_FAIL)
                  .find("D3DFMT_X8R8G8B8"),
              std::string::npos);
    EXPECT_NE(told([&] { return device->SetRenderState(D3DRS_BLENDOP, 99); }, E_FAIL)
                  .find("D3DRS_BLENDOP"),
              std::string::npos);
    EXPECT_NE(told([&] { return device->SetSamplerState(0, D3DSAMP_ADDRESSU, 7); }, E_FAIL)
                  .find("D3DSAMP_ADDRESSU"),
              std::string::npos);
    EXPECT_NE(told([&] { return device->SetTextureStageState(0, D3DTSS_COLOROP, 13); }, E_FAIL)
                  .find("D3DTSS_COLOROP"),
              std::string::npos);
    EXPECT_NE(told([&] { return device->SetFVF(0x1000); }, E_FAIL).find("vertex format"),
              std::string::npos);
    DWORD value = 0;
    device->GetRenderState(D3DRS_BLENDOP, &value);
    EXPECT_EQ(value, DWORD{D3DBLENDOP_ADD}) << "a refused value is not kept";

    // A shader without a program of the CPU device's own fails at load, naming it.
    IShaderProgram* program = nullptr;
    std::string errors;
    EXPECT_EQ(device->CreateShaderProgram("// glsl common\n// glsl spriteVertex\nvoid main(){}",
                                          "// glsl BeltPS\nvoid main(){}", &program, &errors),
              E_FAIL);
    EXPECT_EQ(program, nullptr);
    EXPECT_NE(errors.find("'common, spriteVertex'"), std::string::npos) << errors;
    // Programs that exist but do not link (an input no output feeds) fail too.
    EXPECT_EQ(
        device->CreateShaderProgram("// glsl LightVS\n", "// glsl BeltPS\n", &program, &errors),
        E_FAIL);
    EXPECT_NE(errors.find("colour0"), std::string::npos) << errors;
}

TEST_F(CpuDeviceEdges, SizesUpToTheLargestWorkAndLargerOnesAreRefused) {
    struct Size {
        UINT width, height;
        bool works;
    };
    const Size sizes[] = {
        {CpuDevice::MAX_SURFACE_SIZE, 2, true},
        {2, CpuDevice::MAX_SURFACE_SIZE, true},
        {CpuDevice::MAX_SURFACE_SIZE + 1, 2, false},
        {2, CpuDevice::MAX_SURFACE_SIZE + 1, false},
        {0, 16, false},
        {0xFFFFFFF0u, 0xFFFFFFF0u, false},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        IDirect3DTexture9* texture = nullptr;
        const HRESULT expected = size.works ? S_OK : E_FAIL;
        told(
            [&] {
                return device->CreateTexture(size.width, size.height, 1, D3DUSAGE_RENDERTARGET,
                                             D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr);
            },
            expected);
        if (texture == nullptr) {
            continue;
        }
        // Drawn into over its whole size, and read back whole.
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        ASSERT_EQ(device->SetRenderTarget(0, surface), S_OK);
        ASSERT_EQ(device->SetDepthStencilSurface(nullptr), S_OK);
        device->SetFVF(SCREEN_FVF);
        const float w = float(size.width), h = float(size.height);
        const ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFF102030u},
                                      {w - 0.5f, -0.5f, 0.5f, 1.0f, 0xFF102030u},
                                      {w - 0.5f, h - 0.5f, 0.5f, 1.0f, 0xFF102030u},
                                      {-0.5f, h - 0.5f, 0.5f, 1.0f, 0xFF102030u}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), S_OK);
        std::vector<D3DCOLOR> pixels(std::size_t(size.width) * size.height);
        EXPECT_EQ(device->ReadSurfacePixels(surface, pixels.data()), S_OK);
        EXPECT_EQ(pixels.front(), 0xFF102030u);
        EXPECT_EQ(pixels.back(), 0xFF102030u);
        safeRelease(surface);
        texture->Release();
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    told(
        [&] {
            return device->CreateVertexBuffer(0xFFFFFFFFu, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr);
        },
        E_FAIL);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(CpuDeviceEdges, WildVerticesIndexesAndCountsStayInsideTheirBuffers) {
    IDirect3DSurface9* target = makeTarget(32, 32);
    device->ColorFill(target, nullptr, 0xFF000000u);
    device->SetFVF(SCREEN_FVF);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float wild[][2] = {{1e30f, -1e30f}, {inf, 0.0f}, {nan, 5.0f}, {-1e9f, 1e9f}};
    for (const auto& corner : wild) {
        const ScreenVertex triangle[3] = {{corner[0], corner[1], 0.5f, 1.0f, 0xFFFFFFFFu},
                                          {16.0f, 1e20f, 0.5f, 1e-30f, 0xFFFFFFFFu},
                                          {-3.0f, 20.0f, nan, 0.0f, 0xFFFFFFFFu}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)),
                  S_OK);
    }
    read(target);  // draws what is queued

    // Indexes outside the vertices given refuse the whole draw.
    const ScreenVertex three[3] = {
        {0, 0, 0.5f, 1, 0xFFFFFFFFu}, {30, 0, 0.5f, 1, 0xFFFFFFFFu}, {0, 30, 0.5f, 1, 0xFFFFFFFFu}};
    const std::uint16_t outside[3] = {0, 1, 3};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, outside, false, three,
                                             sizeof(ScreenVertex)),
              E_FAIL);
    const std::uint32_t below[3] = {0, 1, 2};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 2, 1, below, true, three,
                                             sizeof(ScreenVertex)),
              E_FAIL);
    // A stride too small for the vertex format is refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, three, 8), E_FAIL);
    // Lines and points are not drawn: refused.
    told([&] { return device->DrawPrimitiveUP(D3DPT_LINELIST, 1, three, sizeof(ScreenVertex)); },
         E_FAIL);

    // Counts and offsets past a vertex buffer's end, however large, are refused.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(
        device->CreateVertexBuffer(sizeof three, 0, SCREEN_FVF, D3DPOOL_MANAGED, &buffer, nullptr),
        S_OK);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(8, 0xFFFFFFF8u, &data, 0), E_FAIL);
    EXPECT_EQ(buffer->Lock(0xFFFFFFFFu, 0, &data, 0), E_FAIL);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex)), S_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), E_FAIL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 0x55555556u), E_FAIL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0xFFFFFFFFu), E_FAIL);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), S_OK);
    buffer->Release();

    // A rectangle outside the surface is refused or clipped, never written past its edge.
    const RECT beyond{-100, -100, 1 << 30, 1 << 30};
    EXPECT_EQ(device->ColorFill(target, &beyond, 0xFF00FF00u), S_OK);
    const RECT nothing{40, 40, 50, 50};
    EXPECT_EQ(device->ColorFill(target, &nothing, 0xFF00FF00u), E_FAIL);
    EXPECT_EQ(device->Clear(1, &beyond, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), S_OK);
    EXPECT_EQ(read(target)[32 * 32 - 1], 0xFF0000FFu);
}

struct SpriteVertex {
    float x, y, z, u, v;
};

// Draws queued together, as the show queues its sprites, each keep their own uniforms and
// samplers, though the device keeps a draw's shading only where it changed.
TEST_F(CpuDeviceEdges, DrawsQueuedTogetherKeepTheirOwnUniformsAndSamplers) {
    constexpr int WIDTH = 24, HEIGHT = 8;
    IDirect3DSurface9* target = makeTarget(WIDTH, HEIGHT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    IDirect3DTexture9* white = makeTexture(1, 1, 1, {{0xFFFFFFFFu}});
    IDirect3DTexture9* grey = makeTexture(1, 1, 1, {{0xFF808080u}});
    device->SetTexture(0, white);
    device->SetTexture(1, grey);

    IShaderProgram* program = useSpriteProgram();
    ASSERT_NE(program, nullptr);
    const int corona = program->GetUniformLocation("Corona");

    // Three sprites side by side, queued together: the second changes only uniforms, the third
    // only the stage its sampler reads.
    struct Sprite {
        float x;
        float colour[4];
        DWORD stage;
        D3DCOLOR expected;
    };
    const Sprite sprites[] = {
        {-2.0f / 3.0f, {1, 0, 0, 1}, 0, 0xFFFF0000u},
        {0.0f, {0, 1, 0, 1}, 0, 0xFF00FF00u},
        {2.0f / 3.0f, {0, 1, 0, 1}, 1, 0x80008000u},
    };
    const SpriteVertex quad[4] = {{-0.25f, -0.75f, 0.5f, 0, 1},
                                  {-0.25f, 0.75f, 0.5f, 0, 0},
                                  {0.25f, 0.75f, 0.5f, 1, 0},
                                  {0.25f, -0.75f, 0.5f, 1, 1}};
    for (const Sprite& sprite : sprites) {
        const float pos0[3] = {sprite.x, 0.0f, 0.0f};
        device->SetShaderFloats(program->GetUniformLocation("pos0"), pos0, 3);
        device->SetShaderFloats(program->GetUniformLocation("lightColor"), sprite.colour, 4);
        device->SetShaderSampler(corona, sprite.stage);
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

// A picture whose texels are all grey is sampled in one colour channel for all three; written
// into afterwards (filled with a colour), or coloured from the start, it is sampled in each.
TEST_F(CpuDeviceEdges, GreyPicturesKeepTheirColoursOnceWritten) {
    constexpr int WIDTH = 8, HEIGHT = 8;
    IDirect3DSurface9* target = makeTarget(WIDTH, HEIGHT);
    IShaderProgram* program = useSpriteProgram();
    ASSERT_NE(program, nullptr);
    const float pos0[3] = {0.0f, 0.0f, 0.0f}, white[4] = {1, 1, 1, 1};
    device->SetShaderFloats(program->GetUniformLocation("pos0"), pos0, 3);
    device->SetShaderFloats(program->GetUniformLocation("lightColor"), white, 4);
    for (DWORD state : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER}) {
        device->SetSamplerState(0, D3DSAMPLERSTATETYPE(state), D3DTEXF_LINEAR);
    }
    // A sprite over the whole picture, its texture's two levels (4 x 4 and 2 x 2) alike.
    const SpriteVertex quad[4] = {
        {-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
    auto drawn = [&](IDirect3DTexture9* texture) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->SetTexture(0, texture);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SpriteVertex)), S_OK);
        return read(target)[std::size_t(HEIGHT / 2 * WIDTH + WIDTH / 2)];
    };
    const std::vector<D3DCOLOR> grey[2] = {std::vector<D3DCOLOR>(16, 0xFF606060u),
                                           std::vector<D3DCOLOR>(4, 0xFF606060u)};
    const std::vector<D3DCOLOR> coloured[2] = {std::vector<D3DCOLOR>(16, 0xFF603010u),
                                               std::vector<D3DCOLOR>(4, 0xFF603010u)};
    IDirect3DTexture9* greyTexture = makeTexture(4, 4, 2, {grey[0], grey[1]});
    EXPECT_EQ(drawn(greyTexture), 0x60606060u);
    EXPECT_EQ(drawn(makeTexture(4, 4, 2, {coloured[0], coloured[1]})), 0x60603010u);
    // One level of the grey picture filled with a colour: both levels are sampled in each.
    for (UINT level = 0; level < 2; ++level) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(greyTexture->GetSurfaceLevel(level, &surface), S_OK);
        EXPECT_EQ(device->ColorFill(surface, nullptr, 0xFF603010u), S_OK);
        surface->Release();
    }
    EXPECT_EQ(drawn(greyTexture), 0x60603010u);
    program->Release();
}

}  // namespace
}  // namespace kestravo::testing
