#include "platform/cpu/uniform_footprint.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "platform/cpu/bilinear_fixed_point.h"
#include "platform/cpu/vector_clones.h"

namespace kestravo {

namespace {

// Texels looked at, at most: a span of a magnified picture reaches a few.
constexpr int MOST_TEXELS = 1024;
// A float's place in the order of floats as an int (its magnitude's bits flipped where it is
// negative), and back: so that the smallest and largest of a span are integer comparisons,
// which become vector code.
inline std::int32_t orderOf(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ ((bits >> 31) & 0x7fffffff);
}

inline float fromOrder(std::int32_t order) {
    return std::bit_cast<float>(order ^ ((order >> 31) & 0x7fffffff));
}

// The first texel index of a place's pair, as the sampler finds it (a NaN place lies far
// before the picture).
int firstTexel(float coordinate, float size) {
    return fixedPlace(coordinate, size) >> 8;
}

// The smallest and largest first texels of a span's places. Each step of firstTexel keeps the
// order of the places (a NaN counts as the lowest), so they are the first texels of the
// smallest and largest place, found in one loop of integer comparisons, which becomes vector
// code. Inlined, so that it is built for each clone of sampleUniformSpan.
[[gnu::always_inline]] inline void firstTexels(const float* coordinate, int count, float size,
                                               int* low, int* high) {
    constexpr float LOWEST = -std::numeric_limits<float>::infinity();
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    for (int i = 0; i < count; ++i) {
        const float c = coordinate[i] == coordinate[i] ? coordinate[i] : LOWEST;
        const std::int32_t order = orderOf(c);
        lowest = std::min(lowest, order);
        highest = std::max(highest, order);
    }
    *low = firstTexel(fromOrder(lowest), size);
    *high = firstTexel(fromOrder(highest), size);
}

// The texel indexes from..to + 1 reach in a picture of size texels (each pair's second is the
// next), through the address mode: false where a repeat or mirror would be needed (the texels
// reached are then not one run).
bool texelRun(int from, int to, int size, DWORD mode, int* first, int* last) {
    if (mode == D3DTADDRESS_CLAMP) {
        *first = std::clamp(from, 0, size - 1);
        *last = std::clamp(to + 1, 0, size - 1);
        return true;
    }
    *first = from;
    *last = to + 1;
    return from >= 0 && to + 1 <= size - 1;
}

}  // namespace

KESTRAVO_CPU_CLONES
bool sampleUniformSpan(const CpuTextureUnit& unit, const CpuFragments& pixels, int uv,
                       float (*rgba)[CPU_SPAN]) {
    const int count = pixels.count;
    if (count <= 0 || count > CPU_SPAN || !unit.bilinearOneLevel()) {
        return false;
    }
    const BilinearSource source = unit.firstLevel();
    int fromX = 0, toX = 0, fromY = 0, toY = 0;
    firstTexels(pixels.varying[uv], count, float(source.width), &fromX, &toX);
    firstTexels(pixels.varying[uv + 1], count, float(source.height), &fromY, &toY);
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!texelRun(fromX, toX, source.width, source.addressU, &left, &right) ||
        !texelRun(fromY, toY, source.height, source.addressV, &top, &bottom) ||
        (right - left + 1) * (bottom - top + 1) > MOST_TEXELS) {
        return false;
    }
    const std::size_t pitch = std::size_t(source.width);
    const std::uint32_t texel = source.pixels[std::size_t(top) * pitch + std::size_t(left)];
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* row = source.pixels + std::size_t(y) * pitch;
        std::uint32_t differ = 0;
        for (int x = left; x <= right; ++x) {
            differ |= row[x] ^ texel;
        }
        if (differ != 0) {
            return false;
        }
    }
    // A bilinear blend of one texel is that texel, at any weights.
    for (int ch = 0; ch < 4; ++ch) {
        const int shift = ch == 3 ? 24 : 16 - 8 * ch;
        const int level = int((texel >> shift) & 0xffu) << 7;
        const float value = ch == 3 && !unit.hasAlpha() ? 1.0f : float(level) * SCALE;
        std::fill(rgba[ch], rgba[ch] + count, value);
    }
    return true;
}

}  // namespace kestravo
