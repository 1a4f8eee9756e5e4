// Tests of the CPU device's integer programs: the levels an integer form gives against its float
// program's colours.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/cpu/cpu_program.h"

namespace kestravo::testing {

// The float program's colours as the blend takes them, against the integer form's levels:
// within one level, and the same level but where the float colour lies within a fiftieth of a
// level of halfway between two (the integer form rounds alike, not down or up).
inline void expectLevelsOfFloatProgram(const CpuFragmentProgram& program,
                                       const CpuFragmentContext& context, CpuFragments* pixels) {
    std::uint16_t levels[4][CPU_SPAN];
    ASSERT_TRUE(program.levels(context, *pixels, levels));
    program.run(context, pixels);
    for (int ch = 0; ch < 4; ++ch) {
        for (int i = 0; i < pixels->count; ++i) {
            const float clamped = clampf(pixels->colour[ch][i], 0.0f, 1.0f);
            const int expected = int(clamped * 255.0f + 0.5f);
            ASSERT_LE(std::abs(int(levels[ch][i]) - expected), 1)
                << "channel " << ch << " pixel " << i << " float " << pixels->colour[ch][i];
            const float fromHalf = std::abs(clamped * 255.0f - std::floor(clamped * 255.0f) - 0.5f);
            if (fromHalf > 0.02f) {
                ASSERT_EQ(int(levels[ch][i]), expected)
                    << "channel " << ch << " pixel " << i << " float " << pixels->colour[ch][i];
            }
        }
    }
}

}  // namespace kestravo::testing
