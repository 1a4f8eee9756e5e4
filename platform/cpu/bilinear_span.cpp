#include "platform/cpu/bilinear_span.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/cpu/bilinear_fixed_point.h"
#include "platform/cpu/vector_clones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVO_BILINEAR_AVX2 1
#endif

namespace kestravo {

int addressTexel(int i, int size, DWORD mode) {
    switch (mode) {
        case D3DTADDRESS_CLAMP:
            return std::clamp(i, 0, size - 1);
        case D3DTADDRESS_MIRROR: {
            int period = 2 * size;
            int m = i % period;
            if (m < 0) {
                m += period;
            }
            return m < size ? m : period - 1 - m;
        }
        default: {
            int m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

namespace {

// a + (b - a) w for a and b in 1/128 of a level (0..32640) and w in 1/32768 (0..32640), with
// the rounding of a 16-bit rounding high multiply; the result stays in 0..32640.
int lerp7(int a, int b, int weight7) {
    return a + (((b - a) * weight7 + 0x4000) >> 15);
}

int shiftOf(int channel) {
    return channel == 3 ? 24 : 16 - 8 * channel;
}

#ifdef KESTRAVO_BILINEAR_AVX2

// Eight texel indices moved into one period of a mirrored repeat of a power-of-two size: within
// a period of 2 size, the second half runs back (2 size - 1 - m, which is m with its low bits
// flipped).
__attribute__((target("avx2"))) __m256i mirror8(const __m256i& x, int size) {
    const __m256i period = _mm256_set1_epi32(2 * size - 1);
    const __m256i m = _mm256_and_si256(x, period);
    const __m256i back = _mm256_cmpgt_epi32(m, _mm256_set1_epi32(size - 1));
    return _mm256_xor_si256(m, _mm256_and_si256(back, period));
}

// Texel indices first and first + 1 of eight places moved into 0..size-1.
__attribute__((target("avx2"), always_inline)) inline void addressPairs8(const __m256i& first,
                                                                         int size, DWORD mode,
                                                                         __m256i* a, __m256i* b) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i next = _mm256_add_epi32(first, one);
    const bool power = (size & (size - 1)) == 0;
    if (mode == D3DTADDRESS_CLAMP) {
        const __m256i zero = _mm256_setzero_si256(), last = _mm256_set1_epi32(size - 1);
        *a = _mm256_min_epi32(_mm256_max_epi32(first, zero), last);
        *b = _mm256_min_epi32(_mm256_max_epi32(next, zero), last);
    } else if (mode == D3DTADDRESS_WRAP && power) {
        const __m256i mask = _mm256_set1_epi32(size - 1);
        *a = _mm256_and_si256(first, mask);
        *b = _mm256_and_si256(next, mask);
    } else if (mode == D3DTADDRESS_MIRROR && power) {
        *a = mirror8(first, size);
        *b = mirror8(next, size);
    } else {
        alignas(32) int in[8], outA[8], outB[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(in), first);
        for (int i = 0; i < 8; ++i) {
            outA[i] = addressTexel(in[i], size, mode);
            outB[i] = addressTexel(in[i] + 1, size, mode);
        }
        *a = _mm256_load_si256(reinterpret_cast<const __m256i*>(outA));
        *b = _mm256_load_si256(reinterpret_cast<const __m256i*>(outB));
    }
}

// The fixed-point places of eight coordinates: texel index and weight.
__attribute__((target("avx2"))) void fixedPlaces8(const float* coordinate, float size,
                                                  __m256i* index, __m256i* weight) {
    __m256 c = _mm256_mul_ps(_mm256_loadu_ps(coordinate), _mm256_set1_ps(size));
    // max gives its second operand for a NaN, so a NaN place samples as one far outside.
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_set1_ps(-FAR)), _mm256_set1_ps(FAR));
    const __m256 x = _mm256_mul_ps(_mm256_sub_ps(c, _mm256_set1_ps(0.5f)), _mm256_set1_ps(256.0f));
    const __m256i fixed = _mm256_cvttps_epi32(_mm256_floor_ps(x));
    *index = _mm256_srai_epi32(fixed, 8);
    *weight = _mm256_and_si256(fixed, _mm256_set1_epi32(0xff));
}

// Clamping to the edge, inside the picture: a place before the first texel centre reads texel 0
// for both of its pair, as it does as the first of pair 0 with weight 0; a place past the last
// centre reads the last texel for both, which is the second of the pair before it (the caller
// takes that second texel for the first too, where this returns all bits set).
__attribute__((target("avx2"), always_inline)) inline __m256i clampInside8(__m256i* first,
                                                                           __m256i* weight,
                                                                           int size) {
    const __m256i zero = _mm256_setzero_si256(), last = _mm256_set1_epi32(size - 2);
    const __m256i before = _mm256_cmpgt_epi32(zero, *first);
    const __m256i past = _mm256_cmpgt_epi32(*first, last);
    *weight = _mm256_andnot_si256(before, *weight);
    *first = _mm256_min_epi32(_mm256_max_epi32(*first, zero), last);
    return past;
}

// Eight texels of a row.
__attribute__((target("avx2"), always_inline)) inline __m256i loadEight(const int* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Texel index[k] (0..15) of sixteen in a row, the first eight in low, the others in high.
__attribute__((target("avx2"), always_inline)) inline __m256i pickOfSixteen(const __m256i& low,
                                                                            const __m256i& high,
                                                                            const __m256i& index) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, index),
                              _mm256_permutevar8x32_epi32(high, index),
                              _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7)));
}

