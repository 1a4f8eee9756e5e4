/*
 * Exercises Shell from build through launch, rise, burst into stars, drawing passes, star smoke,
 * extras and release. ShellProbe adds launchPlain and frame; frame runs update and then
 * updateExtras. The inherited run calls only update, and tests use it to show what happens when
 * extras are never updated. The fixture seeds rand with 7 before every test so random draws
 * repeat. build must come before launch, and probes made inside a test are released at its end.
 */
#include "particles/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "particles/ribbon_spark.h"
#include "particles/smoke_cloud.h"
#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"
#include "probe.h"
#include "recording_painter.h"

namespace kestravo {
namespace {

class ShellProbe : public Probe<Shell> {
  public:
    using Shell::flashIntensity;
    using Shell::lightPhase;
    using Shell::rising;
    using Shell::sideSparks;
    using Shell::starCount;
    using Shell::stars;
    using Shell::subShells;

    // A white-starred shell rising from the ground at 100 units per second.
    void launchPlain(int life, D3DXVECTOR3 velocityAtLaunch = {0.0f, 100.0f, 0.0f}) {
        // Launches at height 300 with size 2, intensity 1, white stars and no delay.
        launch(velocityAtLaunch.x, velocityAtLaunch.y, velocityAtLaunch.z, life, 2.0f, 1.0f, 0.0f,
               0.0f, 0.0f, 300.0f, 0.0f, 255.0f, 255.0f, 255.0f, 255.0f, 0, false, 0);
    }
    // One frame of the manager: the shell, then its extras.
    void frame() {
        // Shell first, then its extras.
        update(nullptr, nullptr);
        updateExtras(nullptr, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
};

// Counts sprites with texture 6 and a first matrix entry of 100, which are taken here as the
// flash.
int flashSprites(const RecordingPainter& painter) {
    return static_cast<int>(std::count_if(
        painter.sprites.begin(), painter.sprites.end(),
        [](const SpriteDraw& s) { return s.textureIndex == 6 && s.world.m[0][0] == 100.0f; }));
}

struct ShellTest : ::testing::Test {
    void SetUp() override { srand(7); }
    RecordingPainter painter;
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    ShellProbe shell;
};

TEST_F(ShellTest, BurstsThirtyFramesAfterTheHeadHasBurntOut) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(70);
    // launchPlain passes white, yet the head's red is 200.
    EXPECT_EQ(shell.getHead().getColour().red, 200.0f) << "the head burns in palette colour 0";
    // With life 70 the shell is still rising after 99 updates, and it bursts on update 100, 30
    // frames after the head's life ends.
    shell.run(99);
    EXPECT_TRUE(shell.rising);
    EXPECT_FALSE(shell.isFinished());
    shell.draw(&device, &painter);
    shell.drawRibbon(&device, &painter);
    shell.drawSceneLight(&device, &painter, 6);
    EXPECT_TRUE(painter.sprites.empty() && painter.lights.empty()) << "no stars before the burst";

    shell.run(1);
    EXPECT_FALSE(shell.rising);
    for (int i = 0; i < shell.starCount; ++i) {
        EXPECT_TRUE(shell.stars[i]->getHead().isActive());
        EXPECT_EQ(shell.stars[i]->getHead().getColour().green, 255.0f) << "the stars' colour";
    }
    // The scene light is shared evenly, one part per star.
    EXPECT_FLOAT_EQ(shell.getLightShare(), 1.0f / static_cast<float>(shell.starCount));
}

TEST_F(ShellTest, RisesWithDragUpwardsAndAlongZButNotAlongX) {
    ASSERT_EQ(shell.build(2, 0, true, false), S_OK);
    shell.launchPlain(70, {10.0f, 100.0f, 10.0f});
    shell.update(nullptr, nullptr);
    EXPECT_EQ(shell.velocity.x, 10.0f);
    EXPECT_LT(shell.velocity.z, 10.0f);
    // Linear drag of 0.4 and gravity over one step of 0.033 s.
    const float e = std::exp(-0.4f * 0.033f);
    // The closed form of dv/dt = -g - k v over one step: v = (v0 + g/k) e^(-k t) - g/k, with k =
    // 0.4 and g = 9.81.
    EXPECT_NEAR(shell.velocity.y, (100.0f + 9.81f / 0.4f) * e - 9.81f / 0.4f, 1e-3f);
    EXPECT_NEAR(shell.getHead().getPosition().y, 300.0f + shell.velocity.y * 0.033f, 1e-3f);
}

TEST_F(ShellTest, StarCountsFollowTheSizeClass) {
    const struct {
        int sizeClass;
        int stars;
    } cases[] = {{2, 24}, {3, 30}, {4, 40},  {5, 48},  {6, 62},
                 {7, 74}, {8, 90}, {9, 158}, {12, 158}};
    for (const auto& c : cases) {
        ShellProbe probe;
        ASSERT_EQ(probe.build(c.sizeClass, 4, true, true), S_OK);
        EXPECT_EQ(probe.starCount, c.stars) << "size class " << c.sizeClass;
        EXPECT_EQ(probe.trailLength, 18);
        EXPECT_EQ(probe.stars[0]->getTrailLength(), 11);
        // Stars scale by (13 - sizeClass) raised to 0.1, so class 2 gives 11^0.1.
        EXPECT_FLOAT_EQ(probe.getStarScale(), std::pow(static_cast<float>(13 - c.sizeClass), 0.1f));
        probe.release();
    }
}

TEST_F(ShellTest, SmokeLightAlternatesBetweenEvenAndOddStars) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(10);
    // The call while rising lights nothing but flips lightPhase to 1, which decides the parity of
    // the first lit set below.
    shell.drawSmokeLight(&device, &painter, 6, 0.5f);  // while rising: nothing, but the phase flips
    EXPECT_TRUE(painter.smokeSprites.empty());
    EXPECT_EQ(shell.lightPhase, 1);
    shell.run(40);
    ASSERT_FALSE(shell.rising);

