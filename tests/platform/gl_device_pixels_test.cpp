// Pixels drawn by the GL device (headless, EGL surfaceless) and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/platform/gl_test_support.h"

namespace kestravo::testing {
namespace {

using PixelTest = HeadlessDeviceTest;

// Colours are 0xAARRGGBB.
constexpr D3DCOLOR RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;
constexpr D3DCOLOR BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

// Compares each 8-bit channel (shifts 0, 8, 16, 24 are blue, green, red, alpha) within tolerance,
// so rounding in the GL pipeline does not fail an exact match.
void expectNear(D3DCOLOR actual, D3DCOLOR expected, int tolerance, const char* what) {
    for (int shift : {0, 8, 16, 24}) {
        EXPECT_NEAR(channel(actual, shift), channel(expected, shift), tolerance)
            << what << ": got " << std::hex << actual << ", want " << expected;
    }
}

TEST_F(PixelTest, ClearAndColorFillCoverTheirRectangles) {
    IDirect3DSurface9* target = makeTarget(8, 4);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, BLUE, 1.0f, 0), S_OK);
    // RECT right and bottom are exclusive: this fills x 2 to 4 and y 1 to 2.
    RECT fill{2, 1, 5, 3};
    ASSERT_EQ(device->ColorFill(target, &fill, RED), S_OK);
    // Covers x 6 and 7 of row 0 only.
    RECT cleared{6, 0, 8, 1};
    ASSERT_EQ(device->Clear(1, &cleared, D3DCLEAR_TARGET, GREEN, 1.0f, 0), S_OK);
    std::vector<D3DCOLOR> pixels = read(target);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            D3DCOLOR want = BLUE;
            if (x >= 2 && x < 5 && y >= 1 && y < 3) {
                want = RED;
            } else if (x >= 6 && y == 0) {
                want = GREEN;
            }
            EXPECT_EQ(pixels[y * 8 + x], want) << x << "," << y;
        }
    }
}

TEST_F(PixelTest, BlendOperationsClampToTheTarget) {
    struct Case {
        const char* name;
        D3DBLENDOP op;
        int dest, source, expected;
    };
    // REVSUBTRACT is dest minus source (40 - 50 clamps to 0, 200 - 50 = 150); SUBTRACT is source
    // minus dest (200 - 50 = 150); MAX and MIN pick one side.
    const Case cases[] = {
        {"ADD saturates", D3DBLENDOP_ADD, 200, 100, 255},
        {"ADD", D3DBLENDOP_ADD, 50, 100, 150},
        {"REVSUBTRACT stops at 0", D3DBLENDOP_REVSUBTRACT, 40, 50, 0},
        {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT, 200, 50, 150},
        {"SUBTRACT", D3DBLENDOP_SUBTRACT, 50, 200, 150},
        {"MAX", D3DBLENDOP_MAX, 90, 60, 90},
        {"MIN", D3DBLENDOP_MIN, 90, 60, 60},
    };
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // ONE/ONE leaves the blend operation alone to decide the result.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (const Case& c : cases) {
        // Refilled for each case so each starts from its own dest value.
        device->ColorFill(target, nullptr, D3DCOLOR_ARGB(255, c.dest, c.dest, c.dest));
        device->SetRenderState(D3DRS_BLENDOP, c.op);
        // The half-pixel offsets cover all 16 pixels; index 5 is pixel (1, 1).
        drawRect(-0.5f, -0.5f, 3.5f, 3.5f, D3DCOLOR_ARGB(255, c.source, c.source, c.source));
        D3DCOLOR pixel = read(target)[5];
        EXPECT_EQ(red(pixel), c.expected) << c.name;
        EXPECT_EQ(blue(pixel), c.expected) << c.name;
    }
}

