/*
 * Checks DoubleBurstShell: its build fills every slot with a SubShell, sets burst speed 140 and
 * keeps its own flash off. After a still launch the sub-shells leave at about 140 per second and
 * burst between updates 20 and 34. They take four colours in a repeating order that starts with
 * the shell's own. With the flash setting off, no sub-shell shows a flash within 40 updates and no
 * flash-wide sprite is drawn.
 */
#include "shells/double_burst_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "particles/sub_shell.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

// Pairs a size class with the number of SubShell slots expected: 14 at class 4, 48 at class 12.
struct DoubleBurstCase {
    int sizeClass;
    int subShells;
};

class DoubleBurstSizes : public ::testing::TestWithParam<DoubleBurstCase> {};

TEST_P(DoubleBurstSizes, MakesASphereOfSubShells) {
    srand(4);
    ShellClassProbe<DoubleBurstShell> shell;
    // The last build argument is the flash setting; the flash-off test below passes false there.
    ASSERT_EQ(shell.build(GetParam().sizeClass, 4, false, true), S_OK);
    ASSERT_EQ(shell.getStarCount(), GetParam().subShells);
    for (int i = 0; i < shell.getStarCount(); ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(SubShell)) << "slot " << i;
    }
    EXPECT_FLOAT_EQ(shell.burstSpeed, 140.0f);
    // The flash setting passed to build was true, yet the shell's own flag stays false.
    EXPECT_FALSE(shell.flashEnabled) << "the shell leaves the flash to its sub-shells";
    shell.release();
}

INSTANTIATE_TEST_SUITE_P(BySizeClass, DoubleBurstSizes,
                         ::testing::Values(DoubleBurstCase{4, 14}, DoubleBurstCase{12, 48}));

TEST(DoubleBurstShell, SubShellsBurstSoonInFourColoursTakenInTurn) {
    srand(14);
    ShellClassProbe<DoubleBurstShell> shell;
    ASSERT_EQ(shell.build(4, 2, false, true), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    for (int i = 0; i < shell.getStarCount(); ++i) {
        // speedAfterBurst is read right after runUntilBurst, while the head still marks the burst
        // point; the 3.0 tolerance covers drag and gravity in that one frame.
        EXPECT_NEAR(shell.speedAfterBurst(i), 140.0f, 3.0f) << "sub-shell " << i;
    }
    const int n = shell.getStarCount();
    // Frame 1 is the shell's burst frame; a sub-shell counts as burst in the first update where it
    // draws a texture-6 sprite.
    const std::vector<int> frames = shell.subShellBurstFrames(0, n, 40);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(frames[i], 20) << "sub-shell " << i;
        EXPECT_LE(frames[i], 34) << "sub-shell " << i;
        const Colour colour = shell.subShellStarColour(i);
        // Slots 0, 4, 8 and so on take the shell's colour and every other slot does not.
        EXPECT_EQ(sameColour(colour, SHELL_COLOUR), i % 4 == 0) << "sub-shell " << i;
        if (i >= 4) {
            // Each slot repeats the colour four slots back, so the four colours come in a fixed
            // cycle.
            EXPECT_TRUE(sameColour(colour, shell.subShellStarColour(i - 4))) << "sub-shell " << i;
        }
    }
    shell.release();
}

TEST(DoubleBurstShell, WithoutTheFlashSettingNothingFlashes) {
    srand(15);
    ShellClassProbe<DoubleBurstShell> shell;
    ASSERT_EQ(shell.build(3, 2, false, false), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    const std::vector<int> frames = shell.subShellBurstFrames(0, shell.getStarCount(), 40);
    // A 0 from subShellBurstFrames means no flash sprite was seen in all 40 updates.
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](int f) { return f == 0; }));
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    RecordingPainter painter;
    shell.draw(&device, &painter);
    shell.drawReflection(&device, &painter);
    // Flash sprites are as wide as the flash: 100 for a shell, 50 for a sub-shell. The stars'
    // own reflections use the same texture at their small size.
    EXPECT_TRUE(std::none_of(
        painter.sprites.begin(), painter.sprites.end(),
        [](const SpriteDraw& s) { return s.textureIndex == 6 && s.world.m[0][0] >= 50.0f; }));
    shell.release();
}

}  // namespace
}  // namespace kestravo