// Eight pairs of texels (places 0-3 in low, 4-7 in high, the left texel of each in its low
// word) as the left texels of the eight places and their right ones.
__attribute__((target("avx2"), always_inline)) inline void splitPairs(const __m256i& low,
                                                                      const __m256i& high,
                                                                      __m256i* left,
                                                                      __m256i* right) {
    // Even words are the left corners, odd ones the right, of places 0 1 4 5 | 2 3 6 7.
    const __m256 even = _mm256_shuffle_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high),
                                          _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high),
                                         _MM_SHUFFLE(3, 1, 3, 1));
    *left = _mm256_permute4x64_epi64(_mm256_castps_si256(even), _MM_SHUFFLE(3, 1, 2, 0));
    *right = _mm256_permute4x64_epi64(_mm256_castps_si256(odd), _MM_SHUFFLE(3, 1, 2, 0));
}

// The left and right corners of eight places on one row, whose texels at and at + 1 lie inside
// the row: each pair is fetched together as one 64-bit gather.
__attribute__((target("avx2"), always_inline)) inline void pairsOfRow(const int* row,
                                                                      const __m256i& at,
                                                                      __m256i* left,
                                                                      __m256i* right) {
    const auto* pairs = reinterpret_cast<const long long*>(row);
    splitPairs(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(at), 4),
               _mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(at, 1), 4), left, right);
}

// The four corners of eight places whose texels all lie inside the picture, in one row each
// pair.
__attribute__((target("avx2"), always_inline)) inline void cornersInside8(const int* pixels,
                                                                          const __m256i& at,
                                                                          int pitch,
                                                                          __m256i corners[4]) {
    pairsOfRow(pixels, at, &corners[0], &corners[1]);
    pairsOfRow(pixels, _mm256_add_epi32(at, _mm256_set1_epi32(pitch)), &corners[2], &corners[3]);
}

// Weights in 1/256 as 1/32768 in both 16-bit halves of each word.
__attribute__((target("avx2"), always_inline)) inline __m256i weights7(const __m256i& weight) {
    const __m256i shifted = _mm256_slli_epi32(weight, 7);
    return _mm256_or_si256(shifted, _mm256_slli_epi32(shifted, 16));
}

// lerp7 (above) in every 16-bit half.
__attribute__((target("avx2"), always_inline)) inline __m256i lerp7(const __m256i& a,
                                                                    const __m256i& b,
                                                                    const __m256i& weight7) {
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), weight7));
}

// Stores eight blended values of one channel (words in 1/128 of a level, in the low 16 bits)
// at out[i..i + 7]: as 0..1 ...
__attribute__((target("avx2"), always_inline)) inline void storeChannel8(const __m256i& part,
                                                                         float* out, int i) {
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(part), _mm256_set1_ps(SCALE)));
}

// ... or as they are, in 1/128 of a level.
__attribute__((target("avx2"), always_inline)) inline void storeChannel8(const __m256i& part,
                                                                         std::uint16_t* out,
                                                                         int i) {
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(part, part), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
}

// The bilinear blend of eight places from their corners c (top left, top right, bottom left,
// bottom right) and weights across and down (see weights7), for the channels asked: two
// channels at once in 16-bit halves, blue and red (bits 0-7, 16-23) in value[0], then green and
// alpha in value[1] (a pair with no channel asked is left as it is).
__attribute__((target("avx2"), always_inline)) inline void blendPairs8(const __m256i c[4],
                                                                       const __m256i& across7,
                                                                       const __m256i& down7,
                                                                       unsigned channels,
                                                                       __m256i value[2]) {
    const __m256i bytes = _mm256_set1_epi32(0x00ff00ff);
    for (int pair = 0; pair < 2; ++pair) {
        if ((channels & (pair == 0 ? 0x5u : 0xau)) == 0) {
            continue;
        }
        const int shift = pair == 0 ? 0 : 8;
        const __m256i t00 = _mm256_and_si256(_mm256_srli_epi32(c[0], shift), bytes);
        const __m256i t10 = _mm256_and_si256(_mm256_srli_epi32(c[1], shift), bytes);
        const __m256i t01 = _mm256_and_si256(_mm256_srli_epi32(c[2], shift), bytes);
        const __m256i t11 = _mm256_and_si256(_mm256_srli_epi32(c[3], shift), bytes);
        const __m256i top = lerp7(_mm256_slli_epi16(t00, 7), _mm256_slli_epi16(t10, 7), across7);
        const __m256i bottom = lerp7(_mm256_slli_epi16(t01, 7), _mm256_slli_epi16(t11, 7), across7);
        value[pair] = lerp7(top, bottom, down7);
    }
}

