/*
 * Tests CascadeShell through a probe wrapper. Its star array holds three equal waves over one set
 * of burst directions: willow stars, then sub-shells, then sub-shell variants. A second test
 * launches a shell, runs it to the burst and measures each wave's speed, the shared directions,
 * the willow colour and the frames at which sub-shells burst. Each test seeds rand() first so the
 * built shell repeats.
 */
#include "shells/cascade_shell.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "particles/sub_shell.h"
#include "particles/sub_shell_variant.h"
#include "particles/willow_star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

struct CascadeCase {
    int sizeClass;
    int directions;
};

class CascadeShellSizes : public ::testing::TestWithParam<CascadeCase> {};

// Three waves along one set of directions: willow stars, sub-shells, sub-shell variants.
TEST_P(CascadeShellSizes, HoldsThreeWavesInOrder) {
    srand(19);
    const int n = GetParam().directions;
    ShellClassProbe<CascadeShell> shell(1);
    ASSERT_EQ(shell.build(GetParam().sizeClass, 2, false, true), S_OK);
    // Size class 5 gives 14 directions and class 10 gives 30, so the array holds 42 or 90 stars.
    ASSERT_EQ(shell.directionCount, n);
    ASSERT_EQ(shell.getStarCount(), 3 * n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(WillowStar)) << "slot " << i;
        ASSERT_EQ(typeid(*shell.getStar(n + i)), typeid(SubShell)) << "slot " << n + i;
        ASSERT_EQ(typeid(*shell.getStar(2 * n + i)), typeid(SubShellVariant))
            << "slot " << 2 * n + i;
    }
    // The burst speed is the same for both size classes.
    EXPECT_FLOAT_EQ(shell.burstSpeed, 131.25f);
    shell.release();
}

INSTANTIATE_TEST_SUITE_P(BySizeClass, CascadeShellSizes,
                         ::testing::Values(CascadeCase{5, 14}, CascadeCase{10, 30}));

TEST(CascadeShell, SubShellWavesLeaveSlowAndBurstLater) {
    srand(20);
    ShellClassProbe<CascadeShell> shell(0);
    ASSERT_EQ(shell.build(5, 1, false, true), S_OK);
    const int n = shell.directionCount;
    shell.launchStill();
    shell.runUntilBurst();
    for (int i = 0; i < n; ++i) {
        // Sub-shells leave at 0.57 of the burst speed, about 74.8, and variants at 0.7, about
        // 91.9, each within 2.0.
        EXPECT_NEAR(shell.speedAfterBurst(n + i), 131.25f * 0.57f, 2.0f) << "sub-shell " << i;
        EXPECT_NEAR(shell.speedAfterBurst(2 * n + i), 131.25f * 0.7f, 2.0f) << "variant " << i;
        // The sub-shell and the variant of one direction leave along the same line.
        const D3DXVECTOR3 a = shell.displacement(n + i);
        const D3DXVECTOR3 b = shell.displacement(2 * n + i);
        const float cosine =
            (a.x * b.x + a.y * b.y + a.z * b.z) / (ShellClassProbe<CascadeShell>::lengthOf(a) *
                                                   ShellClassProbe<CascadeShell>::lengthOf(b));
        // A cosine above 0.999 means the two displacements are less than about 2.6 degrees apart.
        EXPECT_GT(cosine, 0.999f) << "direction " << i;
        // The willow stars show gold, whatever the shell's colour.
        EXPECT_TRUE(sameColour(shell.getStar(i)->getHead().colour, PickColour(0)));
    }
    // frames[i] belongs to the sub-shell of direction i and frames[n + i] to its variant, so the
    // variants burst well after the sub-shells.
    const std::vector<int> frames = shell.subShellBurstFrames(n, 3 * n, 180);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(frames[i], 80) << "sub-shell " << i;
        EXPECT_LE(frames[i], 94) << "sub-shell " << i;
        EXPECT_GE(frames[n + i], 140) << "variant " << i;
        EXPECT_LE(frames[n + i], 169) << "variant " << i;
    }
    // The share is spread over all 3n stars; with 14 directions each star gets 3 / 42.
    EXPECT_FLOAT_EQ(shell.getLightShare(), 3.0f / static_cast<float>(3 * n));
    shell.release();
}

}  // namespace
}  // namespace kestravo
