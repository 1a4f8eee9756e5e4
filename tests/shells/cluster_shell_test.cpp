#include "shells/cluster_shell.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "particles/glitter_star.h"
#include "particles/sub_shell.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

struct ClusterCase {
    int sizeClass;
    int subShells;
    int glitterStars;
};

class ClusterShellSizes : public ::testing::TestWithParam<ClusterCase> {};

// The sub-shells come first in the star array, the glitter stars after them.
TEST_P(ClusterShellSizes, HoldsSubShellsThenGlitterStars) {
    srand(23);
    const ClusterCase c = GetParam();
    ShellClassProbe<ClusterShell> shell(1);
    ASSERT_EQ(shell.build(c.sizeClass, 2, false, true), S_OK);
    ASSERT_EQ(shell.getStarCount(), c.subShells + c.glitterStars);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        if (i < c.subShells) {
            ASSERT_EQ(typeid(*shell.getStar(i)), typeid(SubShell)) << "slot " << i;
        } else {
            ASSERT_EQ(typeid(*shell.getStar(i)), typeid(GlitterStar)) << "slot " << i;
        }
    }
    EXPECT_FLOAT_EQ(shell.burstSpeed, 157.5f);
    shell.release();
}

INSTANTIATE_TEST_SUITE_P(BySizeClass, ClusterShellSizes,
                         ::testing::Values(ClusterCase{4, 10, 70}, ClusterCase{12, 24, 260}));

TEST(ClusterShell, SubShellsFlySlowInFourColoursAndBurstAfterTheirFuse) {
    srand(31);
    ShellClassProbe<ClusterShell> shell(0);
    ASSERT_EQ(shell.build(4, 2, false, true), S_OK);
    const int subShells = 10;
    shell.launchStill();
    shell.runUntilBurst();
    // Half the burst speed, less a little drag in the burst frame.
    for (int i = 0; i < subShells; ++i) {
        EXPECT_NEAR(shell.speedAfterBurst(i), 78.75f, 2.0f) << "sub-shell " << i;
    }
    // The glitter stars take the shell's colour mode: palette colour 1 for mode 0.
    for (int i = subShells; i < shell.getStarCount(); ++i) {
        ASSERT_TRUE(sameColour(shell.getStar(i)->getHead().colour, PickColour(1)));
    }

    const std::vector<int> frames = shell.subShellBurstFrames(0, subShells, 60);
    for (int i = 0; i < subShells; ++i) {
        EXPECT_GE(frames[i], 40) << "sub-shell " << i;
        EXPECT_LE(frames[i], 54) << "sub-shell " << i;
    }
    // Sub-shells 0, 4, 8 carry the shell's colour; every fourth one shares a palette colour.
    for (int i = 0; i < subShells; ++i) {
        const Colour colour = shell.subShellStarColour(i);
        if (i % 4 == 0) {
            EXPECT_TRUE(sameColour(colour, SHELL_COLOUR)) << "sub-shell " << i;
        } else {
            EXPECT_FALSE(sameColour(colour, SHELL_COLOUR)) << "sub-shell " << i;
        }
        if (i >= 4) {
            EXPECT_TRUE(sameColour(colour, shell.subShellStarColour(i - 4))) << "sub-shell " << i;
        }
    }
    shell.release();
}

}  // namespace
}  // namespace kestravo
