// The integer form of the sprite program: from the same span it gives the float program's
// colours, clamped and rounded to 8-bit levels (see expectLevelsOfFloatProgram), across mip
// levels (one footprint for a span, or one per pixel), brightnesses and colours and a
// brightness or colour that darkens; where it does not take a span (a unit of point filters) it
// says so. Drawn by the rasteriser and added or taken away in 8 bits, its levels blend within a
// level of the float program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/rasteriser.h"
#include "platform/cpu/texture_sampling.h"
#include "tests/support/integer_program_levels.h"
#include "tests/support/linear_sampler_states.h"

namespace kestravo::testing {
namespace {

// A sprite picture of 32 x 32 texels with its five smaller levels, random texels, sampled as
// the programs' "Corona" sampler does.
class IntegerPrograms : public ::testing::Test {
  protected:
    IntegerPrograms() {
        unsigned seed = 7;
        for (int i = 0; i < LEVELS; ++i) {
            const int size = 32 >> i;
            pictures_[i].resize(std::size_t(size) * size);
            for (std::uint32_t& p : pictures_[i]) {
                seed = seed * 1103515245u + 12345u;
                p = seed ^ (seed >> 13);
            }
            levels_[i] = CpuLevel{size, size, pictures_[i].data()};
        }
        corona.bind(levels_, LEVELS, true, linearSamplerStates(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP));
    }