    const auto litStars = [&] {
        painter.forget();
        shell.drawSmokeLight(&device, &painter, 6, 0.5f);
        std::vector<int> lit;
        for (const SpriteDraw& sprite : painter.smokeSprites) {
            for (int i = 0; i < shell.starCount; ++i) {
                if (shell.stars[i]->getHead().getPosition() == sprite.position) {
                    lit.push_back(i);
                }
            }
        }
        return lit;
    };
    const std::vector<int> first = litStars();
    const std::vector<int> second = litStars();
    // Two calls in a row light every star once between them.
    ASSERT_EQ(first.size() + second.size(), static_cast<std::size_t>(shell.starCount));
    for (int i : first) {
        EXPECT_EQ(i % 2, 1);
    }
    for (int i : second) {
        EXPECT_EQ(i % 2, 0);
    }
}

TEST_F(ShellTest, FlashShowsOnlyWhenEnabledAndFadesOnlyInTheMainPass) {
    for (bool flash : {false, true}) {
        ShellProbe probe;
        RecordingPainter recorder;
        ASSERT_EQ(probe.build(2, 0, true, flash), S_OK);
        probe.launchPlain(10);
        probe.run(40);
        // The reflection pass leaves the flash intensity at 1, as checked next.
        probe.drawReflection(&device, &recorder);
        EXPECT_EQ(probe.flashIntensity, 1.0f);
        probe.draw(&device, &recorder);
        EXPECT_EQ(flashSprites(recorder), flash ? 6 : 0);
        if (flash) {
            // One main pass takes 0.25 off the flash intensity.
            EXPECT_EQ(probe.flashIntensity, 0.75f);
            // The water mirrors the fringe at twice the shift: red goes right and down.
            EXPECT_FLOAT_EQ(recorder.sprites[1].world.m[3][0], 3.0f);
            EXPECT_FLOAT_EQ(recorder.sprites[1].world.m[3][1], -3.0f);
        }
        probe.release();
    }
}

TEST_F(ShellTest, StarSmokeComesFromEveryStepthStarAfterTheBurst) {
    // Smoke is asked for every update, through the rise and 60 frames after it.
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);  // 24 stars
    shell.launchPlain(10);
    SmokeCloud smoke;
    smoke.setLifeBase(3600);
    for (int i = 0; i < 40 + 60; ++i) {
        shell.update(nullptr, nullptr);
        shell.emitStarSmoke(&smoke, 15, 4);
        if (shell.rising) {
            // Nothing smokes while the shell is still rising.
            EXPECT_TRUE(smoke.getPuffs().empty());
        }
    }
    // Each smoking star leaves one puff at half its life; the interval of 15 x 24 frames is
    // longer than the stars live.
    EXPECT_EQ(smoke.getPuffs().size(), 6u);
}

TEST_F(ShellTest, HeadIsShownOnlyWithBitZeroInTheChosenColour) {
    const struct {
        int flags;
        bool visible;
        float red;
    } cases[] = {{0, false, 200.0f}, {2, false, 200.0f}, {1, true, 200.0f}, {3, true, 170.0f}};
    for (const auto& c : cases) {
        ShellProbe probe;
        RecordingPainter recorder;
        ASSERT_EQ(probe.build(2, 0, true, true), S_OK);
        probe.launchPlain(70);
        probe.addExtras(c.flags, 6, 0);
        probe.frames(5);
        probe.drawExtras(&device, &recorder);
        probe.drawExtrasSceneLight(&device, &recorder, 0);
        EXPECT_EQ(probe.isHeadVisible(), c.visible);
        EXPECT_EQ(!recorder.sprites.empty(), c.visible) << "flags " << c.flags;
        EXPECT_EQ(!recorder.lights.empty(), c.visible) << "flags " << c.flags;
        EXPECT_EQ(probe.getHead().getColour().red, c.red);
        probe.release();
    }
}

TEST_F(ShellTest, ExtrasLeaveOnTheirSchedules) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(70);
    // Flags 4, 8 and 16 select sub-shells, side sparks and launch sparks; with count 8 that makes
    // 48 side sparks and 24 launch sparks.
    shell.addExtras(4 + 8 + 16, 8, 2);
    ASSERT_EQ(shell.getSubShellCount(), 3);
    ASSERT_EQ(shell.getSideSparkCount(), 48);
    ASSERT_EQ(shell.getLaunchSparkCount(), 24);

