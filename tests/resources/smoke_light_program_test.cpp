// The CPU program of the smoke lights: the light's picture times the smoke cloud's picture, times
// the brightness and colour, channel by channel; channels the cloud leaves dark over a span, or
// that the light's colour lacks, are not sampled but must still come out as that product. Its
// integer form gives the same colours in 8-bit levels.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/texture_sampling.h"
#include "tests/support/integer_program_levels.h"

namespace kestravo::testing {
namespace {

TEST(SmokeLightProgram, DarkChannelsSkippedGiveTheFullProduct) {
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SmokePS");
    ASSERT_NE(program, nullptr);
    // The light's picture anything; the cloud black in its left half (alpha still set) and
    // without green in its right half.
    constexpr int SIZE = 16;
    std::vector<std::uint32_t> light(SIZE * SIZE), cloud(SIZE * SIZE);
    unsigned seed = 99;
    for (int i = 0; i < SIZE * SIZE; ++i) {
        seed = seed * 1103515245u + 12345u;
        light[std::size_t(i)] = seed;
        const std::uint32_t alpha = (seed >> 3) & 0xff000000u;
        cloud[std::size_t(i)] = i % SIZE < SIZE / 2 ? alpha : (seed ^ (seed >> 7)) & 0xffff00ffu;
    }
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    const CpuLevel lightLevel{SIZE, SIZE, light.data()}, cloudLevel{SIZE, SIZE, cloud.data()};
    CpuTextureUnit lightUnit, cloudUnit;
    lightUnit.bind(&lightLevel, 1, true, states);
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = D3DTADDRESS_MIRROR;
    cloudUnit.bind(&cloudLevel, 1, true, states);

    struct Case {
        const char* name;
        float cloudFrom, cloudTo;  // texCoord1.u along the span
        float uniforms[5];         // coronaExp, lightColor
    };
    const Case cases[] = {
        {"cloud dark but for alpha", 0.05f, 0.40f, {0.8f, 1.0f, 0.5f, 0.25f, 1.0f}},
        {"cloud across both halves", 0.0f, 1.0f, {0.8f, 1.0f, 0.5f, 0.25f, 1.0f}},
        {"a light without blue", 0.0f, 1.0f, {-0.6f, 0.7f, 0.3f, 0.0f, 0.9f}},
        {"no brightness", 0.6f, 0.9f, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFragments pixels{};
        pixels.count = CPU_SPAN - 3;
        for (int i = 0; i < pixels.count; ++i) {
            const float t = float(i) / float(pixels.count - 1);
            pixels.varying[0][i] = 0.1f + 0.8f * t;
            pixels.varying[1][i] = 0.3f + 0.2f * t;
            pixels.varying[2][i] = c.cloudFrom + (c.cloudTo - c.cloudFrom) * t;
            pixels.varying[3][i] = 0.45f;
        }
        const std::uint8_t offsets[2] = {0, 1};
        CpuFragmentContext context{};
        context.uniforms = CpuUniforms{c.uniforms, offsets};
        context.samplers[0] = &lightUnit;
        context.samplers[1] = &cloudUnit;
        program->run(context, &pixels);

        float a[4][CPU_SPAN], b[4][CPU_SPAN];
        sampleSpan(lightUnit, pixels, 0, a);
        sampleSpan(cloudUnit, pixels, 2, b);
        for (int ch = 0; ch < 4; ++ch) {
            for (int i = 0; i < pixels.count; ++i) {
                // The shader's order of operations; a zero of either sign is the same level.
                const float expected = a[ch][i] * b[ch][i] * c.uniforms[0] * c.uniforms[1 + ch];
                ASSERT_EQ(pixels.colour[ch][i], expected) << "channel " << ch << " pixel " << i;
            }
        }
        expectLevelsOfFloatProgram(*program, context, &pixels);
    }
}

}  // namespace
}  // namespace kestravo::testing