TEST_F(PixelTest, SourceAndDestColourFactorsSquareBothSides) {
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR);
    struct Case {
        int source, dest;
    };
    for (Case c : {Case{128, 64}, Case{200, 200}, Case{0, 255}}) {
        device->ColorFill(target, nullptr, D3DCOLOR_ARGB(255, c.dest, c.dest, c.dest));
        drawRect(-0.5f, -0.5f, 3.5f, 3.5f, D3DCOLOR_ARGB(255, c.source, c.source, c.source));
        // Each side is multiplied by itself over 255, summed, rounded and clamped: (128, 64) gives
        // (16384 + 4096 + 127) / 255 = 80, and (200, 200) would give 314, clamped to 255.
        int expected = std::min(255, (c.source * c.source + c.dest * c.dest + 127) / 255);
        EXPECT_NEAR(green(read(target)[0]), expected, 1) << c.source << " " << c.dest;
    }
}

TEST_F(PixelTest, BlendFactorColourWeightsTheSource) {
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->ColorFill(target, nullptr, BLACK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The white source is weighted per channel by this factor and the black dest adds nothing, so
    // the pixel equals the factor.
    device->SetRenderState(D3DRS_BLENDFACTOR, D3DCOLOR_ARGB(255, 255, 0, 128));
    drawRect(-0.5f, -0.5f, 3.5f, 3.5f, WHITE);
    expectNear(read(target)[0], D3DCOLOR_ARGB(255, 255, 0, 128), 1, "blend factor");
}

TEST_F(PixelTest, AlphaTestDiscardsByReferenceAndFunction) {
    struct Case {
        int alpha;
        D3DCMPFUNC func;
        DWORD ref;
        bool drawn;
    };
    // GREATER against 100 rejects alpha 100 while GREATEREQUAL keeps it; ALWAYS draws even alpha
    // 0, and NEVER draws nothing at all.
    const Case cases[] = {
        {0, D3DCMP_GREATER, 0, false},         {1, D3DCMP_GREATER, 0, true},
        {255, D3DCMP_GREATER, 0, true},        {100, D3DCMP_GREATER, 100, false},
        {100, D3DCMP_GREATEREQUAL, 100, true}, {0, D3DCMP_ALWAYS, 0, true},
        {200, D3DCMP_LESS, 128, false},        {200, D3DCMP_NEVER, 0, false},
    };
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // Alpha is taken from the vertex diffuse, so the quad's own alpha is what the test compares.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (const Case& c : cases) {
        device->ColorFill(target, nullptr, BLACK);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        drawRect(-0.5f, -0.5f, 3.5f, 3.5f, D3DCOLOR_ARGB(c.alpha, 255, 255, 255));
        // A drawn white fragment shows as red 255 over the black fill.
        EXPECT_EQ(red(read(target)[0]), c.drawn ? 255 : 0)
            << "alpha " << c.alpha << " func " << c.func << " ref " << c.ref;
    }
}

TEST_F(PixelTest, D16DepthTestingWithAndWithoutDepthWrites) {
    struct Case {
        const char* name;
        DWORD zwrite;
        float first, second;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {"nearer first hides farther", 1, 0.5f, 0.7f, RED},
        {"farther first is covered", 1, 0.7f, 0.5f, GREEN},
        {"equal depth passes LESSEQUAL", 1, 0.5f, 0.5f, GREEN},
        {"without writes the second always passes", 0, 0.5f, 0.7f, GREEN},
    };
    IDirect3DSurface9* target = makeTarget(4, 4);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(4, 4, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                                nullptr),
              S_OK);
    owned.push_back(depth);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    for (const Case& c : cases) {
        // Depth is cleared to 1 each case, so the first quad always passes; without depth writes
        // nothing is stored, and the second quad also compares against 1.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
        drawRect(-0.5f, -0.5f, 3.5f, 3.5f, RED, c.first);
        drawRect(-0.5f, -0.5f, 3.5f, 3.5f, GREEN, c.second);
        EXPECT_EQ(read(target)[5], c.expected) << c.name;
    }
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Depth is cleared to 0, where any depth test would reject 0.9, so blue appearing shows the
    // test is off.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 0.0f, 0);
    drawRect(-0.5f, -0.5f, 3.5f, 3.5f, BLUE, 0.9f);
    EXPECT_EQ(read(target)[5], BLUE) << "ZENABLE off ignores the depth surface";
}

