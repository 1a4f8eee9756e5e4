// The CPU rasteriser's tinted screen quads drawn together (two rows at a time, each in one vector
// pass) give bit for bit what the same quads give drawn one by one through the plain loops:
// quads that light one channel or several, added by ONE or by their alpha or kept the larger of,
// magnified, one texel a pixel, minified, mirrored and upside down, running over the texture's
// edges in each address mode, from textures of an odd size and of a texel or two, into targets
// with and without alpha, in runs longer than one band's run holds. Tinted quads put in place
// (not blended, as the sky's gradient) give bit for bit what the fixed-function program gives.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/fixed_function.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo::testing {
namespace {

struct Quad {
    float left, top, right, bottom;  // in pixels
    float u0, v0, u1, v1;            // texture coordinates at the left top and right bottom
    float colour[4];
    DWORD srcBlend;
    DWORD blendOp = D3DBLENDOP_ADD;
    bool blend = true;
};

// How a quad is drawn: tinted quads drawn together or one by one, or through the
// fixed-function program (stage 0 modulating the texture by the diffuse colour, the diffuse
// alpha).
enum class Path { Together, OneByOne, Program };

constexpr int WIDTH = 150, HEIGHT = 70;

struct TextureSize {
    int width, height;
};

std::vector<std::uint32_t> draw(Path path, bool targetAlpha, DWORD address, TextureSize size,
                                const std::vector<Quad>& quads, std::uint64_t* written) {
    // A texture of unrelated channels.
    const int texWidth = size.width, texHeight = size.height;
    std::vector<std::uint32_t> texture(std::size_t(texWidth) * texHeight);
    unsigned seed = 2024;
    for (std::uint32_t& texel : texture) {
        seed = seed * 1103515245u + 12345u;
        texel = seed ^ (seed >> 13);
    }
    std::vector<std::uint32_t> picture(std::size_t(WIDTH) * HEIGHT);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = std::uint32_t(i * 2654435761u) & 0x7f7f7f7fu;
    }
    BandPool pool(2);
    CpuRasteriser rasteriser(&pool);
    rasteriser.setFusedTintedRuns(path == Path::Together);
    CpuTarget target;
    target.colour = picture.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    target.hasAlpha = targetAlpha;
    rasteriser.setTarget(target);

    const CpuLevel level{texWidth, texHeight, texture.data()};
    SamplerStates sampler = defaultSamplerStates();
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = address;
    for (const Quad& q : quads) {
        CpuShading shading;
        shading.run = fixedFunctionFragmentProgram().run;
        shading.varyings = 6;
        shading.samplers[0].bind(&level, 1, true, sampler);
        shading.states.blend = q.blend;
        shading.states.srcBlend = q.srcBlend;
        shading.states.blendOp = q.blendOp;
        shading.states.destBlend = D3DBLEND_ONE;
        shading.tintedTexture = path != Path::Program;
        // The fixed-function uniforms, each at a place of its own.
        const float stage[] = {1.0f,
                               float(D3DTOP_MODULATE),
                               float(D3DTA_TEXTURE),
                               float(D3DTA_DIFFUSE),
                               float(D3DTOP_SELECTARG1),
                               float(D3DTA_DIFFUSE),
                               float(D3DTA_CURRENT)};
        for (int i = 0; i < 7; ++i) {
            shading.offsets[std::size_t(FF_HAS_TEXTURE + i)] = std::uint8_t(32 + i);
            shading.uniforms[std::size_t(32 + i)] = stage[i];
        }
        rasteriser.beginDraw(shading);
        std::uint32_t first = 0;
        CpuVertexOut* v = rasteriser.addVertices(4, &first);
        const float x[4] = {q.left, q.right, q.right, q.left};
        const float y[4] = {q.top, q.top, q.bottom, q.bottom};
        const float u[4] = {q.u0, q.u1, q.u1, q.u0};
        const float t[4] = {q.v0, q.v0, q.v1, q.v1};
        for (int i = 0; i < 4; ++i) {
            v[i] = CpuVertexOut{};
            v[i].position[0] = x[i] * 2.0f / WIDTH - 1.0f;
            v[i].position[1] = 1.0f - y[i] * 2.0f / HEIGHT;
            v[i].position[3] = 1.0f;
            for (int ch = 0; ch < 4; ++ch) {
                v[i].varyings[ch] = q.colour[ch];
            }
            v[i].varyings[4] = u[i];
            v[i].varyings[5] = t[i];
        }
        rasteriser.addTriangle(first, first + 1, first + 2);
        rasteriser.addTriangle(first, first + 2, first + 3);
    }
    rasteriser.finish();
    *written = rasteriser.pixelsWritten();
    return picture;
}

