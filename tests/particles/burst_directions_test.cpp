/*
 * Pins down the direction sets used for bursts: sphere shells, upright and tilted rings, and the
 * join of two sets. Each maker returns an array that the test holds in a
 * unique_ptr<D3DXVECTOR3[]>, and it writes the array's size through the count pointer. The sphere
 * and tilted ring draw from rand, so each test reseeds with srand before calling. That makes
 * counts, tilts and the number of draws consumed repeatable.
 */
#include "particles/burst_directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/system/rand.h"

namespace kestravo {
namespace {

// Takes the vector by value because D3DXVec3Length needs an address, so temporaries such as set[i]
// can be passed directly.
float length(D3DXVECTOR3 v) {
    return D3DXVec3Length(&v);
}

// The totals pin down every ring size, including the equator rings that single-precision
// rounding decides: 4 directions for n = 2, 25 (not 26) for n = 24.
TEST(SphereDirections, CountsFollowSinglePrecisionRingSizes) {
    // Each n is paired with the total count of directions for one sphere, the two poles included.
    const struct {
        float n;
        int count;
    } cases[] = {{0, 4}, {1, 6}, {2, 10}, {3, 14}, {4, 24}, {10, 90}, {14, 158}, {24, 423}};
    for (const auto& c : cases) {
        srand(1);
        // Starting from -1 means a maker that never writes the count fails the check.
        int count = -1;
        std::unique_ptr<D3DXVECTOR3[]> set(makeSphereDirections(c.n, &count));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(count, c.count) << "n = " << c.n;
        // The first and last entries are the exact poles, untilted and unstretched, which is why
        // the loop below skips them.
        EXPECT_EQ(set[0], (D3DXVECTOR3{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(set[count - 1], (D3DXVECTOR3{0.0f, -1.0f, 0.0f}));
        for (int i = 1; i < count - 1; ++i) {
            // Every axis is stretched by 1 to 2 percent.
            EXPECT_GE(length(set[i]), 1.0099f);
            // The bounds sit a hair outside 1.01 and 1.02 to allow for float rounding in the
            // length.
            EXPECT_LE(length(set[i]), 1.0201f);
        }
    }
}

// Two calls in a row under one seed must draw different tilts, so shell directions differ from
// shell to shell.
TEST(SphereDirections, EveryShellGetsItsOwnTilt) {
    srand(5);
    int countA = 0;
    int countB = 0;
    std::unique_ptr<D3DXVECTOR3[]> a(makeSphereDirections(0, &countA));
    std::unique_ptr<D3DXVECTOR3[]> b(makeSphereDirections(0, &countB));
    ASSERT_EQ(countA, 4);
    ASSERT_EQ(countB, 4);
    EXPECT_FALSE(a[1] == b[1]);
    // n = 0: the equator ring holds two opposite directions.
    EXPECT_NEAR(a[1].x + a[2].x, 0.0f, 0.03f);
    EXPECT_NEAR(a[1].z + a[2].z, 0.0f, 0.03f);
}

TEST(RingDirections, UprightCircleStartingHorizontally) {
    int count = 0;
    std::unique_ptr<D3DXVECTOR3[]> ring(makeRingDirections(4.0f, &count));
    ASSERT_EQ(count, 6);
    for (int i = 0; i < count; ++i) {
        // i times 60 degrees, turned into radians with the same pi/180 factor the test uses
        // elsewhere; n = 4 gives six directions.
        const float a = static_cast<float>(i) * 60.0f * 0.017453292f;
        EXPECT_NEAR(ring[i].x, std::cos(a), 1e-6f);
        EXPECT_NEAR(ring[i].y, std::sin(a), 1e-6f);
        EXPECT_EQ(ring[i].z, 0.0f);
    }
    EXPECT_EQ(ring[0], (D3DXVECTOR3{1.0f, 0.0f, 0.0f}));

    // A negative n still returns a non-null array, with a count of zero.
    std::unique_ptr<D3DXVECTOR3[]> empty(makeRingDirections(-5.0f, &count));
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(count, 0) << "an empty set has no negative length";
}

// The lean and the turn are the first two draws after the seed, in that order, and nothing more
// is drawn: the upright ring's first direction (1, 0, 0) only turns, its normal (0, 0, 1) leans.
TEST(TiltedRingDirections, LeansThenTurnsByTheNextTwoDraws) {
    const struct {
        unsigned seed;
        // The lowest lean in degrees; the lean drawn is rand() % 90 + leanFrom, so a value of 15
        // gives 15 to 104 degrees.
        int leanFrom;
    } cases[] = {{1, 15}, {2, 15}, {3, 45}, {4, 45}, {11, 45}};
    for (const auto& c : cases) {
        srand(c.seed);
        // Replays, under the same seed, the two draws the maker is expected to make, then takes
        // the third to check that no further draw was made.
        const float lean = static_cast<float>(rand() % 90 + c.leanFrom) * 0.017453292f;
        const float turn = static_cast<float>(rand() % 360) * 0.017453292f;
        const int next = rand();

        srand(c.seed);
        int count = 0;
        std::unique_ptr<D3DXVECTOR3[]> ring(makeTiltedRingDirections(4.0f, c.leanFrom, &count));
        ASSERT_EQ(count, 6);
        // Equal only if the maker consumed exactly two draws.
        EXPECT_EQ(rand(), next) << "seed " << c.seed;
        EXPECT_NEAR(ring[0].x, std::cos(turn), 1e-5f);
        EXPECT_NEAR(ring[0].y, 0.0f, 1e-5f);
        EXPECT_NEAR(ring[0].z, -std::sin(turn), 1e-5f);
        const D3DXVECTOR3 a = ring[0];
        const D3DXVECTOR3 b = ring[1];
        // The cross product of the first two directions is the ring's normal; its normalised y
        // equals -sin(lean) when the lean is applied to the upright normal (0, 0, 1).
        const D3DXVECTOR3 normal{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
                                 a.x * b.y - a.y * b.x};
        EXPECT_NEAR(normal.y / length(normal), -std::sin(lean), 1e-5f) << "seed " << c.seed;
        for (int i = 0; i < count; ++i) {
            // Tilting only rotates, so every direction stays at unit length.
            EXPECT_NEAR(length(ring[i]), 1.0f, 1e-5f);
        }
    }
}

TEST(JoinDirections, CopiesBothSetsInOrder) {
    const D3DXVECTOR3 a[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const D3DXVECTOR3 b[] = {{2, 0, 0}, {0, 2, 0}};
    int count = 0;
    std::unique_ptr<D3DXVECTOR3[]> joined(joinDirections(3, a, 2, b, &count));
    ASSERT_EQ(count, 5);
    EXPECT_EQ(joined[0], a[0]);
    EXPECT_EQ(joined[2], a[2]);
    EXPECT_EQ(joined[3], b[0]);
    EXPECT_EQ(joined[4], b[1]);

    // With an empty second set the result is a copy of the first, held in a separate array, as the
    // pointer check shows.
    std::unique_ptr<D3DXVECTOR3[]> copy(joinDirections(3, a, 0, b, &count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(copy[1], a[1]);
    EXPECT_NE(copy.get(), a);
}

}  // namespace
}  // namespace kestravo