// Stores blended pairs (see blendPairs8) of eight places into rgba[][i..i + 7] (see
// storeChannel8) for the channels asked.
template <typename Value>
__attribute__((target("avx2"), always_inline)) inline void storePairs8(const __m256i value[2],
                                                                       unsigned channels,
                                                                       Value (*rgba)[CPU_SPAN],
                                                                       int i) {
    for (int pair = 0; pair < 2; ++pair) {
        // The low half is blue (or green), the high half red (or alpha).
        const int low = pair == 0 ? 2 : 1, high = pair == 0 ? 0 : 3;
        if ((channels & (1u << low)) != 0) {
            storeChannel8(_mm256_and_si256(value[pair], _mm256_set1_epi32(0xffff)), rgba[low], i);
        }
        if ((channels & (1u << high)) != 0) {
            storeChannel8(_mm256_srli_epi32(value[pair], 16), rgba[high], i);
        }
    }
}

// The bilinear blend of eight places from their corners, stored into rgba[][i..i + 7].
template <typename Value>
__attribute__((target("avx2"), always_inline)) inline void blendCorners8(
    const __m256i c[4], const __m256i& across7, const __m256i& down7, unsigned channels,
    Value (*rgba)[CPU_SPAN], int i) {
    __m256i value[2];
    blendPairs8(c, across7, down7, channels, value);
    storePairs8(value, channels, rgba, i);
}

// The places of a group of eight from i on: a last group shorter than eight repeats its last
// place (in tail), so that the places beyond the span (whatever the array holds there) take no
// slower path.
inline const float* groupAt(const float* places, int i, int count, float* tail) {
    if (count - i >= 8) {
        return places + i;
    }
    for (int k = 0; k < 8; ++k) {
        tail[k] = places[std::min(i + k, count - 1)];
    }
    return tail;
}

// True when every value of the span (its v: along one texture row; its u: down one column) is
// the first (a NaN never is); most spans differ in the first group of eight already.
__attribute__((target("avx2"))) bool allAsFirstAvx2(const float* v, int count) {
    const __m256 first = _mm256_set1_ps(v[0]);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 differ = _mm256_cmp_ps(_mm256_loadu_ps(v + i), first, _CMP_NEQ_UQ);
        if (!_mm256_testz_ps(differ, differ)) {
            return false;
        }
    }
    for (; i < count; ++i) {
        if (!(v[i] == v[0])) {
            return false;
        }
    }
    return count > 0;
}

// The samples of a span along one row of the texture (every place with one v, as on a screen
// quad or a sprite): the two texel rows and the weight down are found once, with the scalar
// arithmetic of the plain loops (which gives what the vector one does), and each group of
// eight places finds only its place across.
template <typename Value>
__attribute__((target("avx2"))) void sampleRowAvx2(const BilinearSource& source, const float* u,
                                                   float v, int count, unsigned channels,
                                                   Value (*rgba)[CPU_SPAN]) {
    const int* pixels = reinterpret_cast<const int*>(source.pixels);
    const int width = source.width, height = source.height;
    const int fy = fixedPlace(v, float(height));
    const int* rowA = pixels + std::size_t(addressTexel(fy >> 8, height, source.addressV)) * width;
    const int* rowB =
        pixels + std::size_t(addressTexel((fy >> 8) + 1, height, source.addressV)) * width;
    const __m256i down7 = weights7(_mm256_set1_epi32(fy & 0xff));
    const __m256i zero = _mm256_setzero_si256(), lastX = _mm256_set1_epi32(width - 2);
    const bool power = (width & (width - 1)) == 0;
    const __m256i repeatX =
        _mm256_set1_epi32(source.addressU == D3DTADDRESS_WRAP && power ? width - 1 : -1);
    const bool clampX = source.addressU == D3DTADDRESS_CLAMP && width >= 2;
    for (int i = 0; i < count; i += 8) {
        alignas(32) float tail[8];
        __m256i x0, across;
        fixedPlaces8(groupAt(u, i, count, tail), float(width), &x0, &across);
        x0 = _mm256_and_si256(x0, repeatX);
        __m256i pastX = zero;
        if (clampX) {
            pastX = clampInside8(&x0, &across, width);
        }
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi32(x0, lastX), _mm256_cmpgt_epi32(zero, x0));
        __m256i c[4];
        if (_mm256_testz_si256(outside, outside)) {
            const int first = _mm256_cvtsi256_si32(x0);
            const __m256i offset = _mm256_sub_epi32(x0, _mm256_set1_epi32(first));
            // Places within seven texels of the first (magnified): two loads of eight texels
            // and a shuffle of each in place of the gathers.
            const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(6)),
                                                _mm256_cmpgt_epi32(zero, offset));
            const __m256i wide = _mm256_or_si256(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(14)),
                                                 _mm256_cmpgt_epi32(zero, offset));
            if (_mm256_testz_si256(far, far) && first + 8 <= width) {
                const __m256i next = _mm256_add_epi32(offset, _mm256_set1_epi32(1));
                const __m256i top = loadEight(rowA + first);
                const __m256i bottom = loadEight(rowB + first);
                c[0] = _mm256_permutevar8x32_epi32(top, offset);
                c[1] = _mm256_permutevar8x32_epi32(top, next);
                c[2] = _mm256_permutevar8x32_epi32(bottom, offset);
                c[3] = _mm256_permutevar8x32_epi32(bottom, next);
            } else if (_mm256_testz_si256(wide, wide) && first + 16 <= width) {
                // Within fifteen (a minified row): four loads and two shuffles a corner.
                const __m256i next = _mm256_add_epi32(offset, _mm256_set1_epi32(1));
                const __m256i topLeft = loadEight(rowA + first);
                const __m256i topRight = loadEight(rowA + first + 8);
                const __m256i bottomLeft = loadEight(rowB + first);
                const __m256i bottomRight = loadEight(rowB + first + 8);
                c[0] = pickOfSixteen(topLeft, topRight, offset);
                c[1] = pickOfSixteen(topLeft, topRight, next);
                c[2] = pickOfSixteen(bottomLeft, bottomRight, offset);
                c[3] = pickOfSixteen(bottomLeft, bottomRight, next);
            } else {
                pairsOfRow(rowA, x0, &c[0], &c[1]);
                pairsOfRow(rowB, x0, &c[2], &c[3]);
            }
        } else {
            __m256i xa, xb;
            addressPairs8(x0, width, source.addressU, &xa, &xb);
            c[0] = _mm256_i32gather_epi32(rowA, xa, 4);
            c[1] = _mm256_i32gather_epi32(rowA, xb, 4);
            c[2] = _mm256_i32gather_epi32(rowB, xa, 4);
            c[3] = _mm256_i32gather_epi32(rowB, xb, 4);
        }
        if (clampX) {
            c[0] = _mm256_blendv_epi8(c[0], c[1], pastX);
            c[2] = _mm256_blendv_epi8(c[2], c[3], pastX);
        }
        blendCorners8(c, weights7(across), down7, channels, rgba, i);
    }
}

