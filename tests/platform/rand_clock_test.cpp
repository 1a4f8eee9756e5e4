/*
 * Checks the program's rand against a fixed sequence for seed 1, checks that reseeding repeats it,
 * and checks its range. Also shows that the virtual clock moves only through advanceVirtualClock
 * or Sleep, wraps at 32 bits, and hands back to the real clock.
 */
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/system/rand.h"

namespace kestravo {
namespace {

TEST(Rand, MatchesTheMicrosoftRuntime) {
    srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) {
        EXPECT_EQ(rand(), value);
    }
}

TEST(Rand, SeedRestartsTheSequenceAndStaysInRange) {
    srand(12345);
    int first = rand();
    for (int i = 0; i < 100000; ++i) {
        int value = rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RAND_MAX_VALUE);
    }
    srand(12345);
    EXPECT_EQ(rand(), first);
}

TEST(Clock, VirtualClockMovesOnlyWhenAdvancedAndWraps) {
    // Starting 16 ticks below the 32-bit limit makes the next advance wrap.
    useVirtualClock(0xFFFFFFF0u);
    EXPECT_TRUE(isVirtualClock());
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    advanceVirtualClock(0x20);
    // 0xFFFFFFF0 plus 0x20 wraps modulo 2^32 to 0x10.
    EXPECT_EQ(timeGetTime(), 0x10u);
    Sleep(10);  // sleeping on the virtual clock advances it
    // 0x10 plus the 10 ms slept gives 0x1A.
    EXPECT_EQ(timeGetTime(), 0x1Au);
    useRealClock();
    EXPECT_FALSE(isVirtualClock());
    std::uint32_t a = timeGetTime();
    Sleep(5);
    // The unsigned difference stays correct even if the real clock wraps between the two reads.
    EXPECT_GE(timeGetTime() - a, 5u);
}

}  // namespace
}  // namespace kestravo
