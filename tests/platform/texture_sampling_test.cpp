// The CPU device's trilinear sampling of a span whose pixels each have their own footprint (a
// triangle in perspective): each pixel takes the levels one sample of its own would, and lies
// within the fixed-point filter's rounding of it, where the footprints cross from level to level,
// magnify, and run past the smallest level. A unit told its picture is grey samples as one that
// is not told.
#include "platform/cpu/texture_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestravo::testing {
namespace {

TEST(TextureSampling, PerPixelFootprintsFollowTheSingleSamples) {
    // A 32 x 16 picture and its levels down to 1 x 1, each level a picture of its own (so that
    // a wrong level shows), with every address mode.
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<CpuLevel> levels;
    unsigned seed = 777;
    for (int w = 32, h = 16; w >= 1; w /= 2, h = std::max(1, h / 2)) {
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        for (std::uint32_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            p = seed;
        }
        pictures.push_back(std::move(pixels));
        levels.push_back(CpuLevel{w, h, pictures.back().data()});
    }
    const DWORD modes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
    for (DWORD mode : modes) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        SamplerStates states = defaultSamplerStates();
        states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = mode;
        states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
        states[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
        CpuTextureUnit unit;
        unit.bind(levels.data(), int(levels.size()), true, states);
        // The footprint grows along the span from a magnified 1/8 texel to 64 texels (past the
        // last level), in steps that leave runs on each level and cross between them.
        const int count = 61;
        float u[CPU_SPAN], v[CPU_SPAN], dudx[CPU_SPAN], dvdx[CPU_SPAN], dudy[CPU_SPAN],
            dvdy[CPU_SPAN];
        for (int i = 0; i < count; ++i) {
            const float texels = std::exp2(-3.0f + 9.0f * float(i) / float(count - 1));
            u[i] = -0.3f + 0.027f * float(i);
            v[i] = 0.8f - 0.019f * float(i);
            dudx[i] = texels / 32.0f;
            dvdx[i] = 0.0f;
            dudy[i] = 0.0f;
            dvdy[i] = 0.5f * texels / 16.0f;
        }
        float rgba[4][CPU_SPAN];
        ASSERT_TRUE(unit.sampleAtFootprints(u, v, count, dudx, dvdx, dudy, dvdy, rgba));
        for (int i = 0; i < count; ++i) {
            float one[4];
            unit.sample(u[i], v[i], dudx[i], dvdx[i], dudy[i], dvdy[i], one);
            for (int ch = 0; ch < 4; ++ch) {
                // The fixed-point filter's weights are 256ths of a texel.
                EXPECT_NEAR(rgba[ch][i], one[ch], 2.0f / 256.0f) << "channel " << ch << " at " << i;
            }
        }
    }
    // Other filters are not this path's.
    SamplerStates point = defaultSamplerStates();
    point[D3DSAMP_MIPFILTER] = D3DTEXF_POINT;
    CpuTextureUnit unit;
    unit.bind(levels.data(), int(levels.size()), true, point);
    float place[CPU_SPAN] = {0.5f}, footprint[CPU_SPAN] = {0.1f}, rgba[4][CPU_SPAN];
    EXPECT_FALSE(
        unit.sampleAtFootprints(place, place, 1, footprint, footprint, footprint, footprint, rgba));
}

TEST(TextureSampling, GreyPicturesSampleAsTheyDoUntold) {
    // A grey 32 x 32 picture with random alpha and its levels down to 1 x 1.
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<CpuLevel> levels;
    unsigned seed = 99;
    for (int size = 32; size >= 1; size /= 2) {
        std::vector<std::uint32_t> pixels(std::size_t(size) * size);
        for (std::uint32_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t grey = (seed >> 8) & 0xffu;
            p = (seed >> 24) << 24 | grey << 16 | grey << 8 | grey;
        }
        pictures.push_back(std::move(pixels));
        levels.push_back(CpuLevel{size, size, pictures.back().data()});
    }
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    states[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
    CpuTextureUnit told, untold;
    told.bind(levels.data(), int(levels.size()), true, states, true);
    untold.bind(levels.data(), int(levels.size()), true, states, false);
    // A turned span magnified, between levels 1 and 2, and one of a single pixel; each with the
    // colours asked, with alpha, and one colour alone.
    for (const float texels : {0.3f, 2.6f, 5.0f}) {
        for (const unsigned channels : {0x7u, 0xfu, 0x6u, 0x2u}) {
            SCOPED_TRACE(::testing::Message() << texels << " texels, channels " << channels);
            const int count = texels > 4.0f ? 1 : 45;
            float u[CPU_SPAN], v[CPU_SPAN];
            for (int i = 0; i < count; ++i) {
                u[i] = 0.1f + 0.8f * texels / 32.0f * float(i);
                v[i] = 0.9f - 0.6f * texels / 32.0f * float(i);
            }
            const float dudx = 0.8f * texels / 32.0f, dvdx = -0.6f * texels / 32.0f;
            std::uint16_t toldValues[4][CPU_SPAN], untoldValues[4][CPU_SPAN];
            float toldFloats[4][CPU_SPAN], untoldFloats[4][CPU_SPAN];
            ASSERT_TRUE(
                told.sampleAtFootprint(u, v, count, dudx, dvdx, -dvdx, dudx, toldValues, channels));
            ASSERT_TRUE(untold.sampleAtFootprint(u, v, count, dudx, dvdx, -dvdx, dudx, untoldValues,
                                                 channels));
            ASSERT_TRUE(
                told.sampleAtFootprint(u, v, count, dudx, dvdx, -dvdx, dudx, toldFloats, channels));
            ASSERT_TRUE(untold.sampleAtFootprint(u, v, count, dudx, dvdx, -dvdx, dudx, untoldFloats,
                                                 channels));
            for (int ch = 0; ch < 4; ++ch) {
                if ((channels & (1u << ch)) == 0) {
                    continue;
                }
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(toldValues[ch][i], untoldValues[ch][i]) << "channel " << ch;
                    ASSERT_EQ(toldFloats[ch][i], untoldFloats[ch][i]) << "channel " << ch;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