TEST_F(PixelTest, PretransformedQuadsCoverPixelsAsOnDirect3D9) {
    struct Case {
        const char* name;
        float left, top, right, bottom;
        int coveredLeft, coveredTop, coveredRight, coveredBottom;  // inclusive; right < left: none
    };
    // Worked: 0 to 7 holds centres 0 to 6, since a right edge through a centre leaves it out; 2.5
    // to 3.5 holds only centre 3; 2 to 4 keeps 2 and 3.
    const Case cases[] = {
        // Pixel centres on whole numbers: edges through centres keep the top and left ones.
        {"0 to W-1 leaves the last row and column", 0, 0, 7, 5, 0, 0, 6, 4},
        {"half-pixel shift covers the target exactly", -0.5f, -0.5f, 7.5f, 5.5f, 0, 0, 7, 5},
        {"one pixel", 2.5f, 1.5f, 3.5f, 2.5f, 3, 2, 3, 2},
        {"through centres", 2, 1, 4, 3, 2, 1, 3, 2},
    };
    IDirect3DSurface9* target = makeTarget(8, 6);
    for (const Case& c : cases) {
        device->ColorFill(target, nullptr, BLACK);
        drawRect(c.left, c.top, c.right, c.bottom, WHITE);
        std::vector<D3DCOLOR> pixels = read(target);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                bool inside = x >= c.coveredLeft && x <= c.coveredRight && y >= c.coveredTop &&
                              y <= c.coveredBottom;
                EXPECT_EQ(pixels[y * 8 + x], inside ? WHITE : BLACK)
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PixelTest, DefaultCullingRemovesCounterClockwiseTrianglesOnScreen) {
    // Left half clockwise on screen (y down), right half counter-clockwise.
    const ColourVertex triangles[6] = {
        {-0.5f, -0.5f, 0.5f, 1, RED}, {1.5f, -0.5f, 0.5f, 1, RED}, {-0.5f, 3.5f, 0.5f, 1, RED},
        {2.5f, -0.5f, 0.5f, 1, BLUE}, {2.5f, 3.5f, 0.5f, 1, BLUE}, {3.5f, -0.5f, 0.5f, 1, BLUE},
    };
    struct Case {
        D3DCULL cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // CCW, the default, removes the counter-clockwise blue triangle, CW removes the red one, and
    // NONE keeps both.
    for (Case c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true},
                   Case{D3DCULL_NONE, true, true}}) {
        device->ColorFill(target, nullptr, BLACK);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, triangles, sizeof(ColourVertex));
        std::vector<D3DCOLOR> pixels = read(target);
        // Pixel 0 lies in the red triangle, pixel 3 (x 3 of row 0) in the blue one spanning x 2.5
        // to 3.5.
        EXPECT_EQ(pixels[0], c.clockwiseDrawn ? RED : BLACK) << "cull " << c.cull;
        EXPECT_EQ(pixels[3], c.counterClockwiseDrawn ? BLUE : BLACK) << "cull " << c.cull;
    }
}

TEST_F(PixelTest, StretchRectScalesDownWithLinearFiltering) {
    IDirect3DTexture9* sourceTexture = nullptr;
    IDirect3DSurface9* source = makeTarget(4, 2, &sourceTexture);
    // Halving four columns pairs them: linear filtering gives (0 + 100) / 2 = 50 and (200 + 40) /
    // 2 = 120.
    const int columns[4] = {0, 100, 200, 40};
    for (int x = 0; x < 4; ++x) {
        RECT column{x, 0, x + 1, 2};
        device->ColorFill(source, &column, D3DCOLOR_ARGB(255, columns[x], 0, 0));
    }
    IDirect3DSurface9* dest = makeTarget(2, 1);
    ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_LINEAR), S_OK);
    std::vector<D3DCOLOR> pixels = read(dest);
    EXPECT_NEAR(red(pixels[0]), 50, 1);
    EXPECT_NEAR(red(pixels[1]), 120, 1);

    // Right edge 5 is past the 4-wide source, so the call is refused.
    RECT outside{0, 0, 5, 2};
    EXPECT_EQ(device->StretchRect(source, &outside, dest, nullptr, D3DTEXF_LINEAR), E_FAIL);
}

