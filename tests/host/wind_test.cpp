/*
 * Checks the wind on a virtual clock: its vector is zero until the first update, its phase wraps
 * to exactly zero with the vector then lying along z at length 2, and its starting phase repeats
 * for clocks 36000 units apart.
 */
#include "world/wind.h"

#include <gtest/gtest.h>

#include "platform/system/clock.h"

namespace kestravo {
namespace {

class WindTest : public ::testing::Test {
  protected:
    // Puts the real clock back, so that a virtual clock set by one test does not carry into later
    // tests.
    void TearDown() override { useRealClock(); }
};

TEST_F(WindTest, StartsAlongZAfterPhaseZero) {
    useVirtualClock(0);
    Wind wind;
    EXPECT_EQ(wind.getVector(), (D3DXVECTOR3{0.0f, 0.0f, 0.0f}));
    wind.update();
    D3DXVECTOR3 v = wind.getVector();
    EXPECT_NEAR(v.x, 0.00105f, 0.0001f);
    EXPECT_NEAR(v.y, 0.00035f, 0.0001f);
    EXPECT_NEAR(v.z, 2.0f, 0.0001f);
}

TEST_F(WindTest, WrapsToExactlyZeroWithTheVectorAlongZ) {
    // Starting 10 units short of 36000, the loop stops at the first update whose phase falls below
    // the one before, which is the wrap.
    useVirtualClock(35990);
    Wind wind;
    float previous = wind.getPhase();
    for (int i = 0; i < 10000; ++i) {
        wind.update();
        if (wind.getPhase() < previous) {
            break;
        }
        previous = wind.getPhase();
    }
    EXPECT_EQ(wind.getPhase(), 0.0f);
    EXPECT_EQ(wind.getVector(), (D3DXVECTOR3{0.0f, 0.0f, 2.0f}));
    EXPECT_LE(wind.getVector().x, 2.0f);
}

TEST_F(WindTest, ClocksThirtySixSecondsApartStartAlike) {
    useVirtualClock(1234);
    Wind first;
    useVirtualClock(1234 + 36000);
    Wind second;
    EXPECT_EQ(first.getPhase(), second.getPhase());
}

}  // namespace
}  // namespace kestravo
