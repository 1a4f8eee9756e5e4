#include "platform/cpu/tinted_span.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVO_TINTED_AVX2 1
#endif

namespace kestravo {

namespace {

#ifdef KESTRAVO_TINTED_AVX2

// As the bilinear span sampler: places beyond this are as far as it, and its blend's result is
// in 1/128 of a level.
constexpr float FAR = 1.0e6f;
constexpr float SCALE = 1.0f / (255.0f * 128.0f);

// Eight coordinates as the bilinear span sampler places them: the texel before each (half a
// texel back) and the weight of the next one in 1/256.
__attribute__((target("avx2"), always_inline)) inline void placeEight(__m256 coordinate, float size,
                                                                      __m256i* index,
                                                                      __m256i* weight) {
    __m256 texels = _mm256_mul_ps(coordinate, _mm256_set1_ps(size));
    // max gives its second operand for a NaN: a NaN place is one far outside, as there.
    texels = _mm256_min_ps(_mm256_max_ps(texels, _mm256_set1_ps(-FAR)), _mm256_set1_ps(FAR));
    const __m256 back = _mm256_sub_ps(texels, _mm256_set1_ps(0.5f));
    const __m256i fixed =
        _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(back, _mm256_set1_ps(256.0f))));
    *index = _mm256_srai_epi32(fixed, 8);
    *weight = _mm256_and_si256(fixed, _mm256_set1_epi32(0xff));
}

// A weight in 1/256 as 1/32768 in both 16-bit halves of each word.
__attribute__((target("avx2"), always_inline)) inline __m256i halvesWeight(__m256i weight) {
    const __m256i scaled = _mm256_slli_epi32(weight, 7);
    return _mm256_or_si256(scaled, _mm256_slli_epi32(scaled, 16));
}

// from + (to - from) weight in each 16-bit half, rounded as the sampler rounds.
__attribute__((target("avx2"), always_inline)) inline __m256i between(__m256i from, __m256i to,
                                                                      __m256i weight) {
    return _mm256_add_epi16(from, _mm256_mulhrs_epi16(_mm256_sub_epi16(to, from), weight));
}

// The four texels around each of eight places where some lie over an edge of the texture: the
// address mode moves each in.
__attribute__((target("avx2"), noinline)) void fetchOverEdge(const BilinearSource& texture,
                                                             const int* upper, const int* lower,
                                                             __m256i x, __m256i corners[4]) {
    alignas(32) int at[8], left[8], right[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), x);
    for (int k = 0; k < 8; ++k) {
        left[k] = addressTexel(at[k], texture.width, texture.addressU);
        right[k] = addressTexel(at[k] + 1, texture.width, texture.addressU);
    }
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(left));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(right));
    corners[0] = _mm256_i32gather_epi32(upper, a, 4);
    corners[1] = _mm256_i32gather_epi32(upper, b, 4);
    corners[2] = _mm256_i32gather_epi32(lower, a, 4);
    corners[3] = _mm256_i32gather_epi32(lower, b, 4);
}

// The same for places inside the texture that lie more than eight texels apart.
__attribute__((target("avx2"), noinline)) void fetchApart(const int* upper, const int* lower,
                                                          __m256i x, __m256i corners[4]) {
    const __m256i next = _mm256_add_epi32(x, _mm256_set1_epi32(1));
    corners[0] = _mm256_i32gather_epi32(upper, x, 4);
    corners[1] = _mm256_i32gather_epi32(upper, next, 4);
    corners[2] = _mm256_i32gather_epi32(lower, x, 4);
    corners[3] = _mm256_i32gather_epi32(lower, next, 4);
}

// A channel's blended samples (in 1/128 of a level, one a word) tinted, clamped, weighted by
// the blend factor and rounded to 8 bits, as the plain loops do in floats.
__attribute__((target("avx2"), always_inline)) inline __m256i tintedLevels(__m256i blended,
                                                                           float tint,
                                                                           float factor) {
    __m256 value = _mm256_mul_ps(_mm256_cvtepi32_ps(blended), _mm256_set1_ps(SCALE));
    value = _mm256_mul_ps(value, _mm256_set1_ps(tint));
    value = _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    value = _mm256_mul_ps(value, _mm256_set1_ps(factor));
    value = _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(value);
}

// With a tint and a factor of 1 that rounding is (blended + 64) >> 7 for every blended value
// (0..32640); checked once, in the floats themselves.
bool wholeLevelsRoundAsFloats() {
    static const bool same = [] {
        for (int blended = 0; blended <= 32640; ++blended) {
            float value = float(blended) * SCALE;
            value = value < 0.0f ? 0.0f : value;
            value = value > 1.0f ? 1.0f : value;
            if (int(value * 255.0f + 0.5f) != (blended + 64) >> 7) {
                return false;
            }
        }
        return true;
    }();
    return same;
}