TEST_F(PixelTest, AddressModesRepeatClampAndMirror) {
    // A two-texel texture (red, blue) sampled at u = -0.75, -0.25, 0.25, 0.75.
    IDirect3DTexture9* texture = makeTexture(2, 1, 1, {{RED, BLUE}});
    struct Case {
        D3DTEXTUREADDRESS mode;
        D3DCOLOR expected[4];
    };
    // Red covers u 0 to 0.5 and blue 0.5 to 1. WRAP maps -0.75 to 0.25 and -0.25 to 0.75; CLAMP
    // pins both negatives to 0; MIRROR reflects them to 0.75 and 0.25.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, {RED, BLUE, RED, BLUE}},
        {D3DTADDRESS_CLAMP, {RED, RED, RED, BLUE}},
        {D3DTADDRESS_MIRROR, {BLUE, RED, RED, BLUE}},
    };
    IDirect3DSurface9* target = makeTarget(4, 1);
    device->SetTexture(0, texture);
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        drawTexturedRect(-0.5f, -0.5f, 3.5f, 0.5f, -1.0f, 0.0f, 1.0f, 1.0f);
        std::vector<D3DCOLOR> pixels = read(target);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(pixels[x], c.expected[x]) << "mode " << c.mode << " pixel " << x;
        }
    }
}

TEST_F(PixelTest, MipFilterPicksTheLevelOfAMinifiedTexture) {
    // 8 x 8 drawn into 2 x 2: a quarter of the size, level 2.
    std::vector<std::vector<D3DCOLOR>> levels = {
        std::vector<D3DCOLOR>(64, RED), std::vector<D3DCOLOR>(16, GREEN),
        std::vector<D3DCOLOR>(4, BLUE), std::vector<D3DCOLOR>(1, WHITE)};
    // Level count 0 asks for the full chain 8, 4, 2, 1, so the four vectors fill four levels.
    IDirect3DTexture9* texture = makeTexture(8, 8, 0, levels);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    struct Case {
        D3DTEXTUREFILTERTYPE mip;
        D3DCOLOR expected;
    };
    IDirect3DSurface9* target = makeTarget(2, 2);
    device->SetTexture(0, texture);
    // Without a mip filter only level 0 is sampled, giving red; POINT picks a single smaller
    // level, giving blue.
    for (Case c : {Case{D3DTEXF_NONE, RED}, Case{D3DTEXF_POINT, BLUE}}) {
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        drawTexturedRect(-0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1);
        EXPECT_EQ(read(target)[0], c.expected) << "mip filter " << c.mip;
    }
}

TEST_F(PixelTest, TopRowIsVZeroInTexturesAndRenderTargets) {
    // A render target whose top half is red, drawn through the 3D path onto another target.
    IDirect3DTexture9* picture = nullptr;
    // makeTarget also hands back the texture behind the surface, so what is drawn into it can be
    // sampled.
    IDirect3DSurface9* source = makeTarget(2, 2, &picture);
    device->ColorFill(source, nullptr, BLUE);
    RECT top{0, 0, 2, 1};
    device->ColorFill(source, &top, RED);
    IDirect3DSurface9* target = makeTarget(2, 4);
    struct Vertex {
        float x, y, z, u, v;
    };
    // Clip space y up: the vertex at y = 1 is the top of the picture.
    const Vertex quad[4] = {
        {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device->SetTexture(0, picture);
    // Culling off, so the strip's winding does not matter.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), S_OK);
    // Rows 0 and 1 show the red top half, rows 2 and 3 the blue; pixels[1 * 2] is row 1, column 0
    // and pixels[3 * 2 + 1] is row 3, column 1.
    std::vector<D3DCOLOR> pixels = read(target);
    EXPECT_EQ(pixels[0], RED);
    EXPECT_EQ(pixels[1 * 2], RED);
    EXPECT_EQ(pixels[2 * 2], BLUE);
    EXPECT_EQ(pixels[3 * 2 + 1], BLUE);
}

TEST_F(PixelTest, TextureStagesModulateOrSelect) {
    IDirect3DTexture9* texture = makeTexture(1, 1, 1, {{D3DCOLOR_ARGB(255, 200, 100, 50)}});
    IDirect3DSurface9* target = makeTarget(2, 2);
    device->SetTexture(0, texture);
    struct Case {
        DWORD op, arg1, arg2;
        D3DCOLOR expected;
    };
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(255, 128, 255, 0);
    // MODULATE multiplies per channel over 255: 200 x 128 / 255 is about 100, 100 x 255 / 255 =
    // 100, 50 x 0 = 0. SELECTARG1 returns whichever input is placed first.
    const Case cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DCOLOR_ARGB(255, 100, 100, 0)},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DCOLOR_ARGB(255, 200, 100, 50)},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, diffuse},
    };
    for (const Case& c : cases) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        drawTexturedRect(-0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1, diffuse);
        expectNear(read(target)[0], c.expected, 1, "stage 0");
    }
}