// The quads drawn both ways give the same pixels, bit for bit, and count the same written.
::testing::AssertionResult drawnAlike(Path first, Path second, bool targetAlpha, DWORD address,
                                      TextureSize size, const std::vector<Quad>& quads) {
    std::uint64_t writtenFirst = 0, writtenSecond = 0;
    const std::vector<std::uint32_t> a =
        draw(first, targetAlpha, address, size, quads, &writtenFirst);
    const std::vector<std::uint32_t> b =
        draw(second, targetAlpha, address, size, quads, &writtenSecond);
    if (writtenFirst != writtenSecond) {
        return ::testing::AssertionFailure()
               << writtenFirst << " pixels written one way, " << writtenSecond << " the other";
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return ::testing::AssertionFailure()
                   << "pixel " << i % WIDTH << "," << i / WIDTH << ": " << std::hex << a[i]
                   << " one way, " << b[i] << " the other";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(TintedRuns, DrawnTogetherAsDrawnOneByOne) {
    const float w = WIDTH, h = HEIGHT;
    const std::vector<Quad> quads = {
        // The smoke layer: blue at full size, green and red enlarged, each lit at full weight.
        {0.0f, 0.0f, w - 1.0f, h - 1.0f, 0, 0, 1, 1, {0, 0, 1, 1}, D3DBLEND_SRCALPHA},
        {-0.04f * w,
         -0.04f * h,
         1.04f * w - 1.0f,
         1.04f * h - 1.0f,
         0,
         0,
         1,
         1,
         {0, 1, 0, 1},
         D3DBLEND_SRCALPHA},
        {-0.08f * w,
         -0.08f * h,
         1.08f * w - 1.0f,
         1.08f * h - 1.0f,
         0,
         0,
         1,
         1,
         {1, 0, 0, 1},
         D3DBLEND_SRCALPHA},
        // Several channels, weighted by a partial alpha or added by ONE.
        {3.5f,
         2.25f,
         120.0f,
         60.0f,
         -0.3f,
         0.1f,
         1.4f,
         1.2f,
         {0.12f, 0.12f, 0.14f, 0.6f},
         D3DBLEND_SRCALPHA},
        {10.0f, 5.0f, 80.0f, 50.0f, 0, 0, 1, 1, {0.9f, 0.0f, 0.7f, 1.0f}, D3DBLEND_ONE},
        // One texel a pixel, minified, mirrored (u running back) and a dark one.
        {20.0f, 30.0f, 20.0f + 37.0f, 30.0f + 23.0f, 0, 0, 1, 1, {0, 1, 0, 1}, D3DBLEND_ONE},
        // The smoke layer's dim copy of the cloud: every channel tinted, a texel a pixel (of the
        // odd size), over the whole picture.
        {0.0f,
         0.0f,
         w - 1.0f,
         h - 1.0f,
         0,
         0,
         (w - 1.0f) / 37.0f,
         (h - 1.0f) / 23.0f,
         {30.0f / 255.0f, 30.0f / 255.0f, 35.0f / 255.0f, 1},
         D3DBLEND_SRCALPHA},
        {0.0f, 10.0f, 15.0f, 40.0f, -1.0f, 0.0f, 2.0f, 1.0f, {1, 0, 0, 0.8f}, D3DBLEND_SRCALPHA},
        {40.0f, 0.0f, 149.0f, 69.0f, 1.3f, -0.2f, -0.4f, 1.1f, {0, 0, 0.5f, 1}, D3DBLEND_ONE},
        {5.0f, 5.0f, 60.0f, 60.0f, 0, 0, 1, 1, {0, 0, 0, 0.5f}, D3DBLEND_SRCALPHA},
        // Far inside the texture, rows running down it and (upside down) up it.
        {0.0f, 0.0f, w, h, 0.05f, 0.1f, 0.6f, 0.8f, {1, 0, 0, 1}, D3DBLEND_ONE},
        {0.0f, 0.0f, w, h, 0.1f, 0.9f, 0.5f, 0.1f, {0, 1, 0, 1}, D3DBLEND_ONE},
        // The larger of the target and the source (no factors), over the edges and inside.
        {-3.0f,
         -2.0f,
         w + 3.0f,
         h + 2.0f,
         0,
         0,
         1,
         1,
         {0.94f, 0.94f, 0.94f, 1},
         D3DBLEND_SRCALPHA,
         D3DBLENDOP_MAX},
        {0.0f,
         0.0f,
         w,
         h,
         0.1f,
         0.2f,
         0.7f,
         0.6f,
         {1, 0, 1, 0.3f},
         D3DBLEND_SRCALPHA,
         D3DBLENDOP_MAX},
        // More quads than one run holds, all over the picture.
        {0.0f, 0.0f, w, h, 0.2f, 0.3f, 0.8f, 0.7f, {0, 0, 1, 1}, D3DBLEND_ONE},
        {-5.0f, -5.0f, w + 5.0f, h + 5.0f, 0, 0, 1, 1, {1, 0, 0, 1}, D3DBLEND_ONE},
    };
    // Each quad alone (where no sum saturates), then all of them as one long run.
    std::vector<std::vector<Quad>> draws;
    for (const Quad& quad : quads) {
        draws.push_back({quad});
    }
    draws.push_back(quads);
    // An odd size, and ones too small for a group of texels.
    for (TextureSize size : {TextureSize{37, 23}, TextureSize{1, 1}, TextureSize{9, 2}}) {
        for (bool targetAlpha : {true, false}) {
            for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR}) {
                for (std::size_t d = 0; d < draws.size(); ++d) {
                    SCOPED_TRACE(::testing::Message()
                                 << "texture " << size.width << "x" << size.height
                                 << " target alpha " << targetAlpha << " address " << address
                                 << " draw " << d);
                    ASSERT_TRUE(drawnAlike(Path::Together, Path::OneByOne, targetAlpha, address,
                                           size, draws[d]));
                }
            }
        }
    }
}

