/*
 * Checks that a colour-shift shell builds one ColourShiftStar per sphere direction for size
 * classes 2 to 12. Each star has trail length 11, the shell's own trail is 18, and the flash stays
 * on. Each case seeds the random generator before building so the sphere is repeatable, builds
 * through ShellClassProbe to read protected fields, and releases the shell at the end.
 */
#include "shells/colour_shift_shell.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "particles/colour_shift_star.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

// Pairs a size class with the number of stars, and of directions, the build must make.
struct StarsBySize {
    int sizeClass;
    int stars;
};

class ColourShiftShellSizes : public ::testing::TestWithParam<StarsBySize> {};

// The sphere grows with the size class without a limit; every star shifts its colour.
TEST_P(ColourShiftShellSizes, MakesADenseSphereOfColourShiftStars) {
    // A fixed seed makes the build, and so the counts, the same on every run.
    srand(5);
    ShellClassProbe<ColourShiftShell> shell;
    ASSERT_EQ(shell.build(GetParam().sizeClass, 4, true, true), S_OK);
    EXPECT_EQ(shell.getStarCount(), GetParam().stars);
    // Star count equal to direction count means exactly one star per direction.
    EXPECT_EQ(shell.directionCount, GetParam().stars);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        // typeid of the dereferenced pointer gives the star's dynamic type; the ASSERT stops at
        // the first slot of another type.
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(ColourShiftStar)) << "star " << i;
        EXPECT_EQ(shell.getStar(i)->getTrailLength(), 11);
    }
    EXPECT_EQ(shell.getTrailLength(), 18);
    EXPECT_TRUE(shell.flashEnabled);
    shell.release();
}

// These counts equal DoubleSphereShell's directions by show level in shell_counts_test, 40 at
// level 2 up to 488 at level 12.
INSTANTIATE_TEST_SUITE_P(BySizeClass, ColourShiftShellSizes,
                         ::testing::Values(StarsBySize{2, 40}, StarsBySize{3, 62},
                                           StarsBySize{4, 90}, StarsBySize{5, 120},
                                           StarsBySize{6, 158}, StarsBySize{7, 200},
                                           StarsBySize{8, 250}, StarsBySize{9, 302},
                                           StarsBySize{10, 360}, StarsBySize{11, 423},
                                           StarsBySize{12, 488}));

}  // namespace
}  // namespace kestravo