// The left and right texels of eight rows' pairs (the left one low in each word).
__attribute__((target("avx2"), always_inline)) inline void eightRows(const std::uint64_t* pairs,
                                                                     __m256i* left,
                                                                     __m256i* right) {
    splitPairs(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs)),
               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 4)), left, right);
}

// The least and the most of eight ints.
__attribute__((target("avx2"), always_inline)) inline int leastOf8(__m256i x) {
    x = _mm256_min_epi32(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_min_epi32(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm256_min_epi32(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtsi256_si32(x);
}
__attribute__((target("avx2"), always_inline)) inline int mostOf8(__m256i x) {
    x = _mm256_max_epi32(x, _mm256_permute2x128_si256(x, x, 1));
    x = _mm256_max_epi32(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm256_max_epi32(x, _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtsi256_si32(x);
}

// Rows a span down one column may reach: a row a pixel at most (a magnified sprite). The
// copies of more rows cost more than the gathers they spare.
constexpr int COLUMN_ROWS = CPU_SPAN + 2;

// The samples of a span down one column of the texture (every place with one u: a sprite whose
// texture runs down the screen's rows, as the firework sprites' does). The two texel columns
// and the weight across are found once, with the plain loops' arithmetic; the two columns'
// texels over the rows the span reaches are copied, a row's pair in one word (each row
// addressed as the plain loops address it), so that each group of eight places reads its
// corners from them with loads and shuffles, as a row is read, in place of gathers from the
// picture. False (nothing sampled) when the span reaches more rows than it has pixels (and two).
template <typename Value>
__attribute__((target("avx2"))) bool sampleColumnAvx2(const BilinearSource& source, float u,
                                                      const float* v, int count, unsigned channels,
                                                      Value (*rgba)[CPU_SPAN]) {
    const int width = source.width, height = source.height;
    alignas(32) int rows[CPU_SPAN], downs[CPU_SPAN];
    __m256i least = _mm256_set1_epi32(std::numeric_limits<int>::max());
    __m256i most = _mm256_set1_epi32(std::numeric_limits<int>::min());
    for (int i = 0; i < count; i += 8) {
        alignas(32) float tail[8];
        __m256i y0, down;
        fixedPlaces8(groupAt(v, i, count, tail), float(height), &y0, &down);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rows + i), y0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(downs + i), down);
        least = _mm256_min_epi32(least, y0);
        most = _mm256_max_epi32(most, y0);
    }
    const int first = leastOf8(least), last = mostOf8(most);
    const int reached = last - first + 2;
    if (reached > count + 2) {
        return false;
    }
    const int fx = fixedPlace(u, float(width));
    const int xa = addressTexel(fx >> 8, width, source.addressU);
    const int xb = addressTexel((fx >> 8) + 1, width, source.addressU);
    // Each row's pair of texels in one word (the left one low), with room past the rows reached
    // for a group's loads.
    alignas(32) std::uint64_t pairs[COLUMN_ROWS + 16];
    const std::uint32_t* pixels = source.pixels;
    const std::size_t pitch = std::size_t(width);
    const bool inside = first >= 0 && last + 1 < height;
    if ((inside || source.addressV == D3DTADDRESS_CLAMP) && xb == xa + 1) {
        // Rows inside, or clamped to the edge (a sprite's span from its edge on).
        for (int r = 0; r < reached; ++r) {
            const int y = std::min(std::max(first + r, 0), height - 1);
            std::memcpy(&pairs[r], pixels + std::size_t(y) * pitch + std::size_t(xa),
                        sizeof(std::uint64_t));
        }
    } else {
        for (int r = 0; r < reached; ++r) {
            const std::uint32_t* row =
                pixels + std::size_t(addressTexel(first + r, height, source.addressV)) * pitch;
            pairs[r] = std::uint64_t(row[xb]) << 32 | row[xa];
        }
    }
    const __m256i across7 = weights7(_mm256_set1_epi32(fx & 0xff));
    const __m256i base = _mm256_set1_epi32(first);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    for (int i = 0; i < count; i += 8) {
        const __m256i at =
            _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(rows + i)), base);
        // The group's rows from its first place's (a span running down the texture): within
        // seven of it, the eight rows from there; within fifteen, the sixteen; otherwise (a span
        // running back up) gathers from the copied pairs.
        const int start = _mm256_cvtsi256_si32(at);
        const __m256i offset = _mm256_sub_epi32(at, _mm256_set1_epi32(start));
        const __m256i below = _mm256_add_epi32(offset, one);
        const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(6)),
                                            _mm256_cmpgt_epi32(zero, offset));
        const __m256i wide = _mm256_or_si256(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(14)),
                                             _mm256_cmpgt_epi32(zero, offset));
        __m256i c[4];
        if (_mm256_testz_si256(far, far)) {
            __m256i lefts, rights;
            eightRows(pairs + start, &lefts, &rights);
            c[0] = _mm256_permutevar8x32_epi32(lefts, offset);
            c[1] = _mm256_permutevar8x32_epi32(rights, offset);
            c[2] = _mm256_permutevar8x32_epi32(lefts, below);
            c[3] = _mm256_permutevar8x32_epi32(rights, below);
        } else if (_mm256_testz_si256(wide, wide)) {
            __m256i leftsA, rightsA, leftsB, rightsB;
            eightRows(pairs + start, &leftsA, &rightsA);
            eightRows(pairs + start + 8, &leftsB, &rightsB);
            c[0] = pickOfSixteen(leftsA, leftsB, offset);
            c[1] = pickOfSixteen(rightsA, rightsB, offset);
            c[2] = pickOfSixteen(leftsA, leftsB, below);
            c[3] = pickOfSixteen(rightsA, rightsB, below);
        } else {
            const auto* words = reinterpret_cast<const int*>(pairs);
            const __m256i atLeft = _mm256_add_epi32(at, at);
            const __m256i belowLeft = _mm256_add_epi32(atLeft, _mm256_set1_epi32(2));
            c[0] = _mm256_i32gather_epi32(words, atLeft, 4);
            c[1] = _mm256_i32gather_epi32(words, _mm256_add_epi32(atLeft, one), 4);
            c[2] = _mm256_i32gather_epi32(words, belowLeft, 4);
            c[3] = _mm256_i32gather_epi32(words, _mm256_add_epi32(belowLeft, one), 4);
        }
        const __m256i down = _mm256_load_si256(reinterpret_cast<const __m256i*>(downs + i));
        blendCorners8(c, across7, weights7(down), channels, rgba, i);
    }
    return true;
}

