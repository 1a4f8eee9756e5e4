#include "platform/cpu/tinted_span.h"

#include <algorithm>

#include "platform/cpu/bilinear_fixed_point.h"
#include "platform/cpu/vector_clones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVO_TINTED_AVX2 1
#endif

namespace kestravo {

namespace {

#ifdef KESTRAVO_TINTED_AVX2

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

// How a group of eight places reads its texels from any texture row: with two loads of eight
// and a shuffle of each (places inside the texture within seven texels of the first, with room
// for the loads), or by gathers of the pairs' left and right texels (their indexes moved in by
// the address mode where some lie over an edge).
struct Fetch {
    bool loads;
    int first;            // the first place's texel, for loads
    __m256i offset;       // each place's from it
    __m256i left, right;  // the pairs' texels, for gathers
};

__attribute__((target("avx2"), noinline)) void addressOverEdge(const BilinearSource& texture,
                                                               __m256i x, Fetch* fetch) {
    alignas(32) int at[8], left[8], right[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), x);
    for (int k = 0; k < 8; ++k) {
        left[k] = addressTexel(at[k], texture.width, texture.addressU);
        right[k] = addressTexel(at[k] + 1, texture.width, texture.addressU);
    }
    fetch->left = _mm256_load_si256(reinterpret_cast<const __m256i*>(left));
    fetch->right = _mm256_load_si256(reinterpret_cast<const __m256i*>(right));
}

__attribute__((target("avx2"), always_inline)) inline Fetch fetchOf(const BilinearSource& texture,
                                                                    __m256i x) {
    const int width = texture.width;
    Fetch fetch;
    fetch.first = _mm256_cvtsi256_si32(x);
    fetch.offset = _mm256_sub_epi32(x, _mm256_set1_epi32(fetch.first));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(zero, x),
                                            _mm256_cmpgt_epi32(x, _mm256_set1_epi32(width - 2)));
    const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(zero, fetch.offset),
                                        _mm256_cmpgt_epi32(fetch.offset, _mm256_set1_epi32(7)));
    fetch.loads = false;
    if (!_mm256_testz_si256(outside, outside)) {
        addressOverEdge(texture, x, &fetch);
    } else if (!_mm256_testz_si256(far, far) || fetch.first + 9 > width) {
        fetch.left = x;
        fetch.right = _mm256_add_epi32(x, _mm256_set1_epi32(1));
    } else {
        fetch.loads = true;
    }
    return fetch;
}

