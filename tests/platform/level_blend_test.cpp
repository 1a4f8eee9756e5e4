// The CPU device's vector blend of 8-bit levels into packed rows: each kept pixel's channels
// summed with saturation, the larger, the smaller, the source's, or the target's less the
// source's down to zero, alpha 255 on a target without alpha; pixels the mask leaves and those
// past the span (a last group of sixteen cut short in either of its halves) stay as they were.
#include "platform/cpu/level_blend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestravo::testing {
namespace {

TEST(LevelBlend, GroupsBlendEachKeptPixelsChannels) {
    unsigned seed = 4321;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const BlendKind blends[] = {BlendKind::Replace, BlendKind::AddOne, BlendKind::Max,
                                BlendKind::Min, BlendKind::RevSubtractOne};
    const int spans[] = {CPU_SPAN - 7, CPU_SPAN - 12, 5};
    for (const BlendKind blend : blends) {
        for (const int option : {0, 1, 2, 3, 4, 5}) {
            const bool targetAlpha = option % 2 == 0;
            const int count = spans[option / 2];
            SCOPED_TRACE(::testing::Message() << "blend " << int(blend) << " alpha " << targetAlpha
                                              << " span " << count);
            std::uint16_t levels[4][CPU_SPAN];
            std::uint32_t mask[CPU_SPAN], row[CPU_SPAN], before[CPU_SPAN];
            for (int i = 0; i < CPU_SPAN; ++i) {
                for (auto& channel : levels) {
                    // Whole levels, often at the ends where a sum saturates.
                    const unsigned r = next();
                    channel[i] = std::uint16_t(r % 3 == 0 ? 255 : r % 3 == 1 ? 0 : (r >> 4) & 0xff);
                }
                mask[i] = next() % 4 == 0 ? 0u : ~0u;
                row[i] = before[i] = next() ^ (next() << 16);
            }
            const int done = blendLevelGroups(blend, targetAlpha, levels, mask, row, count);
            // All of them where the processor has AVX2, none where it has not.
            ASSERT_TRUE(done == 0 || done == count) << done;
            for (int i = 0; i < CPU_SPAN; ++i) {
                if (i >= done || mask[i] == 0) {
                    ASSERT_EQ(row[i], before[i]) << "pixel " << i;
                    continue;
                }
                for (int ch = 0; ch < 4; ++ch) {
                    const int shift = ch == 3 ? 24 : 16 - 8 * ch;
                    const int source = levels[ch][i], target = int(before[i] >> shift) & 0xff;
                    const int expected =
                        ch == 3 && !targetAlpha              ? 255
                        : blend == BlendKind::AddOne         ? std::min(source + target, 255)
                        : blend == BlendKind::Max            ? std::max(source, target)
                        : blend == BlendKind::Min            ? std::min(source, target)
                        : blend == BlendKind::RevSubtractOne ? std::max(target - source, 0)
                                                             : source;
                    ASSERT_EQ(int(row[i] >> shift) & 0xff, expected)
                        << "pixel " << i << " channel " << ch;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestravo::testing