// What the general path keeps of a level over a span: its texels and the address modes in the
// forms its groups take them.
struct GeneralLevel {
    const int* pixels;
    int width, height;
    DWORD addressU, addressV;
    // A repeat of a power-of-two size takes each place into the first period before anything
    // else (the same texels, as the first texel's index decides where the second lies), so
    // that a repeated picture is read as one inside it is, save at the seam.
    int repeatX, repeatY;
    // Clamping to the edge is brought inside the picture the same way (see clampInside8).
    bool clampX, clampY;
};

GeneralLevel generalLevel(const BilinearSource& source) {
    auto repeatMask = [](int size, DWORD mode) {
        return mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0 ? size - 1 : -1;
    };
    return GeneralLevel{reinterpret_cast<const int*>(source.pixels),
                        source.width,
                        source.height,
                        source.addressU,
                        source.addressV,
                        repeatMask(source.width, source.addressU),
                        repeatMask(source.height, source.addressV),
                        source.addressU == D3DTADDRESS_CLAMP && source.width >= 2,
                        source.addressV == D3DTADDRESS_CLAMP && source.height >= 2};
}

// The corners of a group of eight places (u, v) on a level, and their weights across and down
// (see weights7).
__attribute__((target("avx2"), always_inline)) inline void generalCorners8(
    const GeneralLevel& level, const float* u, const float* v, __m256i c[4], __m256i* across7,
    __m256i* down7) {
    const int* pixels = level.pixels;
    const int width = level.width, height = level.height;
    const __m256i pitch = _mm256_set1_epi32(width);
    const __m256i zero = _mm256_setzero_si256();
    __m256i x0, y0, across, down;
    fixedPlaces8(u, float(width), &x0, &across);
    fixedPlaces8(v, float(height), &y0, &down);
    x0 = _mm256_and_si256(x0, _mm256_set1_epi32(level.repeatX));
    y0 = _mm256_and_si256(y0, _mm256_set1_epi32(level.repeatY));
    __m256i pastX = zero, pastY = zero;
    if (level.clampX) {
        pastX = clampInside8(&x0, &across, width);
    }
    if (level.clampY) {
        pastY = clampInside8(&y0, &down, height);
    }
    // Inside: 0 <= x0 <= width - 2 and the same for y0.
    const __m256i outside =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(x0, _mm256_set1_epi32(width - 2)),
                                        _mm256_cmpgt_epi32(zero, x0)),
                        _mm256_or_si256(_mm256_cmpgt_epi32(y0, _mm256_set1_epi32(height - 2)),
                                        _mm256_cmpgt_epi32(zero, y0)));
    if (_mm256_testz_si256(outside, outside)) {
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x0);
        const int first = _mm256_cvtsi256_si32(at);
        const __m256i offset = _mm256_sub_epi32(at, _mm256_set1_epi32(first));
        // Places within one row and seven texels of the first (a magnified row on screen):
        // two loads of eight texels and a shuffle of each in place of the gathers.
        const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(6)),
                                            _mm256_cmpgt_epi32(zero, offset));
        if (_mm256_testz_si256(far, far) && _mm256_cvtsi256_si32(x0) + 8 <= width) {
            const __m256i next = _mm256_add_epi32(offset, _mm256_set1_epi32(1));
            const __m256i top = loadEight(pixels + first);
            const __m256i bottom = loadEight(pixels + first + width);
            c[0] = _mm256_permutevar8x32_epi32(top, offset);
            c[1] = _mm256_permutevar8x32_epi32(top, next);
            c[2] = _mm256_permutevar8x32_epi32(bottom, offset);
            c[3] = _mm256_permutevar8x32_epi32(bottom, next);
        } else {
            cornersInside8(pixels, at, width, c);
        }
    } else {
        __m256i xa, xb, ya, yb;
        addressPairs8(x0, width, level.addressU, &xa, &xb);
        addressPairs8(y0, height, level.addressV, &ya, &yb);
        const __m256i rowA = _mm256_mullo_epi32(ya, pitch);
        const __m256i rowB = _mm256_mullo_epi32(yb, pitch);
        c[0] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowA, xa), 4);
        c[1] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowA, xb), 4);
        c[2] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowB, xa), 4);
        c[3] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowB, xb), 4);
    }
    // Places past the last texel centre take the second texel of their pair for both.
    if (level.clampX) {
        c[0] = _mm256_blendv_epi8(c[0], c[1], pastX);
        c[2] = _mm256_blendv_epi8(c[2], c[3], pastX);
    }
    if (level.clampY) {
        c[0] = _mm256_blendv_epi8(c[0], c[2], pastY);
        c[1] = _mm256_blendv_epi8(c[1], c[3], pastY);
    }
    *across7 = weights7(across);
    *down7 = weights7(down);
}

