#include "platform/cpu/bilinear_span.h"

#include <algorithm>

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

// Far outside the texture a place wraps or clamps to the same texels; keeping it near keeps the
// fixed-point place inside an int.
constexpr float FAR = 1.0e6f;
// The blend's result, texel values times 65536, back to 0..1.
constexpr float SCALE = 1.0f / (255.0f * 65536.0f);

// A texel coordinate (half a texel before the place, times 256) floored to an int.
int fixedPlace(float coordinate, float size) {
    float c = coordinate * size;
    c = !(c >= -FAR) ? -FAR : c;  // a NaN place samples as one far outside
    c = c > FAR ? FAR : c;
    const float x = (c - 0.5f) * 256.0f;
    const int truncated = int(x);
    return float(truncated) > x ? truncated - 1 : truncated;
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
__attribute__((target("avx2"))) void addressPairs8(const __m256i& first, int size, DWORD mode,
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

__attribute__((target("avx2"))) void sampleBilinearSpanAvx2(const BilinearSource& source,
                                                            const float* u, const float* v,
                                                            int count, unsigned channels,
                                                            float (*rgba)[CPU_SPAN]) {
    const int* pixels = reinterpret_cast<const int*>(source.pixels);
    const __m256i pitch = _mm256_set1_epi32(source.width);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256 scale = _mm256_set1_ps(SCALE);
    for (int i = 0; i < count; i += 8) {
        __m256i x0, y0, across, down, xa, xb, ya, yb;
        fixedPlaces8(u + i, float(source.width), &x0, &across);
        fixedPlaces8(v + i, float(source.height), &y0, &down);
        addressPairs8(x0, source.width, source.addressU, &xa, &xb);
        addressPairs8(y0, source.height, source.addressV, &ya, &yb);
        const __m256i rowA = _mm256_mullo_epi32(ya, pitch);
        const __m256i rowB = _mm256_mullo_epi32(yb, pitch);
        const __m256i c00 = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowA, xa), 4);
        const __m256i c10 = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowA, xb), 4);
        const __m256i c01 = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowB, xa), 4);
        const __m256i c11 = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(rowB, xb), 4);
        for (int ch = 0; ch < 4; ++ch) {
            if ((channels & (1u << ch)) == 0) {
                continue;
            }
            const __m128i shift = _mm_cvtsi32_si128(shiftOf(ch));
            const __m256i t00 = _mm256_and_si256(_mm256_srl_epi32(c00, shift), byte);
            const __m256i t10 = _mm256_and_si256(_mm256_srl_epi32(c10, shift), byte);
            const __m256i t01 = _mm256_and_si256(_mm256_srl_epi32(c01, shift), byte);
            const __m256i t11 = _mm256_and_si256(_mm256_srl_epi32(c11, shift), byte);
            const __m256i top = _mm256_add_epi32(
                _mm256_slli_epi32(t00, 8), _mm256_mullo_epi32(_mm256_sub_epi32(t10, t00), across));
            const __m256i bottom = _mm256_add_epi32(
                _mm256_slli_epi32(t01, 8), _mm256_mullo_epi32(_mm256_sub_epi32(t11, t01), across));
            const __m256i value = _mm256_add_epi32(
                _mm256_slli_epi32(top, 8), _mm256_mullo_epi32(_mm256_sub_epi32(bottom, top), down));
            _mm256_storeu_ps(rgba[ch] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(value), scale));
        }
    }
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

#endif

}  // namespace

void sampleBilinearSpanPortable(const BilinearSource& source, const float* u, const float* v,
                                int count, unsigned channels, float (*rgba)[CPU_SPAN]) {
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
            const int t00 = int((c00[i] >> shift) & 0xffu);
            const int t10 = int((c10[i] >> shift) & 0xffu);
            const int t01 = int((c01[i] >> shift) & 0xffu);
            const int t11 = int((c11[i] >> shift) & 0xffu);
            const int top = (t00 << 8) + (t10 - t00) * across[i];
            const int bottom = (t01 << 8) + (t11 - t01) * across[i];
            rgba[ch][i] = float((top << 8) + (bottom - top) * down[i]) * SCALE;
        }
    }
}

void sampleBilinearSpan(const BilinearSource& source, const float* u, const float* v, int count,
                        unsigned channels, float (*rgba)[CPU_SPAN]) {
#ifdef KESTRAVO_BILINEAR_AVX2
    if (hasAvx2()) {
        sampleBilinearSpanAvx2(source, u, v, count, channels, rgba);
        return;
    }
#endif
    sampleBilinearSpanPortable(source, u, v, count, channels, rgba);
}

}  // namespace kestravo
