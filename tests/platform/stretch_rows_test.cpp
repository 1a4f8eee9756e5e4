// StretchRect's rows on the CPU device, a span at a time in vector loops, give bit for bit what
// the texture unit's bilinear sample gives pixel by pixel (clamped to the source's edges):
// shrunk, enlarged, from a part of the source, with and without alpha on either side.
#include "platform/cpu/stretch_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/cpu/texture_sampling.h"

namespace kestravo::testing {
namespace {

struct StretchCase {
    int sourceWidth, sourceHeight;
    int left, top, width, height;  // the part of the source
    int outWidth, outHeight;
};

TEST(StretchRows, VectorRowsAsThePixelByPixelSample) {
    const StretchCase cases[] = {
        {131, 77, 0, 0, 131, 77, 50, 50},  // shrunk, as the glow's copy of the picture
        {7, 5, 0, 0, 7, 5, 90, 33},        // enlarged, wider than a span
        {64, 48, 10, 7, 33, 29, 70, 19},   // a part, shrunk across and enlarged down
        {1, 1, 0, 0, 1, 1, 5, 3},          // one texel
    };
    unsigned seed = 77;
    for (const StretchCase& c : cases) {
        std::vector<std::uint32_t> pixels(std::size_t(c.sourceWidth) * c.sourceHeight);
        for (std::uint32_t& p : pixels) {
            seed = seed * 1103515245u + 12345u;
            p = seed ^ (seed >> 15);
        }
        for (bool fromAlpha : {true, false}) {
            for (bool toAlpha : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << c.sourceWidth << "x" << c.sourceHeight << " to " << c.outWidth
                             << "x" << c.outHeight << " alpha " << fromAlpha << toAlpha);
                CpuTextureUnit unit;
                SamplerStates states{};
                states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
                states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
                states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
                const CpuLevel level{c.sourceWidth, c.sourceHeight, pixels.data()};
                unit.bind(&level, 1, fromAlpha, states);
                const StretchSource source{pixels.data(), c.sourceWidth, c.sourceHeight, fromAlpha};
                const float stepX = float(c.width) / float(c.outWidth);
                const float stepY = float(c.height) / float(c.outHeight);
                std::vector<std::uint32_t> row(std::size_t(c.outWidth));
                for (int y = 0; y < c.outHeight; ++y) {
                    const float v =
                        (float(c.top) + (float(y) + 0.5f) * stepY) / float(c.sourceHeight);
                    stretchRowLinear(source, float(c.left), stepX, v, toAlpha, row.data(),
                                     c.outWidth);
                    for (int x = 0; x < c.outWidth; ++x) {
                        const float u =
                            (float(c.left) + (float(x) + 0.5f) * stepX) / float(c.sourceWidth);
                        float rgba[4];
                        unit.sample(u, v, 0.0f, 0.0f, 0.0f, 0.0f, rgba);
                        auto channel = [](float value) {
                            return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
                        };
                        const std::uint32_t alpha = toAlpha ? channel(rgba[3]) : 0xffu;
                        const std::uint32_t expected = alpha << 24 | channel(rgba[0]) << 16 |
                                                       channel(rgba[1]) << 8 | channel(rgba[2]);
                        ASSERT_EQ(row[std::size_t(x)], expected) << "pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