// Eight texels from at on.
__attribute__((target("avx2"), always_inline)) inline __m256i eightFrom(const int* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The left and right texels of a group's places on one texture row.
__attribute__((target("avx2"), always_inline)) inline void pairsOn(const int* texels,
                                                                   const Fetch& fetch,
                                                                   __m256i* left, __m256i* right) {
    if (fetch.loads) {
        *left = _mm256_permutevar8x32_epi32(eightFrom(texels + fetch.first), fetch.offset);
        *right = _mm256_permutevar8x32_epi32(eightFrom(texels + fetch.first + 1), fetch.offset);
        return;
    }
    *left = _mm256_i32gather_epi32(texels, fetch.left, 4);
    *right = _mm256_i32gather_epi32(texels, fetch.right, 4);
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

// A row of the screen as its texture gives it: the two texture rows around its v and v's weight.
struct RowTexels {
    const int* upper;
    const int* lower;
    __m256i down7;  // in 1/32768, in both 16-bit halves
};

__attribute__((target("avx2"))) RowTexels rowTexelsOf(const BilinearSource& texture, float v) {
    const int* pixels = reinterpret_cast<const int*>(texture.pixels);
    __m256i above, down;
    placeEight(_mm256_set1_ps(v), float(texture.height), &above, &down);
    int upper = _mm256_cvtsi256_si32(above), lower = upper + 1;
    if (upper < 0 || lower >= texture.height) {
        upper = addressTexel(upper, texture.height, texture.addressV);
        lower = addressTexel(lower, texture.height, texture.addressV);
    }
    const std::size_t width = std::size_t(texture.width);
    return RowTexels{pixels + std::size_t(upper) * width, pixels + std::size_t(lower) * width,
                     halvesWeight(down)};
}

// A span's places: u at the first column of its block (see TintedRow) and per pixel; its first
// pixel lies offset columns into the block.
struct SpanPlaces {
    const BilinearSource* texture;
    __m256 u, du;
    __m256i last;    // the span's last pixel
    __m256i offset;  // of its first pixel in the block
};

// u at eight pixels from pixel i; places past the span repeat its last one, so that they take
// no slower fetch.
__attribute__((target("avx2"), always_inline)) inline __m256 uAt(const SpanPlaces& span, int i) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i place = _mm256_add_epi32(
        _mm256_min_epi32(_mm256_add_epi32(_mm256_set1_epi32(i), lanes), span.last), span.offset);
    return _mm256_add_ps(span.u, _mm256_mul_ps(span.du, _mm256_cvtepi32_ps(place)));
}

// True when the span lies inside the texture and runs forwards at most one texel a pixel: then
// the places grow with the pixels (du >= 0, and the rounding keeps the order), a group of eight
// spans at most 7 * 0.99 texels, and from the first place nine texels lie before the right
// edge, so that each group's texels are two loads of eight from each texture row.
__attribute__((target("avx2"))) bool insideTexture(const SpanPlaces& span, float du, int count) {
    const int width = span.texture->width;
    if (!(du >= 0.0f && du * float(width) <= 0.99f)) {
        return false;
    }
    const __m256i ends =
        _mm256_add_epi32(_mm256_setr_epi32(0, count - 1, 0, 0, 0, 0, 0, 0), span.offset);
    const __m256 u = _mm256_add_ps(span.u, _mm256_mul_ps(span.du, _mm256_cvtepi32_ps(ends)));
    __m256i x, across;
    placeEight(u, float(width), &x, &across);
    return _mm256_cvtsi256_si32(x) >= 0 && _mm256_extract_epi32(x, 1) + 9 <= width;
}

// The places of eight pixels of a span inside the texture: the first texel, each place's
// offset from it and its weight across. There no place is far or below 0: no clamp, and the
// truncation is the floor.
struct Places {
    int first;
    __m256i offset, across;
};

__attribute__((target("avx2"), always_inline)) inline Places placesInside(const SpanPlaces& span,
                                                                          int i) {
    const __m256 back =
        _mm256_sub_ps(_mm256_mul_ps(uAt(span, i), _mm256_set1_ps(float(span.texture->width))),
                      _mm256_set1_ps(0.5f));
    const __m256i fixed = _mm256_cvttps_epi32(_mm256_mul_ps(back, _mm256_set1_ps(256.0f)));
    const __m256i x = _mm256_srai_epi32(fixed, 8);
    Places places;
    places.first = _mm256_cvtsi256_si32(x);
    places.offset = _mm256_sub_epi32(x, _mm256_set1_epi32(places.first));
    places.across = _mm256_and_si256(fixed, _mm256_set1_epi32(0xff));
    return places;
}

// The target's 8-bit channels with the source's: their saturating sum, or the larger.
__attribute__((target("avx2"), always_inline)) inline __m256i combined(__m256i target,
                                                                       __m256i source,
                                                                       bool maximum) {
    return maximum ? _mm256_max_epu8(target, source) : _mm256_adds_epu8(target, source);
}

// Adds eight pixels' channels (their levels in place, one pixel a word) to the row from pixel
// i, those of them from pixel from to before pixel to: the sum saturates each 8-bit channel, as
// the plain loops' minimum with 255 (or the row keeps the larger of each channel and the
// source's, for a maximum).
__attribute__((target("avx2"), always_inline)) inline void addToRange(std::uint32_t* row, int i,
                                                                      int from, int to,
                                                                      __m256i added, bool maximum) {
    int* target = reinterpret_cast<int*>(row + i);
    if (i >= from && to - i >= 8) {
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), combined(old, added, maximum));
        return;
    }
    if (i + 8 <= from || i >= to) {
        return;
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(from - i), lanes),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(to - i), lanes));
    const __m256i old = _mm256_maskload_epi32(target, mask);
    _mm256_maskstore_epi32(target, mask, combined(old, added, maximum));
}

