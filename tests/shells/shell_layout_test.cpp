// What each shell class puts into its star slots at show level 4 (trail class 4, blinking
// asked for), and how the burst starts each slot: star class, blinking, ring length, speed
// along its direction and the stars left dark.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <typeinfo>
#include <utility>
#include <vector>

#include "particles/colour_change_spark.h"
#include "particles/colour_shift_star.h"
#include "particles/jitter_star.h"
#include "particles/star.h"
#include "particles/twinkle_spark.h"
#include "particles/willow_star.h"
#include "shell_peek.h"
#include "shells/colour_change_peony.h"
#include "shells/double_sphere_shell.h"
#include "shells/four_layer_shell.h"
#include "shells/quad_sphere_shell.h"
#include "shells/ringed_double_sphere_shell.h"
#include "shells/ringed_sphere_shell.h"
#include "shells/three_layer_shell.h"
#include "shells/tiered_peony.h"
#include "shells/triple_sphere_shell.h"
#include "shells/two_layer_shell.h"
#include "shells/zigzag_shell.h"

namespace kestravo {
namespace {

// Marks a segment whose trail length is not compared; the class and blinking of each of its stars
// are still checked.
constexpr int NO_RING_CHECK = -1;       // sparks keep no ring; willow stars make theirs at start
// Marks a segment whose start velocity is not compared; its dark stars are still counted, because
// the burst test counts them before it skips.
constexpr float NO_SPEED_CHECK = 0.0f;  // jitter stars are kicked at random as they move

// A run of slots holding one layer (or part of one).
struct Segment {
    // Consecutive slots in this run; a case's counts add up to the expected star count, e.g. 90 +
    // 90 = 180 for the colour-change peony.
    int count;
    // Compared with the dynamic type of each star, so it must be the exact class, not a base.
    const std::type_info* type;
    int ringLength;
    float speed;         // times the burst speed along the slot's direction
    // Slot i of the segment is checked against burstDirections[firstDirection + i]: layers sharing
    // the sphere all start at 0, while TwoTierPeony's willow run, after 90 shared directions, uses
    // directions 90 to 99.
    int firstDirection;  // the direction of the segment's first slot
    // Counted after launchAndBurst as the stars whose life total is 0.
    int dark;            // stars started with life 0
};

struct LayoutCase {
    const char* name;
    MakeShell make;
    std::vector<Segment> segments;
    // Half-open and may cut across segments: TwoTierPeony's {0, 100} covers its 90 shifting stars
    // and the first ten plain ones, and {180, 190} its ten willow stars, so plain slots 100 to 179
    // must not blink.
    std::vector<std::pair<int, int>> blinking;  // [from, to) slot ranges that may blink
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Short names for the exact classes that many rows repeat.
const std::type_info* const SHIFT = &typeid(ColourShiftStar);
const std::type_info* const PLAIN = &typeid(Star);
const std::type_info* const WILLOW = &typeid(WillowStar);

// Willow stars fly a tenth faster than they are started.
constexpr float WILLOW_SPEEDUP = 1.1f;

// Rows follow slot order: RingedDoubleSphereShell has 158 + 158 + 26 = 342 slots, which its one
// blinking range [0, 342) covers whole.
const LayoutCase LAYOUTS[] = {
    {"ColourChangePeony",
     []() -> Shell* { return new ColourChangePeony(); },
     {{90, &typeid(ColourChangeSpark), NO_RING_CHECK, 1.5f, 0, 0},
      {90, &typeid(TwinkleSpark), NO_RING_CHECK, 0.7f, 0, 30}},
     {{0, 90}}},
    {"ZigzagShell",
     []() -> Shell* { return new ZigzagShell(); },
     {{40, &typeid(JitterStar), 15, NO_SPEED_CHECK, 0, 0}},
     {{0, 40}}},
    {"DoubleSphereShell",
     []() -> Shell* { return new DoubleSphereShell(); },
     {{90, SHIFT, 11, 2.0f, 0, 0}, {90, PLAIN, 11, 1.0f, 0, 30}},
     {{0, 90}}},
    {"TripleSphereShell",
     []() -> Shell* { return new TripleSphereShell(); },
     {{104, SHIFT, 11, 1.7f, 0, 0}, {104, PLAIN, 11, 1.0f, 0, 35}, {104, PLAIN, 11, 0.6f, 0, 52}},
     {{0, 104}}},
    {"QuadSphereShell",
     []() -> Shell* { return new QuadSphereShell(); },
     {{158, SHIFT, 11, 2.5f, 0, 0},
      {158, SHIFT, 11, 1.5f, 0, 40},
      {158, PLAIN, 11, 1.0f, 0, 105},
      {158, PLAIN, 11, 0.7f, 0, 105}},
     {{0, 158}}},
    // The ring's directions are already 1.5 long.
    {"RingedSphereShell",
     []() -> Shell* { return new RingedSphereShell(); },
     {{26, PLAIN, 11, 1.0f, 0, 0}, {120, SHIFT, 11, 1.0f, 26, 0}},
     {{0, 146}}},
    {"RingedDoubleSphereShell",
     []() -> Shell* { return new RingedDoubleSphereShell(); },
     {{158, SHIFT, 11, 2.0f, 0, 0}, {158, SHIFT, 11, 1.0f, 0, 53}, {26, PLAIN, 11, 1.8f, 158, 0}},
     {{0, 342}}},
    {"TwoTierPeony",
     []() -> Shell* { return new TwoTierPeony(); },
     {{90, SHIFT, 9, 1.5f, 0, 0},
      {90, PLAIN, 9, 1.0f, 0, 30},
      {10, WILLOW, NO_RING_CHECK, 1.5f * WILLOW_SPEEDUP, 90, 0}},
     {{0, 100}, {180, 190}}},
    {"ThreeTierPeony",
     []() -> Shell* { return new ThreeTierPeony(); },
     {{104, SHIFT, 9, 2.0f, 0, 0},
      {104, SHIFT, 9, 1.25f, 0, 35},
      {104, PLAIN, 9, 1.0f, 0, 52},
      {10, WILLOW, NO_RING_CHECK, 2.0f * WILLOW_SPEEDUP, 104, 0}},
     {{0, 114}, {312, 322}}},
    {"FourTierPeony",
     []() -> Shell* { return new FourTierPeony(); },
     {{158, SHIFT, 9, 2.5f, 0, 0},
      {158, SHIFT, 9, 1.5f, 0, 40},
      {158, PLAIN, 9, 1.25f, 0, 105},
      {158, PLAIN, 9, 1.0f, 0, 105},
      {10, WILLOW, NO_RING_CHECK, 2.5f * WILLOW_SPEEDUP, 158, 0}},
     {{0, 168}, {632, 642}}},
    {"TwoLayerShell",
     []() -> Shell* { return new TwoLayerShell(); },
     {{90, SHIFT, 11, 1.5f, 0, 0},
      {90, PLAIN, 11, 1.0f, 0, 30},
      {10, WILLOW, NO_RING_CHECK, WILLOW_SPEEDUP, 90, 0}},
     {{0, 190}}},
    {"ThreeLayerShell",
     []() -> Shell* { return new ThreeLayerShell(); },
     {{104, SHIFT, 11, 2.0f, 0, 0},
      {104, SHIFT, 11, 1.25f, 0, 35},
      {104, PLAIN, 11, 1.0f, 0, 52},
      {10, WILLOW, NO_RING_CHECK, 1.25f * WILLOW_SPEEDUP, 104, 0}},
     {{0, 114}, {312, 322}}},
    {"FourLayerShell",
     []() -> Shell* { return new FourLayerShell(); },
     {{158, SHIFT, 9, 2.5f, 0, 0},
      {158, SHIFT, 9, 1.5f, 0, 40},
      {158, PLAIN, 9, 1.25f, 0, 105},
      {158, PLAIN, 9, 1.0f, 0, 105},
      {10, WILLOW, NO_RING_CHECK, 1.25f * WILLOW_SPEEDUP, 158, 0}},
     {{0, 168}, {632, 642}}},
};

// Each test gets a fresh shell built at show level 4 with trail class 4 and blinking asked for;
// the deleter releases it before deleting.
class ShellLayoutTest : public testing::TestWithParam<LayoutCase> {
  protected:
    void SetUp() override {
        shell.reset(GetParam().make());
        ASSERT_EQ(shell->build(4, 4, true, true), S_OK);
    }

