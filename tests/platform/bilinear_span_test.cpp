// The CPU device's bilinear sampling of spans: the vector path (where the processor has one)
// gives exactly what the plain loops give (as floats and as integers), and both lie within a 256th
// of a texel's weight of a float bilinear filter, for every address mode, odd and power-of-two
// sizes, and places far outside the texture or not numbers at all; trilinear spans are the two
// levels' samples mixed.
#include "platform/cpu/bilinear_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kestravo::testing {
namespace {

struct Size {
    int width, height;
};

// The float filter the fixed-point one stands for (GL's texel centres on halves).
float reference(const BilinearSource& s, float u, float v, int shift) {
    const float x = u * float(s.width) - 0.5f, y = v * float(s.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float a = x - std::floor(x), b = y - std::floor(y);
    auto texel = [&](int tx, int ty) {
        const int px = addressTexel(tx, s.width, s.addressU);
        const int py = addressTexel(ty, s.height, s.addressV);
        return float((s.pixels[py * s.width + px] >> shift) & 0xffu) / 255.0f;
    };
    const float top = texel(x0, y0) + (texel(x0 + 1, y0) - texel(x0, y0)) * a;
    const float bottom = texel(x0, y0 + 1) + (texel(x0 + 1, y0 + 1) - texel(x0, y0 + 1)) * a;
    return top + (bottom - top) * b;
}

TEST(BilinearSpan, VectorAndPlainPathsAgreeAndFollowTheFloatFilter) {
    // 64 x 40: the minified row down a column reaches a row a pixel.
    const Size sizes[] = {{1, 1}, {3, 5}, {16, 8}, {64, 32}, {64, 40}, {100, 20}};
    const DWORD modes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR};
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) & 0xffff) / 65536.0f;
    };
    for (const Size& size : sizes) {
        std::vector<std::uint32_t> pixels(std::size_t(size.width) * size.height);
        // The next smaller level, for trilinear spans.
        std::vector<std::uint32_t> smaller(std::size_t(std::max(1, size.width / 2)) *
                                           std::size_t(std::max(1, size.height / 2)));
        for (std::vector<std::uint32_t>* picture : {&pixels, &smaller}) {
            for (std::uint32_t& p : *picture) {
                p = std::uint32_t(next() * 65536.0f) << 16 | std::uint32_t(next() * 65536.0f);
            }
        }
        for (int round = 0; round < 90; ++round) {
            const DWORD modeU = modes[round % 3], modeV = modes[round / 3 % 3];
            const int pattern = round / 9 % 5;
            // The second half runs the same places down one column (u and v swapped), as a
            // sprite whose texture runs down the screen's rows samples them.
            const bool column = round >= 45;
            SCOPED_TRACE(::testing::Message()
                         << size.width << "x" << size.height << " modes " << modeU << "," << modeV
                         << " pattern " << pattern << (column ? " down a column" : ""));
            const BilinearSource source{pixels.data(), size.width, size.height, modeU, modeV};
            // Places anywhere, places inside, a magnified row as a screen quad samples it
            // (running off the texture's right edge), one running backwards, and a minified
            // row (a sprite smaller than its texture; down a short column, more rows than the
            // span has pixels).
            float u[CPU_SPAN], v[CPU_SPAN];
            // The rows lie inside the texture and beyond its edges, where the address modes
            // choose the texel rows of the whole span.
            const float rowV = next() * 3.0f - 1.0f, start = next() * 0.9f;
            const float step = 0.4f / float(size.width);
            for (int i = 0; i < CPU_SPAN; ++i) {
                u[i] = pattern == 0   ? next() * 5.0f - 2.0f
                       : pattern == 1 ? next()
                       : pattern == 2 ? start + step * float(i)
                       : pattern == 3 ? 1.0f - step * float(i)
                                      : start + 4.0f * step * float(i);
                v[i] = pattern == 0 ? next() * 5.0f - 2.0f : pattern == 1 ? next() : rowV;
            }
            if (pattern == 2) {
                u[9] = std::numeric_limits<float>::quiet_NaN();
            }
            if (pattern == 0) {
                u[3] = std::numeric_limits<float>::quiet_NaN();
                v[5] = std::numeric_limits<float>::infinity();
                u[7] = -3.0e9f;
            }
            if (column) {
                std::swap(u, v);
            }
            const int count = 61;  // not a whole number of vector groups
            float fast[4][CPU_SPAN], plain[4][CPU_SPAN];
            sampleBilinearSpan(source, u, v, count, CPU_ALL_CHANNELS, fast);
            sampleBilinearSpanPortable(source, u, v, count, CPU_ALL_CHANNELS, plain);
            // The same samples kept in 1/128 of a level, for the integer programs.
            std::uint16_t fastValues[4][CPU_SPAN], plainValues[4][CPU_SPAN];
            sampleBilinearSpan(source, u, v, count, CPU_ALL_CHANNELS, fastValues);
            sampleBilinearSpanPortable(source, u, v, count, CPU_ALL_CHANNELS, plainValues);
            // Both levels of a trilinear span at once: the two levels' values mixed, with the
            // bilinear blend's rounding, whatever the weight (none to nearly all the smaller's).
            const BilinearSource far{smaller.data(), std::max(1, size.width / 2),
                                     std::max(1, size.height / 2), modeU, modeV};
            const int weight = std::array{1, 9001, 16384, 32767}[std::size_t(round % 4)];
            std::uint16_t farValues[4][CPU_SPAN], fastMixed[4][CPU_SPAN], plainMixed[4][CPU_SPAN];
            sampleBilinearSpanPortable(far, u, v, count, CPU_ALL_CHANNELS, farValues);
            sampleTrilinearSpan(source, far, weight, u, v, count, CPU_ALL_CHANNELS, fastMixed);
            sampleTrilinearSpanPortable(source, far, weight, u, v, count, CPU_ALL_CHANNELS,
                                        plainMixed);
            // And as floats, with a weight of its own at each place (0 and 1 among them).
            float between[CPU_SPAN], farSamples[4][CPU_SPAN], fastFloats[4][CPU_SPAN],
                plainFloats[4][CPU_SPAN];
            for (int i = 0; i < count; ++i) {
                between[i] = i % 7 == 0 ? float(i % 2) : next();
            }
            sampleBilinearSpanPortable(far, u, v, count, CPU_ALL_CHANNELS, farSamples);
            sampleTrilinearSpan(source, far, between, u, v, count, CPU_ALL_CHANNELS, fastFloats);
            sampleTrilinearSpanPortable(source, far, between, u, v, count, CPU_ALL_CHANNELS,
                                        plainFloats);
            for (int ch = 0; ch < 4; ++ch) {
                const int shift = ch == 3 ? 24 : 16 - 8 * ch;
                for (int i = 0; i < count; ++i) {
                    const int near = plainValues[ch][i];
                    const int mixed = near + (((farValues[ch][i] - near) * weight + 16384) >> 15);
                    ASSERT_EQ(plainMixed[ch][i], mixed) << "channel " << ch << " place " << i;
                    ASSERT_EQ(fastMixed[ch][i], mixed) << "channel " << ch << " place " << i;
                    const float mixedFloat =
                        plain[ch][i] + (farSamples[ch][i] - plain[ch][i]) * between[i];
                    ASSERT_EQ(plainFloats[ch][i], mixedFloat) << "channel " << ch << " place " << i;
                    ASSERT_EQ(fastFloats[ch][i], mixedFloat) << "channel " << ch << " place " << i;
                    ASSERT_EQ(fast[ch][i], plain[ch][i]) << "channel " << ch << " place " << i;
                    ASSERT_EQ(fastValues[ch][i], plainValues[ch][i]);
                    ASSERT_EQ(float(plainValues[ch][i]) * (1.0f / (255.0f * 128.0f)), plain[ch][i]);
                    if (std::abs(u[i]) < 10.0f && std::abs(v[i]) < 10.0f) {
                        // One 256th of the weight of a full 0..1 step across and down.
                        EXPECT_NEAR(plain[ch][i], reference(source, u[i], v[i], shift),
                                    2.0f / 256.0f + 1.0e-5f)
                            << "channel " << ch << " place " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