// The same for the first count pixels.
__attribute__((target("avx2"), always_inline)) inline void addToRow(std::uint32_t* row, int i,
                                                                    int count, __m256i added,
                                                                    bool maximum) {
    addToRange(row, i, 0, count, added, maximum);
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

// A triangle's row as the one-channel passes draw it.
struct OneChannel {
    std::uint32_t* pixels;  // the span's first
    RowTexels texels;
    __m256i toLow, toHigh, alpha;
    int shift;  // of the channel in a D3DCOLOR
    float tint, factor;
    bool whole;    // tint and factor 1: the rounding in integers (see wholeLevelsRoundAsFloats)
    bool maximum;  // the row keeps the larger (see TintedRow)
    // The pixels of the span drawn (from pixels on): from..to - 1 of the first count, where two
    // rows are drawn over the columns either covers.
    int from, to;
};

// Adds one channel's blended samples of sixteen pixels from pixel i (the first eight in the
// low 16-bit halves, the next in the high ones).
__attribute__((target("avx2"), always_inline)) inline void addBlended(const OneChannel& row, int i,
                                                                      int count, __m256i blended) {
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    __m256i first, second;
    if (row.whole) {
        const __m256i levels =
            _mm256_srli_epi16(_mm256_add_epi16(blended, _mm256_set1_epi16(64)), 7);
        first = _mm256_and_si256(levels, lowHalf);
        second = _mm256_srli_epi32(levels, 16);
    } else {
        first = tintedLevels(_mm256_and_si256(blended, lowHalf), row.tint, row.factor);
        second = tintedLevels(_mm256_srli_epi32(blended, 16), row.tint, row.factor);
    }
    const int to = std::min(count, row.to);
    addToRange(row.pixels, i, row.from, to,
               _mm256_or_si256(row.alpha, _mm256_slli_epi32(first, row.shift)), row.maximum);
    if (i + 8 < count) {
        addToRange(row.pixels, i + 8, row.from, to,
                   _mm256_or_si256(row.alpha, _mm256_slli_epi32(second, row.shift)), row.maximum);
    }
}

// One texture row's channel blended across at sixteen places anywhere (two groups of eight,
// each read as its fetch says).
__attribute__((target("avx2"), always_inline)) inline __m256i acrossAnywhere(
    const int* texels, const Fetch& a, const Fetch& b, const OneChannel& row, __m256i across7) {
    __m256i leftA, rightA, leftB, rightB;
    pairsOn(texels, a, &leftA, &rightA);
    pairsOn(texels, b, &leftB, &rightB);
    return between(halvesLevels(leftA, leftB, row.toLow, row.toHigh),
                   halvesLevels(rightA, rightB, row.toLow, row.toHigh), across7);
}

// One lit channel of a span anywhere (over the texture's edges, far apart or close), sixteen
// pixels at a time: two groups of eight share each 16-bit blend. On one row, or on two rows of
// the screen that share the span's places: a texture row both read is blended across once.
template <bool two>
__attribute__((target("avx2"))) void addOneChannelAnywhere(const OneChannel& row,
                                                           const OneChannel& next,
                                                           const SpanPlaces& span, int count) {
    const float width = float(span.texture->width);
    for (int i = 0; i < count; i += 16) {
        __m256i xA, acrossA, xB, acrossB;
        placeEight(uAt(span, i), width, &xA, &acrossA);
        placeEight(uAt(span, std::min(i + 8, count - 1)), width, &xB, &acrossB);
        const Fetch a = fetchOf(*span.texture, xA), b = fetchOf(*span.texture, xB);
        const __m256i across7 =
            _mm256_or_si256(_mm256_slli_epi32(acrossA, 7), _mm256_slli_epi32(acrossB, 23));
        const __m256i top = acrossAnywhere(row.texels.upper, a, b, row, across7);
        const __m256i bottom = acrossAnywhere(row.texels.lower, a, b, row, across7);
        addBlended(row, i, count, between(top, bottom, row.texels.down7));
        if (two) {
            const __m256i nextTop = next.texels.upper == row.texels.upper ? top
                                    : next.texels.upper == row.texels.lower
                                        ? bottom
                                        : acrossAnywhere(next.texels.upper, a, b, row, across7);
            const __m256i nextBottom = next.texels.lower == row.texels.lower ? bottom
                                       : next.texels.lower == row.texels.upper
                                           ? top
                                           : acrossAnywhere(next.texels.lower, a, b, row, across7);
            addBlended(next, i, count, between(nextTop, nextBottom, next.texels.down7));
        }
    }
}

// One texture row's channel blended across at sixteen places inside the texture.
__attribute__((target("avx2"), always_inline)) inline __m256i acrossRow(
    const int* texels, const Places& a, const Places& b, const OneChannel& row, __m256i across7) {
    const __m256i left = halvesLevels(
        _mm256_permutevar8x32_epi32(eightFrom(texels + a.first), a.offset),
        _mm256_permutevar8x32_epi32(eightFrom(texels + b.first), b.offset), row.toLow, row.toHigh);
    const __m256i right =
        halvesLevels(_mm256_permutevar8x32_epi32(eightFrom(texels + a.first + 1), a.offset),
                     _mm256_permutevar8x32_epi32(eightFrom(texels + b.first + 1), b.offset),
                     row.toLow, row.toHigh);
    return between(left, right, across7);
}

// One lit channel of a span inside the texture on one row, or on two rows of the screen that
// share the span's places (a screen quad's rows from the same column): a texture row both
// read is blended across once.
template <bool two>
__attribute__((target("avx2"))) void addOneChannelInside(const OneChannel& row,
                                                         const OneChannel& next,
                                                         const SpanPlaces& span, int count) {
    const bool nextUpperShared =
        row.texels.upper == next.texels.upper || row.texels.lower == next.texels.upper;
    for (int i = 0; i < count; i += 16) {
        const Places a = placesInside(span, i);
        const Places b = placesInside(span, std::min(i + 8, count - 1));
        const __m256i across7 =
            _mm256_or_si256(_mm256_slli_epi32(a.across, 7), _mm256_slli_epi32(b.across, 23));
        const __m256i top = acrossRow(row.texels.upper, a, b, row, across7);
        const __m256i bottom = acrossRow(row.texels.lower, a, b, row, across7);
        addBlended(row, i, count, between(top, bottom, row.texels.down7));
        if (two) {
            const __m256i nextTop = !nextUpperShared
                                        ? acrossRow(next.texels.upper, a, b, row, across7)
                                    : row.texels.upper == next.texels.upper ? top
                                                                            : bottom;
            const __m256i nextBottom = next.texels.lower == row.texels.lower ? bottom
                                       : next.texels.lower == row.texels.upper
                                           ? top
                                           : acrossRow(next.texels.lower, a, b, row, across7);
            addBlended(next, i, count, between(nextTop, nextBottom, next.texels.down7));
        }
    }
}

// The first column of the block of column x.
int blockOf(int x) {
    return x & ~(CPU_SPAN - 1);
}

// u at the first column of the block of the span from column x0.
float spanU(const TintedRow& row, int x0) {
    const float sx = float(double(blockOf(x0)) + row.sampleOffset) - row.originX;
    return row.uAt + row.du * sx + row.uDy * row.sy;
}

// The row's pixels from column x0 to the end of its block or of the row.
int spanCount(const TintedRow& row, int x0) {
    return std::min(blockOf(x0) + CPU_SPAN - 1, row.right) - x0 + 1;
}

// The column after the span from x0.
int nextSpan(int x0) {
    return blockOf(x0) + CPU_SPAN;
}

// Which channels a row lights.
struct Lit {
    bool channel[3];
    int count, only;  // only: the one channel where count is 1
};

Lit litOf(const TintedRow& row) {
    Lit lit{};
    for (int ch = 0; ch < 3; ++ch) {
        lit.channel[ch] = row.tint[ch] != 0.0f && row.factor != 0.0f;
        lit.count += int(lit.channel[ch]);
        lit.only = lit.channel[ch] ? ch : lit.only;
    }
    return lit;
}

__attribute__((target("avx2"))) OneChannel oneChannelOf(const TintedRow& row,
                                                        const RowTexels& texels, int ch) {
    OneChannel one;
    one.pixels = row.pixels;
    one.texels = texels;
    one.toLow = channelToHalf(ch, false);
    one.toHigh = channelToHalf(ch, true);
    one.alpha = _mm256_set1_epi32(int(row.alpha));
    one.shift = 16 - 8 * ch;
    one.tint = row.tint[ch];
    one.factor = row.factor;
    one.whole = one.tint == 1.0f && one.factor == 1.0f && wholeLevelsRoundAsFloats();
    one.maximum = row.maximum;
    one.from = 0;
    one.to = CPU_SPAN;
    return one;
}

// The places of count pixels from column x0 (within its block).
__attribute__((target("avx2"))) SpanPlaces spanPlacesOf(const TintedRow& row, int x0, int count) {
    return SpanPlaces{&row.texture, _mm256_set1_ps(spanU(row, x0)), _mm256_set1_ps(row.du),
                      _mm256_set1_epi32(count - 1), _mm256_set1_epi32(x0 - blockOf(x0))};
}

__attribute__((target("avx2"))) SpanPlaces spanPlacesOf(const TintedRow& row, int x0) {
    return spanPlacesOf(row, x0, spanCount(row, x0));
}

// What a row's spans share: its texture rows, its lit channels and, where one is lit, how it is
// drawn (the row's column 0 as its pixels).
struct RowPass {
    const TintedRow* row;
    RowTexels texels;
    Lit lit;
    OneChannel one;
};

__attribute__((target("avx2"))) RowPass rowPassOf(const TintedRow& row) {
    RowPass pass;
    pass.row = &row;
    pass.texels = rowTexelsOf(row.texture, row.v);
    pass.lit = litOf(row);
    if (pass.lit.count == 1) {
        pass.one = oneChannelOf(row, pass.texels, pass.lit.only);
    }
    return pass;
}

// One texture row of a group blended across, in the pairs of channels lit: blue and red in the
// 16-bit halves of one, green (and alpha) in the other.
struct AcrossRow {
    __m256i pair[2];
};

__attribute__((target("avx2"), always_inline)) inline AcrossRow acrossOn(const int* texels,
                                                                         const Fetch& fetch,
                                                                         __m256i across7,
                                                                         const bool pairs[2]) {
    __m256i left, right;
    pairsOn(texels, fetch, &left, &right);
    AcrossRow row;
    for (int pair = 0; pair < 2; ++pair) {
        if (pairs[pair]) {
            const int shift = 8 * pair;
            row.pair[pair] = between(pairLevels(left, shift), pairLevels(right, shift), across7);
        }
    }
    return row;
}

// A screen row's eight pixels from its texture rows blended across: blended down, tinted and
// added to the row from pixel i.
__attribute__((target("avx2"), always_inline)) inline void addAcross(
    const TintedRow& row, std::uint32_t* pixels, const AcrossRow& top, const AcrossRow& bottom,
    __m256i down7, const bool lit[3], int i, int from, int to) {
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    __m256i added = _mm256_set1_epi32(int(row.alpha));
    if (lit[0] || lit[2]) {
        const __m256i value = between(top.pair[0], bottom.pair[0], down7);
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
        const __m256i value = between(top.pair[1], bottom.pair[1], down7);
        const __m256i levels =
            tintedLevels(_mm256_and_si256(value, lowHalf), row.tint[1], row.factor);
        added = _mm256_or_si256(added, _mm256_slli_epi32(levels, 8));
    }
    addToRange(pixels, i, from, to, added, row.maximum);
}

// Any lit channels of a span, eight pixels at a time, on one row or on two rows of the screen
// that share the span's places (a screen quad's rows in one block): the places are found once,
// and a texture row both read is blended across once. Each row writes its pixels from..to - 1
// of the span's count from column x0.
template <bool two>
__attribute__((target("avx2"))) void addChannels(const RowPass& pass, const RowPass& nextPass,
                                                 const SpanPlaces& span, int x0, int count,
                                                 const int from[2], const int to[2]) {
    const TintedRow& row = *pass.row;
    const TintedRow& next = *nextPass.row;
    const bool* lit = pass.lit.channel;
    const bool pairs[2] = {lit[0] || lit[2], lit[1]};
    const RowTexels& texels = pass.texels;
    const RowTexels& nextTexels = nextPass.texels;
    for (int i = 0; i < count; i += 8) {
        __m256i x, across;
        placeEight(uAt(span, i), float(span.texture->width), &x, &across);
        const Fetch fetch = fetchOf(*span.texture, x);
        const __m256i across7 = halvesWeight(across);
        const AcrossRow top = acrossOn(texels.upper, fetch, across7, pairs);
        const AcrossRow bottom = acrossOn(texels.lower, fetch, across7, pairs);
        addAcross(row, row.pixels + x0, top, bottom, texels.down7, lit, i, from[0], to[0]);
        if (two) {
            const AcrossRow nextTop = nextTexels.upper == texels.upper ? top
                                      : nextTexels.upper == texels.lower
                                          ? bottom
                                          : acrossOn(nextTexels.upper, fetch, across7, pairs);
            const AcrossRow nextBottom = nextTexels.lower == texels.lower ? bottom
                                         : nextTexels.lower == texels.upper
                                             ? top
                                             : acrossOn(nextTexels.lower, fetch, across7, pairs);
            addAcross(next, next.pixels + x0, nextTop, nextBottom, nextTexels.down7, lit, i,
                      from[1], to[1]);
        }
    }
}

// One span of one row.
__attribute__((target("avx2"))) void addSpan(const RowPass& pass, int x0) {
    const TintedRow& row = *pass.row;
    const SpanPlaces span = spanPlacesOf(row, x0);
    const int count = spanCount(row, x0);
    if (pass.lit.count != 1) {
        const int from[2] = {0, 0}, to[2] = {count, count};
        addChannels<false>(pass, pass, span, x0, count, from, to);
        return;
    }
    OneChannel one = pass.one;
    one.pixels += x0;
    if (insideTexture(span, row.du, count)) {
        addOneChannelInside<false>(one, one, span, count);
    } else {
        addOneChannelAnywhere<false>(one, one, span, count);
    }
}

__attribute__((target("avx2"))) void addTintedRowAvx2(const TintedRow& row) {
    const RowPass pass = rowPassOf(row);
    for (int x0 = row.left; x0 <= row.right; x0 = nextSpan(x0)) {
        addSpan(pass, x0);
    }
}

// Two rows of one triangle: their spans in a block (see TintedRow) that are the same in both
// (the same columns and u: a screen quad's) share their places, and the texture rows both read.
__attribute__((target("avx2"))) void addTintedRowsAvx2(const TintedRow& row,
                                                       const TintedRow& next) {
    const RowPass pass = rowPassOf(row), nextPass = rowPassOf(next);
    const int right = std::max(row.right, next.right);
    for (int block = blockOf(std::min(row.left, next.left)); block <= right; block += CPU_SPAN) {
        const int x0 = std::max(block, row.left), nextX0 = std::max(block, next.left);
        const int blockEnd = block + CPU_SPAN - 1;
        const bool inRow = x0 <= std::min(row.right, blockEnd);
        const bool inNext = nextX0 <= std::min(next.right, blockEnd);
        // The rows' spans in the block (a quad's slanting edge makes them differ) drawn over the
        // columns either covers, each writing its own, their places found once (they run from
        // the block's first column in both).
        if (inRow && inNext && spanU(row, x0) == spanU(next, nextX0)) {
            const int from = std::min(x0, nextX0);
            const int rowEnd = x0 + spanCount(row, x0), nextEnd = nextX0 + spanCount(next, nextX0);
            const int count = std::max(rowEnd, nextEnd) - from;
            const SpanPlaces span = spanPlacesOf(row, from, count);
            if (pass.lit.count != 1) {
                const int starts[2] = {x0 - from, nextX0 - from};
                const int ends[2] = {rowEnd - from, nextEnd - from};
                addChannels<true>(pass, nextPass, span, from, count, starts, ends);
                continue;
            }
            OneChannel one = pass.one, two = nextPass.one;
            one.pixels += from;
            two.pixels += from;
            one.from = x0 - from;
            one.to = rowEnd - from;
            two.from = nextX0 - from;
            two.to = nextEnd - from;
            if (insideTexture(span, row.du, count)) {
                addOneChannelInside<true>(one, two, span, count);
            } else {
                addOneChannelAnywhere<true>(one, two, span, count);
            }
            continue;
        }
        if (inRow) {
            addSpan(pass, x0);
        }
        if (inNext) {
            addSpan(nextPass, nextX0);
        }
    }
}

#endif

}  // namespace

bool addTintedRow(const TintedRow& row) {
#ifdef KESTRAVO_TINTED_AVX2
    if (processorHasAvx2()) {
        addTintedRowAvx2(row);
        return true;
    }
#endif
    (void)row;
    return false;
}

bool addTintedRows(const TintedRow& row, const TintedRow& next) {
#ifdef KESTRAVO_TINTED_AVX2
    if (processorHasAvx2()) {
        addTintedRowsAvx2(row, next);
        return true;
    }
#endif
    (void)row;
    (void)next;
    return false;
}

}  // namespace kestravo
