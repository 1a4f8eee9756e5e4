// A span whose bilinear samples read texels of one colour is filled with that colour as the
// sampler gives it, bit for bit; a span that reaches another texel anywhere along it (not only
// at its ends), or would need a repeat, is left to the sampler.
#include "platform/cpu/uniform_footprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestravo::testing {
namespace {

TEST(UniformFootprint, SpansOfOneColourSampleAsTheSamplerAndOthersAreLeftToIt) {
    // One colour but for a block of other texels at the left top.
    constexpr int SIZE = 16;
    constexpr std::uint32_t COLOUR = 0x80a0c0e0u;
    std::vector<std::uint32_t> texels(SIZE * SIZE, COLOUR);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            texels[std::size_t(y * SIZE + x)] = 0x10203040u + std::uint32_t(x + y);
        }
    }
    const CpuLevel level{SIZE, SIZE, texels.data()};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        DWORD address;
        float u0, u1, v0, v1;  // the places along the span, first to last
        bool uniform;
        bool turning = false;  // back from u1, v1 to u0, v0 halfway (two rows' spans batched)
    };
    const Case cases[] = {
        {"magnified inside", D3DTADDRESS_CLAMP, 0.5f, 0.7f, 0.55f, 0.6f, true},
        {"across the other texels", D3DTADDRESS_CLAMP, 0.1f, 0.6f, 0.2f, 0.2f, false},
        {"just reaching them", D3DTADDRESS_CLAMP, 0.25f, 0.6f, 0.24f, 0.6f, false},
        {"clamped beyond the right edge", D3DTADDRESS_CLAMP, 1.2f, 3.0f, -0.4f, 2.0f, true},
        {"clamped beyond the top edge", D3DTADDRESS_CLAMP, 0.4f, 0.9f, -5.0f, -1.0f, true},
        {"places that are not numbers", D3DTADDRESS_CLAMP, nan, nan, 0.6f, 0.9f, true},
        {"repeated inside", D3DTADDRESS_WRAP, 0.4f, 0.9f, 0.5f, 0.8f, true},
        {"repeated over the seam", D3DTADDRESS_WRAP, 0.8f, 1.2f, 0.5f, 0.5f, false},
        {"mirrored inside", D3DTADDRESS_MIRROR, 0.5f, 0.6f, 0.7f, 0.75f, true},
        {"minified over many repeats", D3DTADDRESS_WRAP, 0.0f, 90.0f, 0.3f, 45.0f, false},
        {"turning back from the other texels", D3DTADDRESS_CLAMP, 0.6f, 0.1f, 0.6f, 0.2f, false,
         true},
        {"turning back inside", D3DTADDRESS_CLAMP, 0.6f, 0.4f, 0.6f, 0.3f, true, true},
    };
    for (bool alpha : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (alpha ? "" : ", without alpha"));
            SamplerStates states = defaultSamplerStates();
            states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
            states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = c.address;
            CpuTextureUnit unit;
            unit.bind(&level, 1, alpha, states);
            CpuFragments pixels{};
            pixels.count = CPU_SPAN - 7;
            for (int i = 0; i < pixels.count; ++i) {
                float t = float(i) / float(pixels.count - 1);
                t = c.turning ? 1.0f - std::abs(2.0f * t - 1.0f) : t;
                pixels.varying[2][i] = c.u0 + (c.u1 - c.u0) * t;
                pixels.varying[3][i] = c.v0 + (c.v1 - c.v0) * t;
            }
            float filled[4][CPU_SPAN], sampled[4][CPU_SPAN];
            ASSERT_EQ(sampleUniformSpan(unit, pixels, 2, filled), c.uniform);
            if (!c.uniform) {
                continue;
            }
            sampleSpan(unit, pixels, 2, sampled);
            for (int ch = 0; ch < 4; ++ch) {
                for (int i = 0; i < pixels.count; ++i) {
                    ASSERT_EQ(filled[ch][i], sampled[ch][i]) << "channel " << ch << " place " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