template <typename Value>
__attribute__((target("avx2"))) void sampleBilinearSpanAvx2(const BilinearSource& source,
                                                            const float* u, const float* v,
                                                            int count, unsigned channels,
                                                            Value (*rgba)[CPU_SPAN]) {
    const GeneralLevel level = generalLevel(source);
    for (int i = 0; i < count; i += 8) {
        alignas(32) float tailU[8], tailV[8];
        __m256i c[4], across7, down7;
        generalCorners8(level, groupAt(u, i, count, tailU), groupAt(v, i, count, tailV), c,
                        &across7, &down7);
        blendCorners8(c, across7, down7, channels, rgba, i);
    }
}

// The blended pairs (see blendPairs8) of the group of places from i on, on two levels.
__attribute__((target("avx2"), always_inline)) inline void bothLevels8(
    const GeneralLevel& nearLevel, const GeneralLevel& farLevel, const float* u, const float* v,
    int i, int count, unsigned channels, __m256i nearValue[2], __m256i farValue[2]) {
    alignas(32) float tailU[8], tailV[8];
    const float* groupU = groupAt(u, i, count, tailU);
    const float* groupV = groupAt(v, i, count, tailV);
    __m256i c[4], across7, down7;
    generalCorners8(nearLevel, groupU, groupV, c, &across7, &down7);
    blendPairs8(c, across7, down7, channels, nearValue);
    generalCorners8(farLevel, groupU, groupV, c, &across7, &down7);
    blendPairs8(c, across7, down7, channels, farValue);
}

// Both levels of a trilinear span on the general path, group by group: each group's samples of
// the nearer level moved towards the farther one's by weight (1/32768) in registers, as
// mixing the two levels' spans does.
__attribute__((target("avx2"))) void sampleTrilinearSpanAvx2(
    const BilinearSource& nearSource, const BilinearSource& farSource, int weight, const float* u,
    const float* v, int count, unsigned channels, std::uint16_t (*values)[CPU_SPAN]) {
    const GeneralLevel nearLevel = generalLevel(nearSource), farLevel = generalLevel(farSource);
    const __m256i between = _mm256_set1_epi16(std::int16_t(weight));
    for (int i = 0; i < count; i += 8) {
        __m256i nearValue[2] = {}, farValue[2] = {};
        bothLevels8(nearLevel, farLevel, u, v, i, count, channels, nearValue, farValue);
        for (int pair = 0; pair < 2; ++pair) {
            if ((channels & (pair == 0 ? 0x5u : 0xau)) != 0) {
                nearValue[pair] = lerp7(nearValue[pair], farValue[pair], between);
            }
        }
        storePairs8(nearValue, channels, values, i);
    }
}

