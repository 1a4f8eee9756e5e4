// Inside the CPU device: an integer program's colours, in 8-bit levels channel by channel,
// packed and blended into a row of D3DCOLOR pixels in 8 bits, sixteen pixels at a time in AVX2
// where the processor has it.
#pragma once

#include <cstdint>

#include "platform/cpu/cpu_program.h"

namespace kestravo {

// The blends that take 8-bit levels: a saturating sum, the larger, the smaller, the source, or
// the target less the source (saturating at zero: a reverse subtraction by ONE and ONE).
enum class LevelBlend { Replace, Add, Max, Min, RevSubtract };

// Blends pixels i < count of levels[channel][i] (0..255) into row where mask[i] is all ones
// (and leaves those where it is zero); a target without alpha keeps alpha 255. Returns how
// many pixels from the first on it blended: all of them in AVX2 (in groups of sixteen, the
// last group's lanes past count neither read from row and mask nor written), none without it
// (the caller blends the rest, with the same results).
int blendLevelGroups(LevelBlend blend, bool targetAlpha, const std::uint16_t (*levels)[CPU_SPAN],
                     const std::uint32_t* mask, std::uint32_t* row, int count);

}  // namespace kestravo