// One channel of each texel's pair (the 16-bit halves of each word, shifted down by shift) in
// 1/128 of a level.
__attribute__((target("avx2"), always_inline)) inline __m256i pairLevels(__m256i texels,
                                                                         int shift) {
    const __m256i bytes = _mm256_set1_epi32(0x00ff00ff);
    return _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi32(texels, shift), bytes), 7);
}

// The bilinear blend of one pair of channels, in 1/128 of a level.
__attribute__((target("avx2"), always_inline)) inline __m256i blendPair(const __m256i corners[4],
                                                                        int shift, __m256i across,
                                                                        __m256i down) {
    const __m256i top =
        between(pairLevels(corners[0], shift), pairLevels(corners[1], shift), across);
    const __m256i bottom =
        between(pairLevels(corners[2], shift), pairLevels(corners[3], shift), across);
    return between(top, bottom, down);
}

// Eight texels from at on.
__attribute__((target("avx2"), always_inline)) inline __m256i eightFrom(const int* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// What eight pixels of the span need from the texture: each place's weight across (in 1/256)
// and its four texels.
struct Group {
    __m256i across;
    __m256i corners[4];
};

// The span as its groups read it.
struct SpanTexels {
    const BilinearSource* texture;
    const int* upper;  // the texture's rows above and below v
    const int* lower;
    __m256 u, du;
    __m256i last;  // the span's last pixel
};

// Where a span is known to lie inside the texture, running forwards at most one texel a pixel
// (checked), each group's places lie within eight texels of its first, with room for nine
// texels after it: two loads of eight from each row hold the group's texels.
template <bool checked>
__attribute__((target("avx2"), always_inline)) inline void groupAt(const SpanTexels& span, int i,
                                                                   Group* group) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Places past the span repeat its last one, so that they take no slower fetch.
    const __m256i place =
        _mm256_min_epi32(_mm256_add_epi32(_mm256_set1_epi32(i), lanes), span.last);
    const __m256 u = _mm256_add_ps(span.u, _mm256_mul_ps(span.du, _mm256_cvtepi32_ps(place)));
    const int width = span.texture->width;
    __m256i x;
    if (checked) {
        placeEight(u, float(width), &x, &group->across);
    } else {
        // Inside the texture the places are neither far nor below 0: no clamp, and the
        // truncation is the floor.
        const __m256 back =
            _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(float(width))), _mm256_set1_ps(0.5f));
        const __m256i fixed = _mm256_cvttps_epi32(_mm256_mul_ps(back, _mm256_set1_ps(256.0f)));
        x = _mm256_srai_epi32(fixed, 8);
        group->across = _mm256_and_si256(fixed, _mm256_set1_epi32(0xff));
    }
    const int first = _mm256_cvtsi256_si32(x);
    const __m256i offset = _mm256_sub_epi32(x, _mm256_set1_epi32(first));
    if (checked) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i outside = _mm256_or_si256(
            _mm256_cmpgt_epi32(zero, x), _mm256_cmpgt_epi32(x, _mm256_set1_epi32(width - 2)));
        const __m256i far = _mm256_or_si256(
            outside, _mm256_or_si256(_mm256_cmpgt_epi32(zero, offset),
                                     _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(7))));
        if (!_mm256_testz_si256(outside, outside)) {
            fetchOverEdge(*span.texture, span.upper, span.lower, x, group->corners);
            return;
        }
        if (!_mm256_testz_si256(far, far) || first + 9 > width) {
            fetchApart(span.upper, span.lower, x, group->corners);
            return;
        }
    }
    // A magnified row (or one texel a pixel): the places and the texels after them lie within
    // nine texels, taken by two loads of eight from each row.
    group->corners[0] = _mm256_permutevar8x32_epi32(eightFrom(span.upper + first), offset);
    group->corners[1] = _mm256_permutevar8x32_epi32(eightFrom(span.upper + first + 1), offset);
    group->corners[2] = _mm256_permutevar8x32_epi32(eightFrom(span.lower + first), offset);
    group->corners[3] = _mm256_permutevar8x32_epi32(eightFrom(span.lower + first + 1), offset);
}

