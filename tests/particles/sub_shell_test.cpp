/*
 * Tests for sub-shells, which rise unseen until their fuse runs out and then burst into stars.
 * ShellProbe lifts protected members into view and adds a fixed launch and a counter for flash
 * sprites. Each test seeds the random generator, creates a shell and steps it with run(n),
 * checking star counts, visibility, smoke emission, finishing and release.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "particles/glitter_star.h"
#include "particles/ring_sub_shell.h"
#include "particles/smoke_cloud.h"
#include "particles/sub_shell_variant.h"
#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"
#include "probe.h"
#include "recording_painter.h"

namespace kestravo {
namespace {

// The using-declarations make the shell's protected fields public, and the constructor arguments
// pass straight through to Probe.
template <typename Base>
class ShellProbe : public Probe<Base> {
  public:
    using Probe<Base>::Probe;
    using Base::burstSpeed;
    using Base::rising;
    using Base::starCount;
    using Base::stars;

    void launch(int life) {
        this->startAt({0, 0, 0}, life, 1.0f, {0, 800, 0}, 0, {255, 0, 0, 255});
    }
    // Flash sprites are told apart from star sprites by texture 6 together with a scale of 50.
    int flashSprites(const RecordingPainter& painter) const {
        return static_cast<int>(std::count_if(
            painter.sprites.begin(), painter.sprites.end(),
            [](const SpriteDraw& s) { return s.textureIndex == 6 && s.world.m[0][0] == 50.0f; }));
    }
};

struct SubShellTest : ::testing::Test {
    void SetUp() override { srand(21); }
    RecordingPainter painter;
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
};

// Size 10 with a flash gives 62 stars, each with a trail of 3. With a 40-frame fuse the shell is
// still rising after 39 steps. The 40th step bursts it into 3 flash sprites. The first drawn
// sprite has full green, although the shell colour is red.
TEST_F(SubShellTest, BurstsWhenItsFuseRunsOut) {
    ShellProbe<SubShell> shell(10, true);
    ASSERT_EQ(shell.create(0, false), S_OK);
    EXPECT_EQ(shell.starCount, 62);
    EXPECT_EQ(shell.trailLength, 10);
    EXPECT_EQ(shell.stars[0]->getTrailLength(), 3);
    shell.launch(40);
    shell.run(39);
    EXPECT_TRUE(shell.rising);
    shell.draw(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty()) << "invisible while the fuse burns";
    shell.run(1);
    EXPECT_FALSE(shell.rising);
    EXPECT_FALSE(shell.isFinished());
    shell.draw(&device, &painter);
    EXPECT_EQ(shell.flashSprites(painter), 3);
    EXPECT_EQ(painter.sprites[0].colour.green, 255.0f);
}

TEST_F(SubShellTest, WithoutFlashShowsStarsOnly) {
    ShellProbe<SubShell> shell(4, false);
    ASSERT_EQ(shell.create(0, false), S_OK);
    shell.launch(5);
    shell.run(10);
    shell.draw(&device, &painter);
    shell.drawReflection(&device, &painter);
    EXPECT_EQ(shell.flashSprites(painter), 0);
    EXPECT_FALSE(painter.sprites.empty());
}

// Over a 100-frame fuse, one puff is added per frame while more than 20 frames are left, and none
// after that.
TEST_F(SubShellTest, StopsSmokingInTheLastFifthOfItsFuse) {
    ShellProbe<SubShell> shell(4, false);
    ASSERT_EQ(shell.create(0, false), S_OK);
    shell.launch(100);
    SmokeCloud smoke;
    smoke.setLifeBase(3600);
    std::size_t puffs = 0;
    for (int frame = 0; frame < 99; ++frame) {
        shell.run(1);
        shell.emitSmoke(&smoke, 1);
        const bool smoking = shell.lifeLeft > 20;
        EXPECT_EQ(smoke.getPuffs().size(), puffs + (smoking ? 1 : 0)) << shell.lifeLeft;
        puffs = smoke.getPuffs().size();
    }
}

// A 10-frame fuse is followed by over 60 frames of stars, and release leaves the star array null.
TEST_F(SubShellTest, FinishesAfterItsStarsBurnOut) {
    ShellProbe<SubShell> shell(2, false);
    ASSERT_EQ(shell.create(0, false), S_OK);
    shell.launch(10);
    int frames = 0;
    while (!shell.isFinished() && frames < 500) {
        shell.run(1);
        ++frames;
    }
    EXPECT_LT(frames, 500);
    EXPECT_GT(frames, 60);
    shell.release();
    EXPECT_EQ(shell.stars, nullptr);
}

// Size class 2 gives 19 stars and 12 gives 79, both at speed 120. Two rings launched alike still
// place their first stars apart, because each takes its tilt from a later random draw.
TEST_F(SubShellTest, RingSubShellThrowsATiltedRingAtDoubleSpeed) {
    const struct {
        int sizeClass;
        int stars;
    } cases[] = {{2, 19}, {12, 79}};
    for (const auto& c : cases) {
        ShellProbe<RingSubShell> ring(c.sizeClass, false);
        ASSERT_EQ(ring.create(0, false), S_OK);
        EXPECT_EQ(ring.starCount, c.stars);
        EXPECT_EQ(ring.burstSpeed, 120.0f);
        EXPECT_EQ(ring.trailLength, 10);
        EXPECT_EQ(ring.stars[0]->getTrailLength(), 3);
    }
    ShellProbe<RingSubShell> a(2, false);
    ShellProbe<RingSubShell> b(2, false);
    ASSERT_EQ(a.create(0, false), S_OK);
    ASSERT_EQ(b.create(0, false), S_OK);
    a.launch(1);
    b.launch(1);
    a.run(1);
    b.run(1);
    EXPECT_FALSE(a.stars[0]->getHead().position == b.stars[0]->getHead().position);
}

// The extra argument 1 fills the sphere of fineness 2 with 10 glitter stars. Each wake is three
// times a life of 50 to 64 frames plus one, so its length lies between 151 and 193.
TEST_F(SubShellTest, VariantBurstsIntoGlitterStars) {
    ShellProbe<SubShellVariant> shell(4, false, 1);
    ASSERT_EQ(shell.create(0, false), S_OK);
    EXPECT_EQ(shell.starCount, 10);  // a sphere of fineness 2
    EXPECT_NE(dynamic_cast<GlitterStar*>(shell.stars[0]), nullptr);
    shell.launch(3);
    shell.run(3);
    // Each glitter star's wake holds three times its life of 50 to 64 frames.
    const int wake = shell.stars[0]->getTrailLength();
    EXPECT_EQ((wake - 1) % 3, 0);
    EXPECT_GE(wake, 151);
    EXPECT_LE(wake, 193);
}

}  // namespace
}  // namespace kestravo
