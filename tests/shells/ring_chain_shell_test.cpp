/*
 * Checks RingChainShell: its build fills every slot with a RingSubShell and keeps the shell's
 * flash off. After the burst, ring i flashes at update max(i × step, 1) of the chain. Unburst
 * rings ride along the shell's own path. Every live ring adds its smoke light on each draw call,
 * and the shell finishes only after its last ring has burnt out.
 */
#include "shells/ring_chain_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "particles/ring_sub_shell.h"
#include "platform/system/rand.h"
#include "shell_class_probe.h"

namespace kestravo {
namespace {

// step is the number of updates between one ring's burst and the next.
struct ChainCase {
    int sizeClass;
    int rings;
    int step;
};

class RingChainSizes : public ::testing::TestWithParam<ChainCase> {};

// Ring i bursts i x step frames into the chain; the first at once, in the shell's burst frame.
TEST_P(RingChainSizes, ReleasesAChainOfRingsWithGrowingFuses) {
    srand(6);
    const ChainCase c = GetParam();
    ShellClassProbe<RingChainShell> shell;
    // The last build argument is true, so the rings' bursts show the flash sprite
    // subShellBurstFrames looks for.
    ASSERT_EQ(shell.build(c.sizeClass, 1, false, true), S_OK);
    ASSERT_EQ(shell.getStarCount(), c.rings);
    for (int i = 0; i < c.rings; ++i) {
        ASSERT_EQ(typeid(*shell.getStar(i)), typeid(RingSubShell)) << "slot " << i;
    }
    EXPECT_FALSE(shell.flashEnabled);
    shell.launchStill();
    shell.runUntilBurst();
    // 300 updates cover the whole chain in both cases: the last rings burst at 276 and 244.
    const std::vector<int> frames = shell.subShellBurstFrames(0, c.rings, 300);
    for (int i = 0; i < c.rings; ++i) {
        // Ring 0 bursts in the shell's burst frame, counted as 1, so its expected 0 × step is
        // raised to 1. Both steps equal 300 / rings rounded down: 300 / 24 = 12 and 300 / 62 = 4.
        EXPECT_EQ(frames[i], std::max(i * c.step, 1)) << "ring " << i;
    }
    shell.release();
}

// Rings per size class: 24 at class 4, 62 at class 12.
INSTANTIATE_TEST_SUITE_P(BySizeClass, RingChainSizes,
                         ::testing::Values(ChainCase{4, 24, 12}, ChainCase{12, 62, 4}));

TEST(RingChainShell, RingsFollowTheShellsPathNotTheBurstDirections) {
    srand(7);
    ShellClassProbe<RingChainShell> shell;
    ASSERT_EQ(shell.build(4, 1, false, false), S_OK);
    // Unlike launchStill, the first three arguments are non-zero, giving sideways motion of 30.
    // The shell starts at (0, 100, 0) in white.
    shell.launch(30.0f, 120.0f, -10.0f, 10, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 100.0f, 0.0f, 255.0f,
                 255.0f, 255.0f, 255.0f, 1, false, 0);
    shell.runUntilBurst();
    // Ring 1 is measured rather than ring 0, because ring 0 has already burst in the burst frame
    // and moves along its own burst direction.
    const D3DXVECTOR3 first = shell.displacement(1);
    EXPECT_GT(first.x, 0.0f) << "carried along the shell's sideways motion";
    // Every unburst ring sits at the same offset as ring 1, so none has been thrown along a burst
    // direction.
    for (int i = 2; i < shell.getStarCount(); ++i) {
        const D3DXVECTOR3 d = shell.displacement(i);
        EXPECT_FLOAT_EQ(d.x, first.x) << "ring " << i;
        EXPECT_FLOAT_EQ(d.y, first.y) << "ring " << i;
        EXPECT_FLOAT_EQ(d.z, first.z) << "ring " << i;
    }
    shell.release();
}

TEST(RingChainShell, EveryRingLightsTheSmokeEveryFrameAtTheGivenScale) {
    srand(8);
    ShellClassProbe<RingChainShell> shell;
    ASSERT_EQ(shell.build(2, 1, false, false), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    // Two steps of 300 / starCount plus ten updates, so at least rings 0 to 2 have burst.
    shell.run(2 * 300 / shell.getStarCount() + 10);  // the first rings have burst
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    RecordingPainter expected;
    // The expected sprites come from each unfinished ring's own drawSmokeLight, called with the
    // same arguments the shell gets.
    for (int i = 0; i < shell.getStarCount(); ++i) {
        if (!shell.getStar(i)->isFinished()) {
            shell.getStar(i)->drawSmokeLight(&device, &expected, 2, 0.5f);
        }
    }
    ASSERT_FALSE(expected.smokeSprites.empty());
    // Two calls without an update in between must both give the full set, so no ring skips a
    // frame.
    for (int frame = 0; frame < 2; ++frame) {
        RecordingPainter painter;
        shell.drawSmokeLight(&device, &painter, 2, 0.5f);
        ASSERT_EQ(painter.smokeSprites.size(), expected.smokeSprites.size()) << "frame " << frame;
        for (std::size_t k = 0; k < painter.smokeSprites.size(); ++k) {
            EXPECT_TRUE(
                sameColour(painter.smokeSprites[k].colour, expected.smokeSprites[k].colour));
            EXPECT_EQ(painter.smokeSprites[k].position, expected.smokeSprites[k].position);
        }
    }
    shell.release();
}

TEST(RingChainShell, BurnsOutOnceTheLastRingHasBurnt) {
    srand(9);
    ShellClassProbe<RingChainShell> shell;
    ASSERT_EQ(shell.build(4, 1, false, true), S_OK);
    shell.launchStill();
    shell.runUntilBurst();
    int frames = 0;
    // The 2000-update cap makes a shell that never finishes fail the test instead of looping
    // forever.
    while (!shell.isFinished() && frames < 2000) {
        shell.run(1);
        ++frames;
    }
    EXPECT_TRUE(shell.isFinished());
    // The last ring bursts 276 frames into the chain; its stars burn a while after.
    EXPECT_GT(frames, 276);
    shell.release();
}

}  // namespace
}  // namespace kestravo