// True when every group of the span may be fetched unchecked (see groupAt): the places grow
// with the pixels (du >= 0, and the rounding keeps the order), a group of eight spans at most
// 7 * 0.99 texels, and the first and last places lie inside the texture, nine texels from its
// right edge.
__attribute__((target("avx2"))) bool insideTexture(const SpanTexels& span, float du, int count) {
    const int width = span.texture->width;
    if (!(du >= 0.0f && du * float(width) <= 0.99f)) {
        return false;
    }
    const __m256i ends = _mm256_setr_epi32(0, count - 1, 0, 0, 0, 0, 0, 0);
    const __m256 u = _mm256_add_ps(span.u, _mm256_mul_ps(span.du, _mm256_cvtepi32_ps(ends)));
    __m256i x, across;
    placeEight(u, float(width), &x, &across);
    return _mm256_cvtsi256_si32(x) >= 0 && _mm256_extract_epi32(x, 1) + 9 <= width;
}

// Adds eight pixels' channels (their levels in place, one pixel a word) to the row from pixel
// i: the sum saturates each 8-bit channel, as the plain loops' minimum with 255.
__attribute__((target("avx2"), always_inline)) inline void addToRow(std::uint32_t* row, int i,
                                                                    int count, __m256i added) {
    int* target = reinterpret_cast<int*>(row + i);
    if (count - i >= 8) {
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_adds_epu8(old, added));
        return;
    }
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i old = _mm256_maskload_epi32(target, mask);
    _mm256_maskstore_epi32(target, mask, _mm256_adds_epu8(old, added));
}

// A byte shuffle that takes channel ch of every texel (red is byte 2 of a D3DCOLOR, blue byte
// 0) to the high byte of its word's low or high 16-bit half, and zeroes the other bytes (0x80).
__attribute__((target("avx2"), always_inline)) inline __m256i channelToHalf(int ch, bool high) {
    const int to = high ? 24 : 8;
    const std::uint32_t zeroes = high ? 0x00808080u : 0x80800080u;
    const std::uint32_t base = zeroes | std::uint32_t(2 - ch) << to;
    // Word w of each 128-bit lane reads the bytes of word w.
    const __m256i words =
        _mm256_setr_epi32(0, 4 << to, 8 << to, int(12u << to), 0, 4 << to, 8 << to, int(12u << to));
    return _mm256_add_epi32(_mm256_set1_epi32(int(base)), words);
}

// One channel of two groups' texels times 128, the first group's in the low 16-bit halves, the
// second's in the high ones (each byte shuffled to its half's high byte, then halved).
__attribute__((target("avx2"), always_inline)) inline __m256i halvesLevels(__m256i first,
                                                                           __m256i second,
                                                                           __m256i toLow,
                                                                           __m256i toHigh) {
    return _mm256_srli_epi16(
        _mm256_or_si256(_mm256_shuffle_epi8(first, toLow), _mm256_shuffle_epi8(second, toHigh)), 1);
}

// One lit channel, sixteen pixels at a time: two groups of eight share each 16-bit blend, the
// first in the low halves of the words, the second in the high ones.
template <bool checked>
__attribute__((target("avx2"), always_inline)) inline void addOneChannel(
    const TintedRow& row, const TintedRow::Span& span, const SpanTexels& texels, __m256i down7,
    int ch) {
    const __m256i toLow = channelToHalf(ch, false), toHigh = channelToHalf(ch, true);
    const bool whole = row.tint[ch] == 1.0f && row.factor == 1.0f && wholeLevelsRoundAsFloats();
    const __m256i alpha = _mm256_set1_epi32(int(row.alpha));
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    const int shift = 16 - 8 * ch;
    for (int i = 0; i < span.count; i += 16) {
        Group a, b;
        groupAt<checked>(texels, i, &a);
        groupAt<checked>(texels, std::min(i + 8, span.count - 1), &b);
        const __m256i across7 =
            _mm256_or_si256(_mm256_slli_epi32(a.across, 7), _mm256_slli_epi32(b.across, 23));
        const __m256i top =
            between(halvesLevels(a.corners[0], b.corners[0], toLow, toHigh),
                    halvesLevels(a.corners[1], b.corners[1], toLow, toHigh), across7);
        const __m256i bottom =
            between(halvesLevels(a.corners[2], b.corners[2], toLow, toHigh),
                    halvesLevels(a.corners[3], b.corners[3], toLow, toHigh), across7);
        const __m256i blended = between(top, bottom, down7);
        __m256i first, second;
        if (whole) {
            const __m256i levels =
                _mm256_srli_epi16(_mm256_add_epi16(blended, _mm256_set1_epi16(64)), 7);
            first = _mm256_and_si256(levels, lowHalf);
            second = _mm256_srli_epi32(levels, 16);
        } else {
            first = tintedLevels(_mm256_and_si256(blended, lowHalf), row.tint[ch], row.factor);
            second = tintedLevels(_mm256_srli_epi32(blended, 16), row.tint[ch], row.factor);
        }
        addToRow(span.pixels, i, span.count,
                 _mm256_or_si256(alpha, _mm256_slli_epi32(first, shift)));
        if (i + 8 < span.count) {
            addToRow(span.pixels, i + 8, span.count,
                     _mm256_or_si256(alpha, _mm256_slli_epi32(second, shift)));
        }
    }
}