    std::vector<int> subShellFrames;
    std::vector<int> sideSparkFrames;
    // Records the elapsed frame of every update during which a launch counter grew.
    for (int elapsed = 1; elapsed <= 70; ++elapsed) {
        const int subShells = shell.getSubShellsLaunched();
        const int sideSparks = shell.getSideSparksLaunched();
        shell.frame();
        if (shell.getSubShellsLaunched() != subShells) {
            subShellFrames.push_back(elapsed);
        }
        if (shell.getSideSparksLaunched() != sideSparks) {
            EXPECT_EQ(shell.getSideSparksLaunched(), sideSparks + 2) << "one pair at a time";
            sideSparkFrames.push_back(elapsed);
        }
    }
    // Sub-shells leave at 0.9 of the life split evenly: after 12.6, 29.4 and 46.2 frames.
    EXPECT_EQ(subShellFrames, (std::vector<int>{13, 30, 47}));
    // Side-spark pairs start 20 frames in, spread over the life: 70 / 48 frames per spark.
    ASSERT_GE(sideSparkFrames.size(), 2u);
    EXPECT_EQ(sideSparkFrames[0], 21);
    EXPECT_EQ(sideSparkFrames[1], 23);
    // The two sparks of a pair fly apart, mirrored about the head's path.
    const D3DXVECTOR3 a = shell.sideSparks[0]->getHead().getPosition();
    const D3DXVECTOR3 b = shell.sideSparks[1]->getHead().getPosition();
    // Summed horizontal distance above zero means the pair did not land on one spot.
    EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.z - b.z), 0.0f);
}

TEST_F(ShellTest, LaunchSparksAllStartAtOnce) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(70);
    shell.addExtras(16, 3, 0);
    // Count 3 gives 9 launch sparks, three per count, as with 24 for count 8 above.
    ASSERT_EQ(shell.getLaunchSparkCount(), 9);
    shell.drawExtrasRibbon(&device, &painter);
    // Only flag 16 was given, so no other group was made.
    EXPECT_EQ(shell.getSideSparkCount(), 0);
    EXPECT_EQ(shell.getSubShellCount(), 0);
}

TEST_F(ShellTest, SideSparksNeedACount) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(70);
    // Flag 8 with a count of 0 makes no side sparks.
    shell.addExtras(8, 0, 0);
    EXPECT_EQ(shell.getSideSparkCount(), 0);
    shell.frames(200);
    EXPECT_TRUE(shell.isFinished()) << "a group without objects never holds the shell";
}

TEST_F(ShellTest, UnreleasedSubShellsKeepTheShellAlive) {
    ASSERT_EQ(shell.build(2, 0, true, true), S_OK);
    shell.launchPlain(20);
    shell.addExtras(4, 8, 0);
    // Without its extras' updates the shell burns out but its sub-shells are never dropped.
    shell.run(300);
    EXPECT_FALSE(shell.rising);
    for (int i = 0; i < shell.starCount; ++i) {
        ASSERT_TRUE(shell.stars[i]->isFinished());
    }
    EXPECT_EQ(shell.getSubShellsLaunched(), 0);
    EXPECT_FALSE(shell.isFinished());

    // Elapsed time keeps growing after the head's life, so every sub-shell leaves in the end.
    int frames = 0;
    // The 2000-frame bound keeps the loop finite if the shell never finishes.
    while (!shell.isFinished() && frames < 2000) {
        shell.frame();
        ++frames;
    }
    EXPECT_EQ(shell.getSubShellsLaunched(), 3);
    EXPECT_TRUE(shell.isFinished());
}

TEST_F(ShellTest, ReleaseFreesEverythingAndMayBeRepeated) {
    ASSERT_EQ(shell.build(5, 3, true, true), S_OK);
    shell.launchPlain(30);
    // Flags 31 set bits 0 to 4, so every extra group is built before release.
    shell.addExtras(31, 6, 3);
    shell.frames(40);
    shell.release();
    EXPECT_EQ(shell.stars, nullptr);
    EXPECT_EQ(shell.subShells, nullptr);
    EXPECT_EQ(shell.sideSparks, nullptr);
    // A second release on the cleared pointers must pass without harm.
    shell.release();
}

}  // namespace
}  // namespace kestravo