TEST(TintedRuns, PutInPlaceAsTheFixedFunctionProgramPutsThem) {
    const float w = WIDTH, h = HEIGHT;
    auto put = [](Quad q) {
        q.blend = false;
        return q;
    };
    const std::vector<Quad> quads = {
        // The sky: rows level across the texture's one row (one colour each), over the whole
        // target, then tilted a little and far, so that the colour changes along the rows.
        put({0.0f, 0.0f, w, h, 0.3f, 0.5f, 0.3f, 0.5f, {1, 1, 1, 1}, D3DBLEND_SRCALPHA}),
        put({0.0f, 0.0f, w, h, 0.7f, 0.5f, 0.1f, 0.5f, {1, 1, 1, 1}, D3DBLEND_SRCALPHA}),
        put({0.0f, 0.0f, w, h, -0.5f, 0.2f, 1.6f, 0.9f, {1, 1, 1, 1}, D3DBLEND_ONE}),
        // Tinted, dark channels, a partial and an over-bright alpha, over the edges.
        put({-4.0f, 3.5f, 90.0f, 66.0f, 0.1f, 0.1f, 0.9f, 0.8f, {0.5f, 0, 1, 0.4f}, D3DBLEND_ONE}),
        put({12.25f,
             -3.0f,
             w + 2.0f,
             41.0f,
             1.2f,
             -0.3f,
             -0.2f,
             1.3f,
             {0, 0.7f, 0, 1.5f},
             D3DBLEND_ONE}),
        // One place all along a span, and one pixel alone.
        put({30.0f, 10.0f, 31.0f, 60.0f, 0.4f, 0.4f, 0.4f, 0.6f, {1, 1, 1, 1}, D3DBLEND_ONE}),
        put({70.0f, 20.0f, 71.0f, 21.0f, 0.2f, 0.7f, 0.2f, 0.7f, {1, 1, 1, 1}, D3DBLEND_ONE}),
    };
    for (TextureSize size : {TextureSize{37, 23}, TextureSize{1, 1}, TextureSize{256, 4}}) {
        for (bool targetAlpha : {true, false}) {
            for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR}) {
                SCOPED_TRACE(::testing::Message()
                             << "texture " << size.width << "x" << size.height << " target alpha "
                             << targetAlpha << " address " << address);
                ASSERT_TRUE(
                    drawnAlike(Path::OneByOne, Path::Program, targetAlpha, address, size, quads));
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
