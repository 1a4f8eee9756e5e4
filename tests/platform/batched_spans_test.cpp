// The CPU rasteriser's short spans coloured together, many at a time, give bit for bit what the
// same spans give coloured one by one: small triangles in perspective and flat, sampled
// trilinearly, through a depth test without writes and an alpha test, added or replacing what is
// there (so that the order of the writes shows), ribbons drawn twice over themselves, shadings
// changing between triangles, spans too long for a batch among short ones.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/fixed_function.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo::testing {
namespace {

constexpr int WIDTH = 96, HEIGHT = 80;

struct Picture {
    std::vector<std::uint32_t> colour;
    std::vector<std::uint16_t> depth;
    std::uint64_t written = 0;
};

struct Case {
    bool blend;      // added by ONE, or replacing the target
    bool depthTest;  // LESSEQUAL against the stored depths, never written
};

unsigned next(unsigned* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

float uniform(unsigned* seed, float low, float high) {
    return low + (high - low) * float(next(seed) % 10000u) / 10000.0f;
}

Picture draw(bool batched, const Case& c) {
    // A texture of unrelated channels and its levels down to one texel.
    std::vector<std::vector<std::uint32_t>> texels;
    std::vector<CpuLevel> levels;
    unsigned seed = 7;
    for (int size = 32; size >= 1; size /= 2) {
        texels.emplace_back(std::size_t(size) * size);
        for (std::uint32_t& texel : texels.back()) {
            texel = next(&seed) * 2654435761u;
        }
    }
    for (std::size_t i = 0, size = 32; i < texels.size(); ++i, size /= 2) {
        levels.push_back(CpuLevel{int(size), int(size), texels[i].data()});
    }
    Picture picture;
    picture.colour.resize(std::size_t(WIDTH) * HEIGHT);
    picture.depth.resize(picture.colour.size());
    for (std::size_t i = 0; i < picture.colour.size(); ++i) {
        picture.colour[i] = std::uint32_t(i * 2654435761u) & 0x3f3f3f3fu;
        picture.depth[i] = std::uint16_t(next(&seed));
    }

    BandPool pool(2);
    CpuRasteriser rasteriser(&pool);
    rasteriser.setBatchedSpans(batched);
    CpuTarget target;
    target.colour = picture.colour.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    target.depth = picture.depth.data();
    target.depthWidth = WIDTH;
    target.depthHeight = HEIGHT;
    rasteriser.setTarget(target);

    // Texture times diffuse in colour and alpha, trilinear; two address modes make two shadings.
    CpuShading shadings[2];
    for (int s = 0; s < 2; ++s) {
        CpuShading& shading = shadings[s];
        shading.run = fixedFunctionFragmentProgram().run;
        shading.varyings = 6;
        const int offsets[] = {0, 16, 18, 19, 20, 21, 22, 23, 24, 25};
        for (int i = 0; i < 10; ++i) {
            shading.offsets[std::size_t(i)] = std::uint8_t(offsets[i]);
        }
        const float stage[] = {1.0f,
                               float(D3DTOP_MODULATE),
                               float(D3DTA_TEXTURE),
                               float(D3DTA_DIFFUSE),
                               float(D3DTOP_MODULATE),
                               float(D3DTA_TEXTURE),
                               float(D3DTA_DIFFUSE)};
        std::copy(std::begin(stage), std::end(stage), shading.uniforms.begin() + 19);
        SamplerStates sampler = defaultSamplerStates();
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] =
            s == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        shading.samplers[0].bind(levels.data(), int(levels.size()), true, sampler);
        CpuPixelStates& states = shading.states;
        states.blend = c.blend;
        states.srcBlend = states.destBlend = D3DBLEND_ONE;
        states.depthTest = c.depthTest;
        states.alphaFunc = D3DCMP_GREATER;
        states.alphaRef = 20.0f;
    }

    // A corner at pixel (x, y), depth z, w (1 for a flat triangle), and its own colour and
    // texture place.
    auto corner = [&](CpuVertexOut* v, float x, float y, float z, float w) {
        *v = CpuVertexOut{};
        v->position[0] = (x * 2.0f / WIDTH - 1.0f) * w;
        v->position[1] = (1.0f - y * 2.0f / HEIGHT) * w;
        v->position[2] = z * w;
        v->position[3] = w;
        for (int ch = 0; ch < 4; ++ch) {
            v->varyings[ch] = uniform(&seed, 0.2f, 1.0f);
        }
        v->varyings[4] = uniform(&seed, -0.2f, 1.2f);
        v->varyings[5] = uniform(&seed, -0.2f, 1.2f);
    };
    for (int shape = 0; shape < 160; ++shape) {
        const int s = int(next(&seed) % 5u) == 0 ? 1 : 0;
        rasteriser.beginDraw(shadings[s]);
        const bool perspective = next(&seed) % 2u == 0;
        const float x = uniform(&seed, -4.0f, WIDTH + 4.0f);
        const float y = uniform(&seed, -4.0f, HEIGHT + 4.0f);
        if (shape % 4 == 0) {
            // A ribbon of eight quads along a wandering line, drawn twice over itself.
            std::uint32_t first = 0;
            CpuVertexOut* v = rasteriser.addVertices(18, &first);
            float px = x, py = y;
            for (int i = 0; i < 9; ++i) {
                const float half = uniform(&seed, 0.5f, 3.0f);
                const float w = perspective ? uniform(&seed, 0.5f, 3.0f) : 1.0f;
                const float z = uniform(&seed, 0.0f, 1.0f);
                corner(&v[2 * i], px - half, py - half, z, w);
                corner(&v[2 * i + 1], px + half, py + half, z, w);
                px += uniform(&seed, -4.0f, 6.0f);
                py += uniform(&seed, -3.0f, 5.0f);
            }
            for (int pass = 0; pass < 2; ++pass) {
                for (std::uint32_t i = 0; i + 2 < 18; ++i) {
                    rasteriser.addTriangle(first + i, first + i + 1, first + i + 2);
                }
            }
            continue;
        }
        // A triangle of a few pixels, or now and then one too wide for a batch.
        const float size =
            shape % 7 == 0 ? uniform(&seed, 16.0f, 70.0f) : uniform(&seed, 0.3f, 9.0f);
        std::uint32_t first = 0;
        CpuVertexOut* v = rasteriser.addVertices(3, &first);
        for (int i = 0; i < 3; ++i) {
            const float w = perspective ? uniform(&seed, 0.5f, 3.0f) : 1.0f;
            corner(&v[i], x + uniform(&seed, 0.0f, size), y + uniform(&seed, 0.0f, size),
                   uniform(&seed, 0.0f, 1.0f), w);
        }
        rasteriser.addTriangle(first, first + 1, first + 2);
    }
    rasteriser.finish();
    picture.written = rasteriser.pixelsWritten();
    return picture;
}

TEST(BatchedSpans, ColouredTogetherAsOneByOne) {
    for (const Case& c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "blend " << c.blend << " depth test " << c.depthTest);
        const Picture together = draw(true, c);
        const Picture alone = draw(false, c);
        EXPECT_GT(alone.written, 2000u);
        EXPECT_EQ(together.written, alone.written);
        int differing = 0;
        for (std::size_t i = 0; i < together.colour.size(); ++i) {
            if (together.colour[i] != alone.colour[i] && ++differing <= 3) {
                ADD_FAILURE() << "pixel " << i % WIDTH << "," << i / WIDTH << ": " << std::hex
                              << together.colour[i] << " together, " << alone.colour[i] << " alone";
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(together.depth, alone.depth);
    }
}

}  // namespace
}  // namespace kestravo::testing
