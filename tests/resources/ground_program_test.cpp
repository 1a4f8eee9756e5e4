// The CPU programs of the ground: the product of their samples faded towards the fog colour by
// the fog factor. A span in pure fog (factor 0 at every pixel) is not sampled but must still
// come out as that formula gives it; one pixel out of the fog samples the whole span.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/texture_sampling.h"

namespace kestravo::testing {
namespace {

TEST(GroundPrograms, SpansInPureFogGiveTheFoggedProduct) {
    // Both textures are 16 x 16 and filled from a fixed seed, so every run samples the same
    // texels.
    constexpr int SIZE = 16;
    std::vector<std::uint32_t> noise(SIZE * SIZE), light(SIZE * SIZE);
    unsigned seed = 7;
    for (int i = 0; i < SIZE * SIZE; ++i) {
        // A linear congruential step; light is derived from the same value with an extra shift and
        // XOR, so the two textures differ.
        seed = seed * 1103515245u + 12345u;
        noise[std::size_t(i)] = seed;
        light[std::size_t(i)] = seed ^ (seed >> 11);
    }
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    const CpuLevel noiseLevel{SIZE, SIZE, noise.data()}, lightLevel{SIZE, SIZE, light.data()};
    CpuTextureUnit noiseUnit, lightUnit;
    noiseUnit.bind(&noiseLevel, 1, true, states);
    // The noise unit was already bound with the default addressing, so only the light unit clamps;
    // moving this line above the first bind would clamp both.
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    lightUnit.bind(&lightLevel, 1, true, states);
    const float fogColour[4] = {0.1f, 0.15f, 0.3f, 0.6f};
    const std::uint8_t offsets[1] = {0};

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float fogFrom, fogTo;  // along the span
        float last;            // the last pixel's fog factor
    };
    // The fog factors cover all-zero, all-negative (clamped to 0), a span whose last pixel leaves
    // the fog, a NaN last pixel, and a span going from below 0 to above 1.
    const Case cases[] = {
        {"pure fog", 0.0f, 0.0f, 0.0f},
        {"fog beyond pure", -0.7f, -0.1f, -0.0f},
        {"the last pixel out of the fog", 0.0f, 0.0f, 0.25f},
        {"the last pixel not a number", -0.5f, -0.5f, nan},
        {"clear and fogged", -0.5f, 1.5f, 1.5f},
    };
    for (const char* name : {"GroundPixel, MapPS", "GroundPixel, DiscPS"}) {
        const CpuFragmentProgram* program = findCpuFragmentProgram(name);
        ASSERT_NE(program, nullptr) << name;
        // The disc program takes a fourth input and multiplies in a third sample of the noise.
        const bool disc = program->inputs.size() == 4;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << name << ": " << c.name);
            CpuFragments pixels{};
            // A span shorter than CPU_SPAN, so the count is respected rather than the full width.
            pixels.count = CPU_SPAN - 5;
            for (int i = 0; i < pixels.count; ++i) {
                const float t = float(i) / float(pixels.count - 1);
                pixels.varying[0][i] = -0.1f + 1.2f * t;
                pixels.varying[1][i] = 0.4f + 0.1f * t;
                pixels.varying[2][i] = c.fogFrom + (c.fogTo - c.fogFrom) * t;
                pixels.varying[3][i] = 3.0f * t - 1.0f;
                pixels.varying[4][i] = 0.7f - 2.0f * t;
                pixels.varying[5][i] = 5.0f * t;
                pixels.varying[6][i] = -1.5f * t;
            }
            // Overriding only the last pixel decides whether the span counts as pure fog, for
            // example 0.25 means the span must be sampled.
            pixels.varying[2][pixels.count - 1] = c.last;
            CpuFragmentContext context{};
            context.uniforms = CpuUniforms{fogColour, offsets};
            context.samplers[0] = &noiseUnit;
            context.samplers[1] = &lightUnit;
            program->run(context, &pixels);

            float a[4][CPU_SPAN], b[4][CPU_SPAN], n[4][CPU_SPAN];
            // Reference samples are taken from the same units, starting at varying 3, 0 and 5,
            // after the program has run.
            sampleSpan(noiseUnit, pixels, 3, a);
            sampleSpan(lightUnit, pixels, 0, b);
            sampleSpan(noiseUnit, pixels, 5, n);
            for (int ch = 0; ch < 4; ++ch) {
                for (int i = 0; i < pixels.count; ++i) {
                    // The shader's order of operations.
                    const float f = clampf(pixels.varying[2][i], 0.0f, 1.0f);
                    const float product =
                        disc ? a[ch][i] * b[ch][i] * n[ch][i] : a[ch][i] * b[ch][i];
                    // With f = 0 this gives exactly the fog colour channel, for example 0.3 for
                    // blue, as long as the product is finite.
                    const float expected = f * product + (1.0f - f) * fogColour[ch];
                    if (std::isnan(expected)) {
                        ASSERT_TRUE(std::isnan(pixels.colour[ch][i]))
                            << "channel " << ch << " pixel " << i;
                    } else {
                        // Exact float equality, so the program must compute in this same order; a
                        // NaN expectation only needs a NaN result.
                        ASSERT_EQ(pixels.colour[ch][i], expected)
                            << "channel " << ch << " pixel " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
