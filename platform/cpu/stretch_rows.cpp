/*
 * Fills one row of out with pixels stretched from the source picture by bilinear filtering:
 * stretchRowLinear picks the two source rows around v and their vertical weight, then hands
 * stretchSpan pieces of at most CPU_SPAN pixels. stretchSpan finds, for each pixel, its two
 * columns and horizontal weight, blends the four texels channel by channel and packs the result as
 * ARGB. Places past the picture's edges take its edge texels.
 */
#include "platform/cpu/stretch_rows.h"

#include <algorithm>
#include <cmath>

#include "platform/cpu/cpu_program.h"
#include "platform/cpu/vector_clones.h"

namespace kestravo {

namespace {

// As the texture unit keeps a texel coordinate near (places are finite here).
float tame(float coordinate) {
    // Clamping to ±1e6 keeps the later floor and int conversion in range for any finite place.
    const float low = coordinate < -1.0e6f ? -1.0e6f : coordinate;
    return low > 1.0e6f ? 1.0e6f : low;
}

// One span (at most CPU_SPAN pixels) of the row, from pixel first of the row.
KESTRAVO_CPU_CLONES
void stretchSpan(const StretchSource& source, const std::uint32_t* above,
                 const std::uint32_t* below, float b, float left, float step, bool toAlpha,
                 int first, int count, std::uint32_t* out) {
    const float width = float(source.width);
    const int last = source.width - 1;
    // Loops the compiler turns into vector code: selects in one, conversions in the next.
    float place[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        // left and step are in texels; the place goes to a coordinate over the whole width and
        // back, so it rounds as such a coordinate would. E.g. left 0, step 0.5, pixel 0: place
        // 0.25 - 0.5 = -0.25, floor -1, across 0.75.
        const float u = (left + (float(first + i) + 0.5f) * step) / width;
        place[i] = tame(u * width) - 0.5f;
    }
    float across[CPU_SPAN];
    int leftTexel[CPU_SPAN], rightTexel[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        const float x0 = std::floor(place[i]);
        across[i] = place[i] - x0;
        leftTexel[i] = int(x0);
    }
    for (int i = 0; i < count; ++i) {
        const int texel = leftTexel[i];
        // Clamped to the edge: in that example both texels become 0, so the weights still sum to
        // one over real texels.
        leftTexel[i] = texel < 0 ? 0 : (texel > last ? last : texel);
        rightTexel[i] = texel + 1 < 0 ? 0 : (texel + 1 > last ? last : texel + 1);
    }
    float w00[CPU_SPAN], w10[CPU_SPAN], w01[CPU_SPAN], w11[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        const float a = across[i];
        w00[i] = (1.0f - a) * (1.0f - b);
        w10[i] = a * (1.0f - b);
        w01[i] = (1.0f - a) * b;
        w11[i] = a * b;
    }
    std::uint32_t c00[CPU_SPAN], c10[CPU_SPAN], c01[CPU_SPAN], c11[CPU_SPAN];
    for (int i = 0; i < count; ++i) {
        c00[i] = above[leftTexel[i]];
        c10[i] = above[rightTexel[i]];
        c01[i] = below[leftTexel[i]];
        c11[i] = below[rightTexel[i]];
    }
    std::uint32_t packed[CPU_SPAN] = {};
    for (int ch = 0; ch < 4; ++ch) {
        // Channels 0-2 are red, green and blue at bits 16, 8 and 0; channel 3 is alpha at bit 24.
        const int shift = ch == 3 ? 24 : 16 - 8 * ch;
        float value[CPU_SPAN];
        if (ch == 3 && !(toAlpha && source.hasAlpha)) {
            // No alpha in the source samples as 1; none in the destination keeps 255.
            std::fill(value, value + count, 1.0f);
        } else {
            for (int i = 0; i < count; ++i) {
                value[i] = (float((c00[i] >> shift) & 0xffu) * w00[i] +
                            float((c10[i] >> shift) & 0xffu) * w10[i] +
                            float((c01[i] >> shift) & 0xffu) * w01[i] +
                            float((c11[i] >> shift) & 0xffu) * w11[i]) *
                           (1.0f / 255.0f);
            }
        }
        for (int i = 0; i < count; ++i) {
            const float low = value[i] < 0.0f ? 0.0f : value[i];
            value[i] = low > 1.0f ? 1.0f : low;
        }
        for (int i = 0; i < count; ++i) {
            // Adding 0.5 rounds to the nearest level, since value is already within 0..1.
            packed[i] |= std::uint32_t(int(value[i] * 255.0f + 0.5f)) << shift;
        }
    }
    std::copy(packed, packed + count, out);
}

}  // namespace

void stretchRowLinear(const StretchSource& source, float left, float step, float v, bool toAlpha,
                      std::uint32_t* out, int count) {
    // v is over the whole height; b is the weight of the row below, and both rows are clamped to
    // the picture.
    const float y = tame(v * float(source.height)) - 0.5f;
    const float y0 = std::floor(y);
    const float b = y - y0;
    const int last = source.height - 1;
    const std::size_t width = std::size_t(source.width);
    const std::uint32_t* above = source.pixels + std::size_t(std::clamp(int(y0), 0, last)) * width;
    const std::uint32_t* below =
        source.pixels + std::size_t(std::clamp(int(y0) + 1, 0, last)) * width;
    for (int x = 0; x < count; x += CPU_SPAN) {
        stretchSpan(source, above, below, b, left, step, toAlpha, x, std::min(CPU_SPAN, count - x),
                    out + x);
    }
}

}  // namespace kestravo
