/*
 * Packs a span's per-channel 8-bit levels into D3DCOLOR words and blends them into a row sixteen
 * pixels per loop with AVX2 byte arithmetic. The instruction for each blend kind is chosen at
 * compile time through the combine template. blendLevelGroups checks the processor at run time,
 * picks the instance for the kind and returns how many pixels it handled. Without x86-64 GCC-style
 * intrinsics it always returns zero.
 */
#include "platform/cpu/level_blend.h"

#include "platform/cpu/vector_clones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVO_LEVEL_BLEND_AVX2 1
#endif

namespace kestravo {

#ifdef KESTRAVO_LEVEL_BLEND_AVX2
namespace {

// Sixteen levels of one channel from i on.
__attribute__((target("avx2"), always_inline)) inline __m256i loadSixteen(
    const std::uint16_t* channel, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(channel + i));
}

// Sixteen pixels' levels at i as packed words, pixels i..i + 7 in *low, the rest in *high:
// blue and green side by side in 16 bits, red and alpha the same, then the pairs interleaved.
__attribute__((target("avx2"), always_inline)) inline void packSixteen(
    const std::uint16_t (*levels)[CPU_SPAN], bool targetAlpha, int i, __m256i* low, __m256i* high) {
    // Levels are 0..255, so each fits one byte: blue 0x12 and green 0x34 make the word 0x3412.
    const __m256i blueGreen =
        _mm256_or_si256(loadSixteen(levels[2], i), _mm256_slli_epi16(loadSixteen(levels[1], i), 8));
    // A target without alpha takes 255 as the source's alpha.
    const __m256i alpha = targetAlpha ? loadSixteen(levels[3], i) : _mm256_set1_epi16(0xff);
    const __m256i redAlpha =
        _mm256_or_si256(loadSixteen(levels[0], i), _mm256_slli_epi16(alpha, 8));
    // Within each 128-bit lane: pixels 0-3 (8-11) in the low words, 4-7 (12-15) in the high.
    const __m256i first = _mm256_unpacklo_epi16(blueGreen, redAlpha);
    // In each 32-bit element the low word holds blue and green and the high word red and alpha,
    // which is 0xAARRGGBB as D3DCOLOR. The permutes below join the two registers' low lanes into
    // *low and their high lanes into *high.
    const __m256i second = _mm256_unpackhi_epi16(blueGreen, redAlpha);
    *low = _mm256_permute2x128_si256(first, second, 0x20);
    *high = _mm256_permute2x128_si256(first, second, 0x31);
}

template <BlendKind blend>
__attribute__((target("avx2"), always_inline)) inline __m256i combine(const __m256i& source,
                                                                      const __m256i& target) {
    // Each byte is one channel, so unsigned saturating byte operations blend all four channels at
    // once. For example, 200 + 100 gives 255 for AddOne, and 50 - 80 gives 0 for RevSubtractOne.
    switch (blend) {
        case BlendKind::AddOne:
            return _mm256_adds_epu8(source, target);
        case BlendKind::Max:
            return _mm256_max_epu8(source, target);
        case BlendKind::Min:
            return _mm256_min_epu8(source, target);
        case BlendKind::RevSubtractOne:
            return _mm256_subs_epu8(target, source);
        default:
            return source;
    }
}

template <BlendKind blend>
__attribute__((target("avx2"))) int blendGroupsAvx2(bool targetAlpha,
                                                    const std::uint16_t (*levels)[CPU_SPAN],
                                                    const std::uint32_t* mask, std::uint32_t* row,
                                                    int count) {
    // Without alpha the target keeps alpha 255 whatever the blend.
    const __m256i opaque = _mm256_set1_epi32(targetAlpha ? 0 : int(0xff000000u));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Each pass packs sixteen pixels and writes them as two registers of eight 32-bit pixels.
    for (int i = 0; i < count; i += 16) {
        __m256i source[2];
        packSixteen(levels, targetAlpha, i, &source[0], &source[1]);
        for (int half = 0; half < 2; ++half) {
            const int first = i + 8 * half;
            // With count 21, the second pass's high half starts at 24 and is skipped.
            if (first >= count) {
                break;
            }
            auto* at = reinterpret_cast<__m256i*>(row + first);
            const auto* keptAt = reinterpret_cast<const __m256i*>(mask + first);
            if (first + 8 <= count) {
                const __m256i target = _mm256_loadu_si256(at);
                const __m256i kept = _mm256_loadu_si256(keptAt);
                // The or follows the combine because RevSubtractOne of the source's alpha 255
                // would leave alpha 0.
                const __m256i blended =
                    _mm256_or_si256(combine<blend>(source[half], target), opaque);
                // blendv picks by each byte's top bit, and mask words are all ones or all zeros,
                // so a pixel is wholly blended or wholly kept.
                _mm256_storeu_si256(at, _mm256_blendv_epi8(target, blended, kept));
                continue;
            }
            // The last group's lanes past the span are neither read nor written.
            const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - first), lane);
            const __m256i target = _mm256_maskload_epi32(reinterpret_cast<const int*>(at), inside);
            const __m256i kept =
                _mm256_maskload_epi32(reinterpret_cast<const int*>(keptAt), inside);
            const __m256i blended = _mm256_or_si256(combine<blend>(source[half], target), opaque);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(at), inside,
                                   _mm256_blendv_epi8(target, blended, kept));
        }
    }
    // Every pixel up to count has been blended or kept, so the caller has none left.
    return count;
}

}  // namespace
#endif

int blendLevelGroups(BlendKind blend, bool targetAlpha, const std::uint16_t (*levels)[CPU_SPAN],
                     const std::uint32_t* mask, std::uint32_t* row, int count) {
#ifdef KESTRAVO_LEVEL_BLEND_AVX2
    // The check runs at run time, since the build may run on processors without AVX2.
    if (processorHasAvx2()) {
        switch (blend) {
            case BlendKind::AddOne:
                return blendGroupsAvx2<BlendKind::AddOne>(targetAlpha, levels, mask, row, count);
            case BlendKind::Max:
                return blendGroupsAvx2<BlendKind::Max>(targetAlpha, levels, mask, row, count);
            case BlendKind::Min:
                return blendGroupsAvx2<BlendKind::Min>(targetAlpha, levels, mask, row, count);
            case BlendKind::Replace:
                return blendGroupsAvx2<BlendKind::Replace>(targetAlpha, levels, mask, row, count);
            case BlendKind::RevSubtractOne:
                return blendGroupsAvx2<BlendKind::RevSubtractOne>(targetAlpha, levels, mask, row,
                                                                  count);
            // General needs per-pixel factors, which the byte path has no form for, so it falls to
            // the zero below.
            case BlendKind::General:
                break;
        }
    }
#endif
    return 0;
}

}  // namespace kestravo
