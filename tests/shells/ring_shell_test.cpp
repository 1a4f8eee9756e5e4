/*
 * Checks RingShell: its build makes plain Stars with trail length 9, their directions being unit
 * vectors that all lie in one plane through the origin. That plane's normal stays within 45
 * degrees of vertical, and two rings built one after the other get different planes. After the
 * burst each star gets twice the usual smoke-light share and flies at the plain burst speed.
 */
#include "shells/ring_shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "particles/star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

// The right-handed cross product, used to get a vector perpendicular to two ring directions.
D3DXVECTOR3 cross(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The unit normal of the plane through the origin and the first directions of the ring.
D3DXVECTOR3 ringNormal(const ShellClassProbe<RingShell>& shell) {
    // Direction quarter lies about 90 degrees around the circle from direction 0, which keeps the
    // cross product well away from zero length. With 14 directions, quarter is 3.
    const int quarter = shell.directionCount / 4;
    const D3DXVECTOR3 n = cross(shell.burstDirections[0], shell.burstDirections[quarter]);
    const float length = ShellClassProbe<RingShell>::lengthOf(n);
    return {n.x / length, n.y / length, n.z / length};
}

// Pairs a size class with the number of stars on the ring.
struct RingCase {
    int sizeClass;
    int stars;
};

class RingShellSizes : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingShellSizes, MakesOneTiltedRingOfPlainStars) {
    // Seeding with the size class gives each case its own tilt, yet one that repeats from run to
    // run.
    srand(static_cast<unsigned int>(GetParam().sizeClass));
    ShellClassProbe<RingShell> shell;
    ASSERT_EQ(shell.build(GetParam().sizeClass, 3, true, true), S_OK);
    ASSERT_EQ(shell.getStarCount(), GetParam().stars);
    const D3DXVECTOR3 normal = ringNormal(shell);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(Star)) << "star " << i;
        EXPECT_EQ(shell.getStar(i)->getTrailLength(), 9);
        // Zero dot product with the normal puts each direction in the ring's plane.
        EXPECT_NEAR(dot(shell.burstDirections[i], normal), 0.0f, 1e-4f) << "direction " << i;
        EXPECT_NEAR(ShellClassProbe<RingShell>::lengthOf(shell.burstDirections[i]), 1.0f, 1e-4f);
    }
    // Leaning 45 to 134 degrees from upright, the ring's normal keeps at least sin 45 degrees
    // of its length on the vertical axis.
    EXPECT_GE(std::fabs(normal.y), 0.70f);
    shell.release();
}

// The same ring sizes shell_counts_test expects from the ringed shells: 14 at level 2, 26 at 4 and
// 74 at 12.
INSTANTIATE_TEST_SUITE_P(BySizeClass, RingShellSizes,
                         ::testing::Values(RingCase{2, 14}, RingCase{4, 26}, RingCase{12, 74}));

TEST(RingShell, TwoRingsAreTiltedIndependently) {
    srand(40);
    ShellClassProbe<RingShell> first;
    ShellClassProbe<RingShell> second;
    ASSERT_EQ(first.build(4, 2, false, false), S_OK);
    ASSERT_EQ(second.build(4, 2, false, false), S_OK);
    // Both shells come from one seeded sequence, so the second build draws a fresh tilt. A dot
    // product below 0.999 means the normals differ by more than about 2.5 degrees.
    const float alignment = std::fabs(dot(ringNormal(first), ringNormal(second)));
    EXPECT_LT(alignment, 0.999f);
    first.release();
    second.release();
}

TEST(RingShell, StarsLightTheSmokeTwiceAsStrongly) {
    srand(41);
    ShellClassProbe<RingShell> shell;
    ASSERT_EQ(shell.build(3, 2, false, false), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    // Twice the share of a plain sphere, which is 1.0 / stars in shell_classes_test.
    EXPECT_FLOAT_EQ(shell.getLightShare(), 2.0f / static_cast<float>(shell.getStarCount()));
    // The plain burst speed along the ring.
    for (int i = 0; i < shell.getStarCount(); ++i) {
        // 70 is RingShell's burst speed. With the few percent lost in the burst frame the target
        // is about 67.7, within 1.0.
        EXPECT_NEAR(shell.speedAfterBurst(i), 70.0f * 0.967f, 1.0f) << "star " << i;
    }
    shell.release();
}

}  // namespace
}  // namespace kestravo