// Channel ch (bits as CPU_ALL_CHANNELS) of eight blended pairs (see blendPairs8) as 0..1.
__attribute__((target("avx2"), always_inline)) inline __m256 channelOf8(const __m256i value[2],
                                                                        int ch) {
    // Blue and red share the first pair, green and alpha the second; the high half is red (or
    // alpha).
    const __m256i pair = value[ch == 0 || ch == 2 ? 0 : 1];
    const __m256i part = ch == 0 || ch == 3 ? _mm256_srli_epi32(pair, 16)
                                            : _mm256_and_si256(pair, _mm256_set1_epi32(0xffff));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(part), _mm256_set1_ps(SCALE));
}

// The same as floats, with a weight of the farther level (0..1) at each place, mixed as floats.
__attribute__((target("avx2"))) void sampleTrilinearSpanAvx2(
    const BilinearSource& nearSource, const BilinearSource& farSource, const float* between,
    const float* u, const float* v, int count, unsigned channels, float (*rgba)[CPU_SPAN]) {
    const GeneralLevel nearLevel = generalLevel(nearSource), farLevel = generalLevel(farSource);
    for (int i = 0; i < count; i += 8) {
        alignas(32) float tailBetween[8];
        const __m256 weight = _mm256_loadu_ps(groupAt(between, i, count, tailBetween));
        __m256i nearValue[2] = {}, farValue[2] = {};
        bothLevels8(nearLevel, farLevel, u, v, i, count, channels, nearValue, farValue);
        for (int ch = 0; ch < 4; ++ch) {
            if ((channels & (1u << ch)) != 0) {
                const __m256 near = channelOf8(nearValue, ch), far = channelOf8(farValue, ch);
                _mm256_storeu_ps(
                    rgba[ch] + i,
                    _mm256_add_ps(near, _mm256_mul_ps(_mm256_sub_ps(far, near), weight)));
            }
        }
    }
}

#endif

// A blended value, in 1/128 of a level, as a sample: 0..1 ...
inline void storeValue(int value, float* out) {
    *out = float(value) * SCALE;
}

// ... or as it is.
inline void storeValue(int value, std::uint16_t* out) {
    *out = std::uint16_t(value);
}

template <typename Value>
void portableSpan(const BilinearSource& source, const float* u, const float* v, int count,
                  unsigned channels, Value (*rgba)[CPU_SPAN]) {
    int across[CPU_SPAN], down[CPU_SPAN];
    std::uint32_t c00[CPU_SPAN], c10[CPU_SPAN], c01[CPU_SPAN], c11[CPU_SPAN];
    const float width = float(source.width), height = float(source.height);
    for (int i = 0; i < count; ++i) {
        const int fx = fixedPlace(u[i], width), fy = fixedPlace(v[i], height);
        const int x0 = fx >> 8, y0 = fy >> 8;
        across[i] = fx & 0xff;
        down[i] = fy & 0xff;
        const std::size_t xa = std::size_t(addressTexel(x0, source.width, source.addressU));
        const std::size_t xb = std::size_t(addressTexel(x0 + 1, source.width, source.addressU));
        const std::size_t ya = std::size_t(addressTexel(y0, source.height, source.addressV));
        const std::size_t yb = std::size_t(addressTexel(y0 + 1, source.height, source.addressV));
        const std::size_t pitch = std::size_t(source.width);
        c00[i] = source.pixels[ya * pitch + xa];
        c10[i] = source.pixels[ya * pitch + xb];
        c01[i] = source.pixels[yb * pitch + xa];
        c11[i] = source.pixels[yb * pitch + xb];
    }
    for (int ch = 0; ch < 4; ++ch) {
        if ((channels & (1u << ch)) == 0) {
            continue;
        }
        const int shift = shiftOf(ch);
        for (int i = 0; i < count; ++i) {
            const int t00 = int((c00[i] >> shift) & 0xffu) << 7;
            const int t10 = int((c10[i] >> shift) & 0xffu) << 7;
            const int t01 = int((c01[i] >> shift) & 0xffu) << 7;
            const int t11 = int((c11[i] >> shift) & 0xffu) << 7;
            const int top = lerp7(t00, t10, across[i] << 7);
            const int bottom = lerp7(t01, t11, across[i] << 7);
            storeValue(lerp7(top, bottom, down[i] << 7), &rgba[ch][i]);
        }
    }
}

