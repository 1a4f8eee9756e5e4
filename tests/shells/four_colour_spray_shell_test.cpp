/*
 * Checks FourColourSprayShell: at size classes 2 and 4 its build makes one plain SprayStar per
 * sphere slot with burst speed 157.5. After the burst its stars show two to four distinct colours,
 * and roughly a quarter of them keep the shell's own colour. Smoke light is shared at 1.5 divided
 * by the star count.
 */
#include "shells/four_colour_spray_shell.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "particles/spray_star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

// Pairs a size class with the expected SprayStar count.
struct SprayCase {
    int sizeClass;
    int stars;
};

class FourColourSpraySizes : public ::testing::TestWithParam<SprayCase> {};

TEST_P(FourColourSpraySizes, MakesASphereOfPlainSprayStars) {
    srand(8);
    ShellClassProbe<FourColourSprayShell> shell;
    // typeid must match SprayStar exactly, so a star of any class derived from it fails.
    ASSERT_EQ(shell.build(GetParam().sizeClass, 2, false, true), S_OK);
    ASSERT_EQ(shell.getStarCount(), GetParam().stars);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(SprayStar)) << "star " << i;
    }
    // The same burst speed shell_classes_test reads from a freshly constructed
    // FourColourSprayShell.
    EXPECT_FLOAT_EQ(shell.burstSpeed, 157.5f);
    shell.release();
}

// Size class 2 is makeSphereDirections(8), 4 is (12), the same sphere as a colour-shift
// shell of size class 5.
INSTANTIATE_TEST_SUITE_P(BySizeClass, FourColourSpraySizes,
                         ::testing::Values(SprayCase{2, 62}, SprayCase{4, 120}));

TEST(FourColourSprayShell, EveryStarTakesOneOfFourColours) {
    srand(12);
    ShellClassProbe<FourColourSprayShell> shell;
    ASSERT_EQ(shell.build(6, 2, false, false), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    // Distinct colours seen so far, compared with sameColour's tolerance because Colour holds
    // floats.
    std::vector<Colour> seen;
    int inShellColour = 0;
    for (int i = 0; i < shell.getStarCount(); ++i) {
        const Colour c = shell.getStar(i)->getHead().colour;
        if (sameColour(c, SHELL_COLOUR)) {
            ++inShellColour;
        }
        bool known = false;
        for (const Colour& s : seen) {
            // A linear search is enough here, since at most four entries are expected.
            known = known || sameColour(s, c);
        }
        if (!known) {
            seen.push_back(c);
        }
    }
    EXPECT_LE(seen.size(), 4u);
    EXPECT_GE(seen.size(), 2u);
    // About a quarter in the shell's own colour.
    const int stars = shell.getStarCount();
    // The bounds stars / 8 and stars / 2 leave room for random colour picks around a quarter.
    EXPECT_GT(inShellColour, stars / 8);
    EXPECT_LT(inShellColour, stars / 2);
    // Every star gets the same share, 1.5 spread over all stars.
    EXPECT_FLOAT_EQ(shell.getLightShare(), 1.5f / static_cast<float>(stars));
    shell.release();
}

}  // namespace
}  // namespace kestravo
