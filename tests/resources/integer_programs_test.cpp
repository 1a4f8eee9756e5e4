// The integer form of the sprite program: from the same span it gives the float program's
// colours, clamped and rounded to 8-bit levels (see expectLevelsOfFloatProgram), across mip
// levels, brightnesses and colours and a brightness or colour that darkens; where it does not
// take a span (a footprint per pixel) it says so.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/texture_sampling.h"
#include "tests/support/integer_program_levels.h"

namespace kestravo::testing {
namespace {

// Random pictures of the given sizes (the levels of one texture, or textures of their own).
std::vector<std::vector<std::uint32_t>> pictures(std::initializer_list<int> sizes, unsigned seed) {
    std::vector<std::vector<std::uint32_t>> out;
    for (int size : sizes) {
        std::vector<std::uint32_t>& picture = out.emplace_back(std::size_t(size) * size);
        for (std::uint32_t& p : picture) {
            seed = seed * 1103515245u + 12345u;
            p = seed ^ (seed >> 13);
        }
    }
    return out;
}

SamplerStates linearStates(DWORD mip, DWORD address) {
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    states[D3DSAMP_MIPFILTER] = mip;
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = address;
    return states;
}

TEST(IntegerPrograms, SpritesGiveTheFloatProgramsLevelsWithinOne) {
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SpritePS");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->levels, nullptr);
    const auto pictureLevels = pictures({32, 16, 8, 4, 2, 1}, 7);
    CpuLevel levels[6];
    for (int i = 0; i < 6; ++i) {
        const int size = 32 >> i;
        levels[i] = CpuLevel{size, size, pictureLevels[std::size_t(i)].data()};
    }
    CpuTextureUnit corona;
    corona.bind(levels, 6, true, linearStates(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP));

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

    // A footprint of its own at each pixel (a sprite in perspective): the float program's.
    CpuFragments pixels{};
    pixels.count = 8;
    pixels.hasDerivatives = true;
    pixels.sameDerivatives = false;
    const float uniforms[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::uint8_t offsets[2] = {0, 1};
    CpuFragmentContext context{};
    context.uniforms = CpuUniforms{uniforms, offsets};
    context.samplers[0] = &corona;
    std::uint16_t out[4][CPU_SPAN];
    EXPECT_FALSE(program->levels(context, pixels, out));
}

}  // namespace
}  // namespace kestravo::testing