TEST_F(PixelTest, VertexBuffersAndIndexedDrawsReachThePicture) {
    IDirect3DSurface9* target = makeTarget(4, 4);
    device->ColorFill(target, nullptr, BLACK);
    const ColourVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, GREEN},
                                  {3.5f, -0.5f, 0.5f, 1, GREEN},
                                  {-0.5f, 1.5f, 0.5f, 1, GREEN},
                                  {3.5f, 1.5f, 0.5f, 1, GREEN}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              S_OK);
    owned.push_back(buffer);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), S_OK);
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, buffer, 0, sizeof(ColourVertex));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    // Start vertex 1 with two strip triangles needs vertices 1 to 4, one past the four in the
    // buffer, so the draw fails.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), E_FAIL) << "past the end";

    // Bottom half through indexes that start at vertex 2 of the data.
    const ColourVertex vertices[6] = {{},
                                      {},
                                      {-0.5f, 1.5f, 0.5f, 1, RED},
                                      {3.5f, 1.5f, 0.5f, 1, RED},
                                      {-0.5f, 3.5f, 0.5f, 1, RED},
                                      {3.5f, 3.5f, 0.5f, 1, RED}};
    // Both triangles use only vertices 2 to 5; the two empty entries before them are never read,
    // matching the minimum index 2 and the four vertices named in the call below.
    const std::uint16_t indexes[6] = {2, 3, 4, 4, 3, 5};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indexes, false, vertices,
                                             sizeof(ColourVertex)),
              S_OK);
    std::vector<D3DCOLOR> pixels = read(target);
    // The buffered strip fills rows 0 and 1 in green, the indexed triangles rows 2 and 3 in red.
    EXPECT_EQ(pixels[0], GREEN);
    EXPECT_EQ(pixels[4 + 3], GREEN);
    EXPECT_EQ(pixels[2 * 4], RED);
    EXPECT_EQ(pixels[3 * 4 + 3], RED);
}

TEST_F(PixelTest, VerticesWithoutColourAreWhite) {
    // The sky gradient's format: position and texture coordinates only.
    IDirect3DTexture9* texture = makeTexture(1, 1, 1, {{D3DCOLOR_ARGB(255, 10, 20, 30)}});
    IDirect3DSurface9* target = makeTarget(2, 2);
    drawRect(-0.5f, -0.5f, 1.5f, 1.5f, RED);  // a coloured draw first
    device->SetTexture(0, texture);
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const Vertex quad[4] = {{-0.5f, -0.5f, 1, 1, 0, 0},
                            {1.5f, -0.5f, 1, 1, 1, 0},
                            {1.5f, 1.5f, 1, 1, 1, 1},
                            {-0.5f, 1.5f, 1, 1, 0, 1}};
    // With no diffuse in the format the vertex colour counts as white, so the pixel equals the
    // texel, with no red carried over from the earlier draw.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), S_OK);
    // Index 3 is pixel (1, 1) of the 2 x 2 target.
    EXPECT_EQ(read(target)[3], D3DCOLOR_ARGB(255, 10, 20, 30));
}

}  // namespace
}  // namespace kestravo::testing