    int expectedStarCount() const {
        int total = 0;
        for (const Segment& segment : GetParam().segments) {
            total += segment.count;
        }
        return total;
    }

    // True when slot lies in any [from, to) range; a slot in no range must not blink.
    bool expectedToBlink(int slot) const {
        for (const auto& [from, to] : GetParam().blinking) {
            if (slot >= from && slot < to) {
                return true;
            }
        }
        return false;
    }

    ShellPtr shell;
};

// Walks the segments in table order with one running slot index, so each segment's slots follow on
// from the previous segment's.
TEST_P(ShellLayoutTest, EverySlotHoldsItsStarClassWithItsRingAndBlinking) {
    // Checked first so that getStar is never asked for a slot past the end.
    ASSERT_EQ(shell->getStarCount(), expectedStarCount());
    int slot = 0;
    for (const Segment& segment : GetParam().segments) {
        for (int i = 0; i < segment.count; ++i, ++slot) {
            const Emitter& star = *shell->getStar(slot);
            ASSERT_EQ(typeid(star), *segment.type) << "slot " << slot;
            EXPECT_EQ(StarPeek::blinksOf(star), expectedToBlink(slot)) << "slot " << slot;
            // Willow stars and sparks skip only the trail check; their class and blinking were
            // checked above.
            if (segment.ringLength != NO_RING_CHECK) {
                EXPECT_EQ(star.getTrailLength(), segment.ringLength) << "slot " << slot;
            }
        }
    }
}

TEST_P(ShellLayoutTest, BurstStartsEachLayerAtItsSpeedWithItsDarkStars) {
    launchAndBurst(*shell, false);
    // The shell's own direction table, so the expected velocities follow whatever directions build
    // made.
    const D3DXVECTOR3* directions = ShellPeek::directionsOf(*shell);
    // The one update after the start applied a frame of gravity and drag; undo it.
    const float drag = std::exp(-1.0f * 0.033f);
    int slot = 0;
    for (const Segment& segment : GetParam().segments) {
        int dark = 0;
        for (int i = 0; i < segment.count; ++i, ++slot) {
            const Emitter& star = *shell->getStar(slot);
            if (StarPeek::lifeTotalOf(star) == 0) {
                ++dark;
            }
            // Dark stars were counted just above, so jitter segments, which skip the velocity
            // check here, still have their dark count checked.
            if (segment.speed == NO_SPEED_CHECK) {
                continue;
            }
            // Treats the frame as gravity taken off the start velocity and the sum then scaled by
            // drag, so drag is divided out first and the gravity step added back on y.
            const D3DXVECTOR3 started =
                StarPeek::velocityOf(star) / drag + D3DXVECTOR3{0.0f, 0.32373f, 0.0f};
            // E.g. a DoubleSphereShell outer slot (speed 2.0) should start at 140 times its
            // direction; a RingedSphereShell ring slot at 1.0 leaves at 105 because its direction
            // is 1.5 long.
            const D3DXVECTOR3 expected =
                segment.speed * 70.0f * directions[segment.firstDirection + i];
            EXPECT_NEAR(started.x, expected.x, 0.01f) << "slot " << slot;
            EXPECT_NEAR(started.y, expected.y, 0.01f) << "slot " << slot;
            EXPECT_NEAR(started.z, expected.z, 0.01f) << "slot " << slot;
        }
        // slot is now one past the segment's last slot, which the message names.
        EXPECT_EQ(dark, segment.dark) << "segment ending before slot " << slot;
    }
}

// Launches with the variant switch on and lets the shell run on its own, with no burst called
// here.
TEST_P(ShellLayoutTest, ShellLaunchedAndBurstBurnsOutCompletely) {
    shell->launch(0.0f, 60.0f, 0.0f, 20, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 10.0f, 0.0f, 255.0f, 150.0f,
                  150.0f, 255.0f, 0, true, 0);
    int frames = 0;
    // The 2000-update cap keeps a shell that never finishes from hanging the test; the check after
    // the loop then fails.
    while (!shell->isFinished() && frames < 2000) {
        shell->update(nullptr, nullptr);
        ++frames;
    }
    EXPECT_TRUE(shell->isFinished());
    // Also rules out a shell that reports itself finished almost at once.
    EXPECT_GT(frames, 50);
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, ShellLayoutTest, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kestravo