template <typename Value>
void anySpan(const BilinearSource& source, const float* u, const float* v, int count,
             unsigned channels, Value (*rgba)[CPU_SPAN]) {
#ifdef KESTRAVO_BILINEAR_AVX2
    if (processorHasAvx2()) {
        // One group of places (a small sprite's span) costs less by gathers than by the set-up of
        // a row or a column.
        if (count <= 8) {
            sampleBilinearSpanAvx2(source, u, v, count, channels, rgba);
        } else if (allAsFirstAvx2(v, count)) {
            sampleRowAvx2(source, u, v[0], count, channels, rgba);
        } else if (!(allAsFirstAvx2(u, count) &&
                     sampleColumnAvx2(source, u[0], v, count, channels, rgba))) {
            sampleBilinearSpanAvx2(source, u, v, count, channels, rgba);
        }
        return;
    }
#endif
    portableSpan(source, u, v, count, channels, rgba);
}

// A nearer level's value moved towards the farther one's as the vector paths mix them: in
// 1/128 of a level by one weight in 1/32768 for all places, or as floats by a weight (0..1) of
// its own at each place i.
std::uint16_t mixed(std::uint16_t near, std::uint16_t far, int weight, int) {
    return std::uint16_t(lerp7(near, far, weight));
}
float mixed(float near, float far, const float* between, int i) {
    return near + (far - near) * between[i];
}

// The nearer level's span of samples moved towards the farther one's.
template <typename Weight, typename Value>
void mixSpans(Value (*near)[CPU_SPAN], const Value (*far)[CPU_SPAN], Weight weight, int count,
              unsigned channels) {
    for (int ch = 0; ch < 4; ++ch) {
        if ((channels & (1u << ch)) == 0) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            near[ch][i] = mixed(near[ch][i], far[ch][i], weight, i);
        }
    }
}

template <typename Weight, typename Value>
void portableTrilinearSpan(const BilinearSource& near, const BilinearSource& far, Weight weight,
                           const float* u, const float* v, int count, unsigned channels,
                           Value (*values)[CPU_SPAN]) {
    Value farValues[4][CPU_SPAN];
    portableSpan(near, u, v, count, channels, values);
    portableSpan(far, u, v, count, channels, farValues);
    mixSpans(values, farValues, weight, count, channels);
}

template <typename Weight, typename Value>
void anyTrilinearSpan(const BilinearSource& near, const BilinearSource& far, Weight weight,
                      const float* u, const float* v, int count, unsigned channels,
                      Value (*values)[CPU_SPAN]) {
#ifdef KESTRAVO_BILINEAR_AVX2
    if (processorHasAvx2()) {
        // Spans along a row or down a column take their own paths on each level, but for those
        // of one group of places (small sprites), whose set-up on each level costs more than
        // gathers.
        if (count <= 8 || (!allAsFirstAvx2(v, count) && !allAsFirstAvx2(u, count))) {
            sampleTrilinearSpanAvx2(near, far, weight, u, v, count, channels, values);
            return;
        }
        Value farValues[4][CPU_SPAN];
        anySpan(near, u, v, count, channels, values);
        anySpan(far, u, v, count, channels, farValues);
        mixSpans(values, farValues, weight, count, channels);
        return;
    }
#endif
    portableTrilinearSpan(near, far, weight, u, v, count, channels, values);
}

}  // namespace

void sampleTrilinearSpan(const BilinearSource& near, const BilinearSource& far, int weight,
                         const float* u, const float* v, int count, unsigned channels,
                         std::uint16_t (*values)[CPU_SPAN]) {
    anyTrilinearSpan(near, far, weight, u, v, count, channels, values);
}

void sampleTrilinearSpanPortable(const BilinearSource& near, const BilinearSource& far, int weight,
                                 const float* u, const float* v, int count, unsigned channels,
                                 std::uint16_t (*values)[CPU_SPAN]) {
    portableTrilinearSpan(near, far, weight, u, v, count, channels, values);
}

void sampleTrilinearSpan(const BilinearSource& near, const BilinearSource& far,
                         const float* between, const float* u, const float* v, int count,
                         unsigned channels, float (*rgba)[CPU_SPAN]) {
    anyTrilinearSpan(near, far, between, u, v, count, channels, rgba);
}

void sampleTrilinearSpanPortable(const BilinearSource& near, const BilinearSource& far,
                                 const float* between, const float* u, const float* v, int count,
                                 unsigned channels, float (*rgba)[CPU_SPAN]) {
    portableTrilinearSpan(near, far, between, u, v, count, channels, rgba);
}

void sampleBilinearSpanPortable(const BilinearSource& source, const float* u, const float* v,
                                int count, unsigned channels, float (*rgba)[CPU_SPAN]) {
    portableSpan(source, u, v, count, channels, rgba);
}

void sampleBilinearSpan(const BilinearSource& source, const float* u, const float* v, int count,
                        unsigned channels, float (*rgba)[CPU_SPAN]) {
    anySpan(source, u, v, count, channels, rgba);
}

void sampleBilinearSpanPortable(const BilinearSource& source, const float* u, const float* v,
                                int count, unsigned channels, std::uint16_t (*values)[CPU_SPAN]) {
    portableSpan(source, u, v, count, channels, values);
}

void sampleBilinearSpan(const BilinearSource& source, const float* u, const float* v, int count,
                        unsigned channels, std::uint16_t (*values)[CPU_SPAN]) {
    anySpan(source, u, v, count, channels, values);
}

}  // namespace kestravo
