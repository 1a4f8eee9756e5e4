#include <gtest/gtest.h>

#include <typeinfo>

#include "particles/glitter_star.h"
#include "particles/spray_star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"
#include "shells/spray_glitter_doubles.h"

namespace kestravo {
namespace {

// Outer special stars in slots 0 .. n - 1, inner plain stars in n .. 2n - 1 along the same
// directions at half the speed.
template <typename ShellClass, typename OuterStar>
void expectTwoSpheres(int sizeClass, int directions, int innerTrail) {
    srand(17);
    ShellClassProbe<ShellClass> shell(1);
    ASSERT_EQ(shell.build(sizeClass, 4, true, false), S_OK);
    ASSERT_EQ(shell.directionCount, directions);
    ASSERT_EQ(shell.getStarCount(), 2 * directions);
    for (int i = 0; i < directions; ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(OuterStar)) << "outer star " << i;
        ASSERT_EQ(typeid(*shell.getStar(directions + i)), typeid(Star)) << "inner star " << i;
        EXPECT_EQ(shell.getStar(directions + i)->getTrailLength(), innerTrail);
    }

    shell.launchStill();
    shell.burst(nullptr, nullptr);
    for (int j = 0; j < directions; ++j) {
        const int inner = directions + j;
        // Drag takes about three percent off in the burst frame; the directions are one to
        // two percent longer than 1.
        EXPECT_NEAR(shell.speedAfterBurst(inner), 52.5f * 0.967f, 2.0f) << "inner star " << j;
        const D3DXVECTOR3 d = shell.displacement(inner);
        const D3DXVECTOR3 u = shell.burstDirections[j];
        const float cosine =
            (d.x * u.x + d.y * u.y + d.z * u.z) /
            (ShellClassProbe<ShellClass>::lengthOf(d) * ShellClassProbe<ShellClass>::lengthOf(u));
        EXPECT_GT(cosine, 0.999f) << "inner star " << j << " leaves along its outer star's line";
        // Colour mode 1: the outer stars show palette colour 0; the inner ones the shell's.
        EXPECT_TRUE(sameColour(shell.getStar(j)->getHead().colour, PickColour(0)));
        EXPECT_TRUE(sameColour(shell.getStar(inner)->getHead().colour, SHELL_COLOUR));
    }
    shell.release();
}

TEST(SpecialDoubleShells, GlitterDoubleIsGlitterOutsidePlainStarsInside) {
    expectTwoSpheres<GlitterDoubleShell, GlitterStar>(4, 40, 9);  // fineness 6
}

TEST(SpecialDoubleShells, SprayDoubleIsSprayOutsidePlainStarsInside) {
    expectTwoSpheres<SprayDoubleShell, SprayStar>(4, 62, 7);  // fineness 8
}

struct LightShareCase {
    bool glitter;
    bool variant;
    float share;  // times 1 / starCount
};

class DoubleShellLightShare : public ::testing::TestWithParam<LightShareCase> {};

// Only the glitter double burns brighter on a variant launch.
TEST_P(DoubleShellLightShare, SharesTheSmokeLightAmongAllStars) {
    srand(2);
    const LightShareCase c = GetParam();
    auto check = [&c](auto& shell) {
        ASSERT_EQ(shell.build(3, 2, false, false), S_OK);
        shell.launchStill(10, c.variant);
        shell.runUntilBurst();
        EXPECT_FLOAT_EQ(shell.getLightShare(), c.share / static_cast<float>(shell.getStarCount()));
        shell.release();
    };
    if (c.glitter) {
        ShellClassProbe<GlitterDoubleShell> shell(0);
        check(shell);
    } else {
        ShellClassProbe<SprayDoubleShell> shell(0);
        check(shell);
    }
}

INSTANTIATE_TEST_SUITE_P(ByClassAndVariant, DoubleShellLightShare,
                         ::testing::Values(LightShareCase{true, false, 1.0f},
                                           LightShareCase{true, true, 1.5f},
                                           LightShareCase{false, false, 1.0f},
                                           LightShareCase{false, true, 1.0f}));

}  // namespace
}  // namespace kestravo
