// Inside the CPU device: an integer program's colours, in 8-bit levels channel by channel,
// packed and blended into a row of D3DCOLOR pixels in 8 bits, sixteen pixels at a time in AVX2
// where the processor has it.
#pragma once

#include <cstdint>

#include "platform/cpu/cpu_program.h"

namespace kestravo {

// The blends the device takes in 8-bit levels, without looking at factors per pixel: the
// source, a saturating sum (ONE and ONE), the larger, the smaller, or the target less the
// source (a reverse subtraction by ONE and ONE, saturating at zero); General for any other.
enum class BlendKind { Replace, AddOne, Max, Min, RevSubtractOne, General };

// Blends pixels i < count of levels[channel][i] (0..255) into row where mask[i] is all ones
// (and leaves those where it is zero); a target without alpha keeps alpha 255. Returns how
// many pixels from the first on it blended: all of them in AVX2 (in groups of sixteen, the
// last group's lanes past count neither read from row and mask nor written), none without it
// (the caller blends the rest, with the same results), and none for BlendKind::General.
int blendLevelGroups(BlendKind blend, bool targetAlpha, const std::uint16_t (*levels)[CPU_SPAN],
                     const std::uint32_t* mask, std::uint32_t* row, int count);

}  // namespace kestravo
