/*
 * Checks the shells that fill one sphere with a single special star class: build must put that
 * exact class in every slot, and after a burst every star shows the colour its colour mode picks,
 * with the smoke light split evenly among them. The expected spray counts come from
 * makeSphereDirections at a given fineness instead of fixed numbers, while the glitter counts are
 * fixed. A last test checks that spray stars leave well above the plain burst speed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "particles/burst_directions.h"
#include "particles/glitter_star.h"
#include "particles/shift_spray_star.h"
#include "particles/spray_star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"
#include "shells/spray_glitter_spheres.h"

namespace kestravo {
namespace {

// Asks makeSphereDirections only for its count and frees the array at once.
int sphereSize(float fineness) {
    int count = 0;
    delete[] makeSphereDirections(fineness, &count);
    return count;
}

template <typename ShellClass, typename StarClass>
void expectSphereOf(int colourMode, int sizeClass, int expectedStars) {
    srand(9);
    ShellClassProbe<ShellClass> shell(colourMode);
    ASSERT_EQ(shell.build(sizeClass, 3, false, false), S_OK);
    ASSERT_EQ(shell.getStarCount(), expectedStars);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(StarClass)) << "star " << i;
        // The special stars make their rings themselves, from the trail class.
    }
    EXPECT_FLOAT_EQ(shell.burstSpeed, 105.0f);
    EXPECT_FALSE(shell.flashEnabled);

    // The colour mode reaches every star: mode 1 shows palette colour 0, mode 0 colour 1,
    // whatever the shell's star colour.
    shell.launchStill();
    shell.burst(nullptr, nullptr);
    // Mode 1 gives PickColour(0); any other mode gives PickColour(1).
    const Colour expected = PickColour(colourMode == 1 ? 0 : 1);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        ASSERT_TRUE(sameColour(shell.getStar(i)->getHead().colour, expected)) << "star " << i;
    }
    // An even split: with 14 glitter stars each one gets 1/14.
    EXPECT_FLOAT_EQ(shell.getLightShare(), 1.0f / static_cast<float>(expectedStars));
    shell.release();
}

TEST(SpecialSphereShells, SpraySphereIsSprayStarsOnASphereOfFineness7AtSizeClass2) {
    // Size class 2 maps to fineness 7, and size class 8 to fineness 16.
    expectSphereOf<SpraySphereShell, SprayStar>(1, 2, sphereSize(7.0f));
    expectSphereOf<SpraySphereShell, SprayStar>(0, 8, sphereSize(16.0f));
}

TEST(SpecialSphereShells, ShiftSpraySphereIsShiftSprayStars) {
    expectSphereOf<ShiftSpraySphereShell, ShiftSprayStar>(1, 2, sphereSize(7.0f));
    expectSphereOf<ShiftSpraySphereShell, ShiftSprayStar>(0, 5, sphereSize(11.5f));
}

TEST(SpecialSphereShells, GlitterSphereIsFewerGlitterStars) {
    expectSphereOf<GlitterSphereShell, GlitterStar>(1, 2, 14);
    expectSphereOf<GlitterSphereShell, GlitterStar>(0, 4, 40);
}

TEST(SpecialSphereShells, SprayStarsLeaveAtTheSpraySpeed) {
    srand(3);
    ShellClassProbe<SpraySphereShell> shell(0);
    ASSERT_EQ(shell.build(4, 2, false, false), S_OK);
    shell.launchStill();
    shell.burst(nullptr, nullptr);
    // Each star must exceed 95 on its own, not just on average.
    for (int i = 0; i < shell.getStarCount(); ++i) {
        // A spray star speeds itself up a little; far from the plain 70.
        EXPECT_GT(shell.speedAfterBurst(i), 95.0f) << "star " << i;
    }
    shell.release();
}

}  // namespace
}  // namespace kestravo