// Any lit channels, eight pixels at a time: blue and red share the 16-bit halves of one blend,
// green has one of its own.
template <bool checked>
__attribute__((target("avx2"), always_inline)) inline void addChannels(const TintedRow& row,
                                                                       const TintedRow::Span& span,
                                                                       const SpanTexels& texels,
                                                                       __m256i down7,
                                                                       const bool lit[3]) {
    const __m256i alpha = _mm256_set1_epi32(int(row.alpha));
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    for (int i = 0; i < span.count; i += 8) {
        Group group;
        groupAt<checked>(texels, i, &group);
        const __m256i across7 = halvesWeight(group.across);
        __m256i added = alpha;
        if (lit[0] || lit[2]) {
            const __m256i value = blendPair(group.corners, 0, across7, down7);
            if (lit[2]) {
                added = _mm256_or_si256(
                    added, tintedLevels(_mm256_and_si256(value, lowHalf), row.tint[2], row.factor));
            }
            if (lit[0]) {
                const __m256i levels =
                    tintedLevels(_mm256_srli_epi32(value, 16), row.tint[0], row.factor);
                added = _mm256_or_si256(added, _mm256_slli_epi32(levels, 16));
            }
        }
        if (lit[1]) {
            const __m256i value = blendPair(group.corners, 8, across7, down7);
            const __m256i levels =
                tintedLevels(_mm256_and_si256(value, lowHalf), row.tint[1], row.factor);
            added = _mm256_or_si256(added, _mm256_slli_epi32(levels, 8));
        }
        addToRow(span.pixels, i, span.count, added);
    }
}

__attribute__((target("avx2"))) void addTintedRowAvx2(const TintedRow& row) {
    const BilinearSource& texture = row.texture;
    const int* pixels = reinterpret_cast<const int*>(texture.pixels);
    const std::size_t width = std::size_t(texture.width);
    // v is the same along the row: its two texture rows and their weight once.
    __m256i above, down;
    placeEight(_mm256_set1_ps(row.v), float(texture.height), &above, &down);
    int upper = _mm256_cvtsi256_si32(above), lower = upper + 1;
    if (upper < 0 || lower >= texture.height) {
        upper = addressTexel(upper, texture.height, texture.addressV);
        lower = addressTexel(lower, texture.height, texture.addressV);
    }
    SpanTexels texels;
    texels.texture = &texture;
    texels.upper = pixels + std::size_t(upper) * width;
    texels.lower = pixels + std::size_t(lower) * width;
    texels.du = _mm256_set1_ps(row.du);
    const __m256i down7 = halvesWeight(down);
    const bool lit[3] = {row.tint[0] != 0.0f && row.factor != 0.0f,
                         row.tint[1] != 0.0f && row.factor != 0.0f,
                         row.tint[2] != 0.0f && row.factor != 0.0f};
    const int litCount = int(lit[0]) + int(lit[1]) + int(lit[2]);
    for (int s = 0; s < row.spanCount; ++s) {
        const TintedRow::Span& span = row.spans[s];
        texels.u = _mm256_set1_ps(span.u);
        texels.last = _mm256_set1_epi32(span.count - 1);
        const bool inside = insideTexture(texels, row.du, span.count);
        if (litCount == 1) {
            const int ch = lit[0] ? 0 : lit[1] ? 1 : 2;
            if (inside) {
                addOneChannel<false>(row, span, texels, down7, ch);
            } else {
                addOneChannel<true>(row, span, texels, down7, ch);
            }
        } else if (inside) {
            addChannels<false>(row, span, texels, down7, lit);
        } else {
            addChannels<true>(row, span, texels, down7, lit);
        }
    }
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#endif

}  // namespace

bool addTintedRow(const TintedRow& row) {
#ifdef KESTRAVO_TINTED_AVX2
    if (hasAvx2()) {
        addTintedRowAvx2(row);
        return true;
    }
#endif
    (void)row;
    return false;
}

}  // namespace kestravo