    static constexpr int LEVELS = 6;
    std::vector<std::uint32_t> pictures_[LEVELS];
    CpuLevel levels_[LEVELS];
    CpuTextureUnit corona;
};

TEST_F(IntegerPrograms, SpritesGiveTheFloatProgramsLevelsWithinOne) {
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SpritePS");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->levels, nullptr);
    struct Case {
        const char* name;
        float step;         // texture coordinates per pixel: picks the mip levels
        float uniforms[5];  // coronaExp, lightColor
    };
    const Case cases[] = {
        {"magnified, full brightness", 0.004f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"between levels 1 and 2", 0.1f, {0.7f, 0.9f, 0.4f, 0.05f, 0.8f}},
        {"between levels 0 and 1", 0.045f, {0.33f, 1.0f, 0.66f, 0.1f, 1.0f}},
        {"darkened (negative brightness)", 0.02f, {-0.5f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"one colour darkened, one beyond 1", 0.02f, {0.9f, -0.3f, 3.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFragments pixels{};
        pixels.count = CPU_SPAN - 5;
        pixels.hasDerivatives = true;
        pixels.sameDerivatives = true;
        for (int i = 0; i < pixels.count; ++i) {
            pixels.varying[0][i] = -0.05f + c.step * float(i);
            pixels.varying[1][i] = 0.37f;
        }
        pixels.ddx[0][0] = c.step;
        pixels.ddy[1][0] = c.step;
        const std::uint8_t offsets[2] = {0, 1};
        CpuFragmentContext context{};
        context.uniforms = CpuUniforms{c.uniforms, offsets};
        context.samplers[0] = &corona;
        expectLevelsOfFloatProgram(*program, context, &pixels);
    }

    // A unit the integer samples do not take (point filters): the float program's.
    CpuTextureUnit point;
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    point.bind(levels_, 1, true, states);
    CpuFragments pixels{};
    pixels.count = 8;
    const float uniforms[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::uint8_t offsets[2] = {0, 1};
    CpuFragmentContext context{};
    context.uniforms = CpuUniforms{uniforms, offsets};
    context.samplers[0] = &point;
    std::uint16_t out[4][CPU_SPAN];
    EXPECT_FALSE(program->levels(context, pixels, out));
}

// A sprite in perspective: each pixel has a footprint (and so a pair of levels) of its own.
TEST_F(IntegerPrograms, SpritesInPerspectiveGiveTheFloatProgramsLevelsWithinOne) {
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SpritePS");
    ASSERT_NE(program, nullptr);
    CpuFragments pixels{};
    pixels.count = CPU_SPAN - 1;
    pixels.hasDerivatives = true;
    pixels.sameDerivatives = false;
    for (int i = 0; i < pixels.count; ++i) {
        const float t = float(i) / float(pixels.count - 1);
        pixels.varying[0][i] = 0.1f + 0.7f * t * t;
        pixels.varying[1][i] = 0.6f - 0.3f * t;
        // From magnified to beyond the third level along the span.
        pixels.ddx[0][i] = 0.004f + 0.3f * t * t;
        pixels.ddy[1][i] = 0.01f;
    }
    const float uniforms[5] = {0.9f, 1.0f, 0.7f, 0.2f, 1.0f};
    const std::uint8_t offsets[2] = {0, 1};
    CpuFragmentContext context{};
    context.uniforms = CpuUniforms{uniforms, offsets};
    context.samplers[0] = &corona;
    expectLevelsOfFloatProgram(*program, context, &pixels);
}

// Sprites drawn by the rasteriser, turned on the screen and minified, added to or taken away
// from a target of random pixels (the smoke puffs that brighten and those that darken): in the
// integer form's 8-bit blend each pixel is within a level of the float program's blend.
TEST_F(IntegerPrograms, SpritesAddedOrTakenAwayInLevelsBlendAsTheFloatProgram) {
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SpritePS");
    ASSERT_NE(program, nullptr);
    constexpr int WIDTH = 40, HEIGHT = 30;
    for (const DWORD op : {DWORD(D3DBLENDOP_ADD), DWORD(D3DBLENDOP_REVSUBTRACT)}) {
        SCOPED_TRACE(::testing::Message() << "blend op " << op);
        std::vector<std::uint32_t> before(std::size_t(WIDTH) * HEIGHT);
        unsigned seed = 11;
        for (std::uint32_t& p : before) {
            seed = seed * 1103515245u + 12345u;
            p = seed ^ (seed >> 11);
        }
        auto draw = [&](bool inLevels) {
            std::vector<std::uint32_t> picture = before;
            BandPool pool(2);
            CpuRasteriser rasteriser(&pool);
            CpuTarget target;
            target.colour = picture.data();
            target.width = WIDTH;
            target.height = HEIGHT;
            rasteriser.setTarget(target);
            CpuShading shading;
            shading.run = program->run;
            shading.levels = inLevels ? program->levels : nullptr;
            const float uniforms[5] = {0.8f, 1.0f, 0.6f, 0.3f, 0.9f};
            std::copy(std::begin(uniforms), std::end(uniforms), shading.uniforms.begin());
            shading.offsets[1] = 1;
            shading.samplers[0] = corona;
            shading.varyings = 2;
            shading.states.blend = true;
            shading.states.blendOp = op;
            shading.states.srcBlend = shading.states.destBlend = D3DBLEND_ONE;
            rasteriser.beginDraw(shading);
            // A quad turned by about 30 degrees, its 32 texels over about 24 pixels.
            std::uint32_t first = 0;
            CpuVertexOut* v = rasteriser.addVertices(4, &first);
            const float corners[4][4] = {
                {4.0f, 10.0f, 0.0f, 0.0f},
                {25.0f, -2.0f, 1.0f, 0.0f},
                {16.0f, 31.0f, 0.0f, 1.0f},
                {37.0f, 19.0f, 1.0f, 1.0f},
            };
            for (int i = 0; i < 4; ++i) {
                v[i] = CpuVertexOut{};
                v[i].position[0] = corners[i][0] * 2.0f / WIDTH - 1.0f;
                v[i].position[1] = 1.0f - corners[i][1] * 2.0f / HEIGHT;
                v[i].position[3] = 1.0f;
                v[i].varyings[0] = corners[i][2];
                v[i].varyings[1] = corners[i][3];
            }
            rasteriser.addTriangle(first, first + 1, first + 2);
            rasteriser.addTriangle(first + 2, first + 1, first + 3);
            rasteriser.finish();
            return picture;
        };
        const std::vector<std::uint32_t> levels = draw(true), floats = draw(false);
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            changed += levels[i] != before[i] ? 1 : 0;
            for (int shift : {0, 8, 16, 24}) {
                const int a = int(levels[i] >> shift) & 0xff, b = int(floats[i] >> shift) & 0xff;
                ASSERT_LE(std::abs(a - b), 1) << "pixel " << i << " shift " << shift;
            }
        }
        EXPECT_GT(changed, 300);
    }
}

}  // namespace
}  // namespace kestravo::testing
