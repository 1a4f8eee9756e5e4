/*
 * Tests for the special star and spark types, reached through Probe wrappers that expose their
 * internal fields. Each test creates a particle, starts it with a life and a colour, steps it with
 * run(n), and reads its head, trail and fields. Drawing goes into a recording painter and device,
 * where sprite counts, textures, colours and scales are checked. Each test reseeds the random
 * generator, so random kicks and palette picks repeat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "particles/colour_change_spark.h"
#include "particles/colour_shift_star.h"
#include "particles/glitter_star.h"
#include "particles/jitter_star.h"
#include "particles/ribbon_spark.h"
#include "particles/shift_spray_star.h"
#include "particles/spray_star.h"
#include "particles/star.h"
#include "particles/twinkle_spark.h"
#include "particles/willow_star.h"
#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"
#include "probe.h"
#include "recording_painter.h"

namespace kestravo {
namespace {

// RED serves as the shell colour, and HIGH as the fourth startAt argument in most tests.
const Colour RED{255, 0, 0, 255};
const D3DXVECTOR3 HIGH{0, 1000, 0};

struct SpecialStarTest : ::testing::Test {
    void SetUp() override { srand(11); }
    RecordingPainter painter;
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
};

// Compares all four channels, alpha included, each within the tolerance.
bool sameColour(const Colour& a, const Colour& b, float tolerance = 1e-3f) {
    return std::fabs(a.red - b.red) <= tolerance && std::fabs(a.green - b.green) <= tolerance &&
           std::fabs(a.blue - b.blue) <= tolerance && std::fabs(a.alpha - b.alpha) <= tolerance;
}

// A delay argument of 0 becomes half the life, so 50 gives 25, while an explicit 40 is kept. The
// first trail particle fades in at 5/30. After 30 steps the water flash is one sprite with texture
// 6.
TEST_F(SpecialStarTest, StarFadesInAndShowsAsAFlashInTheWater) {
    Probe<Star> star;
    ASSERT_EQ(star.create(5, false), S_OK);
    star.startAt({0, 0, 0}, 50, 1.0f, HIGH, 0);
    EXPECT_EQ(star.delay, 25);
    EXPECT_NEAR(star.trail[0].intensity, 5.0f / 30.0f, 1e-5f);
    star.startAt({0, 0, 0}, 50, 1.0f, HIGH, 40);
    EXPECT_EQ(star.delay, 40);
    star.run(30);
    star.drawReflection(&device, &painter);
    ASSERT_EQ(painter.sprites.size(), 1u);
    EXPECT_EQ(painter.sprites[0].textureIndex, 6);
}

// trail[0] is laid in RED, yet the head already shows (255, 200, 150). By frame 35 the head has
// turned green, and by frame 100 it has come round to red with no green.
TEST_F(SpecialStarTest, ColourShiftStarPassesThroughTheRotatedColour) {
    Probe<ColourShiftStar> star;
    ASSERT_EQ(star.create(5, false), S_OK);
    star.startAt({0, 0, 0}, 100, 1.0f, HIGH, 0, RED);
    EXPECT_TRUE(sameColour(star.trail[0].colour, RED)) << "laid before the colour is set";
    EXPECT_TRUE(sameColour(star.getHead().colour, {255, 200, 150, 255}));
    star.run(35);  // 20 frames towards green
    EXPECT_GT(star.getHead().colour.green, 200.0f);
    EXPECT_LT(star.getHead().colour.red, 100.0f);
    star.run(65);
    EXPECT_GT(star.getHead().colour.red, 250.0f);
    EXPECT_LT(star.getHead().colour.green, 1.0f);
}

// The ease never overshoots: each channel stays between its first and its final value.
TEST_F(SpecialStarTest, ColourChangeSparkEasesWithoutOvershoot) {
    // The cases cover pure channels, white and a part-transparent mix, so each channel eases up,
    // down or not at all.
    const Colour cases[] = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {10, 200, 90, 128}};
    for (const Colour& c : cases) {
        Probe<ColourChangeSpark> spark;
        ASSERT_EQ(spark.create(10, false), S_OK);
        spark.startAt({0, 0, 0}, 60, 1.0f, HIGH, 0, c);
        // The first colour is the shell colour rotated: blue into red, red into green and green
        // into blue. The spark eases from it towards the shell colour, ending within 5 per channel
        // after 60 frames.
        const Colour first{c.blue, c.red, c.green, c.alpha};
        EXPECT_TRUE(sameColour(spark.getHead().colour, first));
        auto within = [](float v, float a, float b) {
            return v >= std::min(a, b) && v <= std::max(a, b);
        };
        for (int frame = 0; frame < 60; ++frame) {
            spark.run(1);
            const Colour& shown = spark.getHead().colour;
            ASSERT_TRUE(within(shown.red, first.red, c.red) &&
                        within(shown.green, first.green, c.green) &&
                        within(shown.blue, first.blue, c.blue))
                << "frame " << frame;
        }
        EXPECT_TRUE(sameColour(spark.getHead().colour, c, 5.0f));
    }
}

// A true second create argument leaves no trail. The delay of 40 is ignored, so the first draw
// already gives one sprite with corona exponent 3. After its 20-frame life, with blinkOn set, it
// still draws but casts no reflection.
TEST_F(SpecialStarTest, TwinkleSparkIsNeverDelayedAndHidesOnlyWhileAlive) {
    Probe<TwinkleSpark> spark;
    ASSERT_EQ(spark.create(10, true), S_OK);
    EXPECT_EQ(spark.trailLength, 0);
    spark.startAt({0, 0, 0}, 20, 1.0f, HIGH, 40);
    spark.draw(&device, &painter);
    ASSERT_EQ(painter.sprites.size(), 1u);
    EXPECT_FLOAT_EQ(painter.sprites[0].coronaExp, 3.0f);
    spark.run(20);
    spark.blinkOn = true;
    painter.forget();
    spark.draw(&device, &painter);
    spark.drawReflection(&device, &painter);
    EXPECT_EQ(painter.sprites.size(), 1u) << "drawn after its life, but not in the water";
}

// Removing one step's damping, exp(-0.033), and adding back one frame's fall of 0.32373 recovers
// the kick, whose length is 25. The twin starts later in the same random stream, so it gets
// another direction.
TEST_F(SpecialStarTest, JitterKickFollowsTheLifeLeft) {
    Probe<JitterStar> star;
    ASSERT_EQ(star.create(5, false), S_OK);
    star.startAt({0, 0, 0}, 50, 1.0f, HIGH, 0);
    star.run(1);
    const float damping = std::exp(-0.033f);
    D3DXVECTOR3 kick = star.velocity / damping + D3DXVECTOR3{0, 0.32373f, 0};
    EXPECT_NEAR(D3DXVec3Length(&kick), 25.0f, 1e-3f);

    Probe<JitterStar> twin;
    ASSERT_EQ(twin.create(5, false), S_OK);
    twin.startAt({0, 0, 0}, 50, 1.0f, HIGH, 0);
    twin.run(1);
    EXPECT_FALSE(twin.velocity == star.velocity);
}

// Life 40 becomes a total of 60, with a trail of 27 and a delay of 20. trail[1] is laid at 41/60
// of the head, less one fade step of 1/27, and then grows. Drawn sprites are all gold, none fall
// in the water, and the smoke light is scaled to 80.
TEST_F(SpecialStarTest, WillowStarLivesLongerInGoldWithAGrowingTrail) {
    Probe<WillowStar> willow;
    ASSERT_EQ(willow.create(0, false), S_OK);
    EXPECT_FLOAT_EQ(willow.trailDensity, 0.45f);
    willow.startAt({10, 0, 0}, 40, 1.0f, HIGH, 0, RED);
    EXPECT_EQ(willow.trailLength, 27);
    EXPECT_EQ(willow.lifeTotal, 60);
    EXPECT_EQ(willow.delay, 20);
    EXPECT_LT(willow.trailSizeStep, 0.0f);
    willow.run(1);
    EXPECT_EQ(willow.delay, 19);
    EXPECT_FLOAT_EQ(willow.velocity.x, 11.0f * std::exp(-0.033f));
    const float head = willow.getHead().intensity;
    EXPECT_NEAR(willow.trail[1].intensity, 41.0f / 60.0f * head - 1.0f / 27.0f, 1e-5f);
    EXPECT_GT(willow.trail[1].size, 59.0f / 60.0f) << "laid smaller, then grown";

    willow.run(10);
    willow.draw(&device, &painter);
    ASSERT_FALSE(painter.sprites.empty());
    for (const SpriteDraw& sprite : painter.sprites) {
        ASSERT_TRUE(sameColour(sprite.colour, {200, 170, 120, 255}));
    }
    painter.forget();
    willow.drawReflection(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty());
    willow.drawSmokeLight(&device, &painter, 6, 0.5f);
    ASSERT_EQ(painter.smokeSprites.size(), 1u);
    EXPECT_FLOAT_EQ(painter.smokeSprites[0].world.m[0][0], 80.0f);
}

// Life 41 lays a trail of 21, half the life rounded up. Colour mode 2 keeps the shell colour,
// while mode 0 takes the palette colour (170, 170, 200). Puffs use texture 4 and shrink by 1/21
// each step.
TEST_F(SpecialStarTest, SprayStarLaysHalfItsLifeInPuffs) {
    Probe<SprayStar> spray(2);
    ASSERT_EQ(spray.create(2, false), S_OK);
    EXPECT_FLOAT_EQ(spray.trailDensity, 0.25f);
    spray.startAt({0, 0, 0}, 41, 1.0f, HIGH, 45, RED);
    EXPECT_EQ(spray.trailLength, 21);
    EXPECT_TRUE(sameColour(spray.getHead().colour, RED)) << "colour mode 2 keeps the colour";
    spray.run(1);
    // A quarter of the intensity under a square root, then one fade step.
    const TrailParticle& puff = spray.trail[0];
    EXPECT_NEAR(puff.intensity, 0.5f - 1.5f / 21.0f, 1e-5f);
    EXPECT_EQ(puff.texture, 4);
    EXPECT_FLOAT_EQ(puff.size, 2.5f - 1.0f / 21.0f);
    spray.drawReflection(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty());

    Probe<SprayStar> palette(0);
    ASSERT_EQ(palette.create(2, false), S_OK);
    palette.startAt({0, 0, 0}, 41, 1.0f, HIGH, 0, RED);
    EXPECT_TRUE(sameColour(palette.getHead().colour, {170, 170, 200, 255}));
}

// The palette colour holds while more than 80 of the 100 frames remain. After that, green falls by
// a factor of 0.9 each frame towards red's zero.
TEST_F(SpecialStarTest, ShiftSprayStarEasesFromThePaletteToTheShellColour) {
    Probe<ShiftSprayStar> star(0);
    ASSERT_EQ(star.create(2, false), S_OK);
    star.startAt({0, 0, 0}, 100, 1.0f, HIGH, 0, RED);
    star.run(19);  // lifeLeft 81: more than 80 percent left
    EXPECT_TRUE(sameColour(star.getHead().colour, {170, 170, 200, 255}, 0.01f));
    star.run(22);  // 22 frames of easing towards red
    EXPECT_NEAR(star.getHead().colour.green, 170.0f * std::pow(0.9f, 22.0f), 1.0f);
}

// Life 50 lays a wake of 151 embers (3 × 50 + 1). The head keeps its intensity until fewer than 50
// embers remain to drop. Once the wake is laid, the head rests on the last ember and glows as the
// fraction of embers still alive. It finishes before all embers die, and within 1000 frames.
TEST_F(SpecialStarTest, GlitterStarWakeOutlivesTheHead) {
    Probe<GlitterStar> glitter(1);
    ASSERT_EQ(glitter.create(0, false), S_OK);
    glitter.startAt({0, 0, 0}, 50, 1.0f, {0, 5000, 0}, 0);
    EXPECT_EQ(glitter.trailLength, 151);
    EXPECT_TRUE(sameColour(glitter.getHead().colour, {200, 170, 120, 255}));

    float headBefore = glitter.getHead().intensity;
    while (glitter.trailNext < 102) {
        glitter.run(1);
        ASSERT_EQ(glitter.getHead().intensity, headBefore) << glitter.trailNext;
    }
    glitter.run(1);
    EXPECT_LT(glitter.getHead().intensity, headBefore) << "dims with fewer than 50 to drop";

    // An ember stays where it fell and sinks.
    const float emberY = glitter.trail[50].position.y;
    glitter.run(1);
    EXPECT_FLOAT_EQ(glitter.trail[50].position.y, emberY - 0.32373f);

    while (glitter.trailNext < glitter.trailLength) {
        glitter.run(1);
    }
    glitter.run(1);
    EXPECT_EQ(glitter.getHead().position, glitter.trail[150].position);
    int glowing = 0;
    for (int i = 0; i < 151; ++i) {
        glowing += glitter.trail[i].isDead() ? 0 : 1;
    }
    EXPECT_FLOAT_EQ(glitter.getHead().intensity, static_cast<float>(glowing) / 151.0f);

    int frames = 0;
    while (!glitter.isFinished() && frames < 1000) {
        ASSERT_FALSE(std::all_of(glitter.trail, glitter.trail + 151,
                                 [](const TrailParticle& e) { return e.isDead(); }));
        glitter.run(1);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
}

// Life 60 gives a delay of 10, and the damping exponent is half the willow's. In a trail of 10,
// slot (trailNext + 9) % 10 holds the newest particle. Only drawRibbon emits geometry, as two
// DrawPrimitiveUP calls; draw and drawTrail add no sprites.
TEST_F(SpecialStarTest, RibbonSparkFallsFastAndLaysDoublyBrightParticles) {
    Probe<RibbonSpark> spark;
    ASSERT_EQ(spark.create(10, false), S_OK);
    spark.startAt({0, 0, 0}, 60, 1.0f, HIGH, 0);
    EXPECT_EQ(spark.delay, 10);
    spark.run(1);
    EXPECT_FLOAT_EQ(spark.getHead().intensity, 59.0f / 60.0f);
    EXPECT_FLOAT_EQ(spark.velocity.y, -1.61865f * std::exp(-0.0165f));
    // Laid at 2 x (59/60) x 20/30, which lies above the head: the cap holds it there.
    EXPECT_FLOAT_EQ(spark.trail[1].intensity, 59.0f / 60.0f);

    spark.run(29);  // lifeLeft 30
    const float step = spark.trailSizeStep;
    EXPECT_FLOAT_EQ(spark.trail[(spark.trailNext + 9) % 10].size, 0.5f - step);

    spark.draw(&device, &painter);
    spark.drawTrail(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty());
    spark.drawRibbon(&device, &painter);
    EXPECT_EQ(device.countCalls("DrawPrimitiveUP"), 2);
}

}  // namespace
}  // namespace kestravo
