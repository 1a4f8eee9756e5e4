/*
 * Tests the star sky: how star counts scale with the show level, how many rand() numbers layout
 * and drawing consume, and where stars lie and how they look. A painter that stores each sprite
 * request captures position, size, brightness exponent, texture and colour without a device.
 * Replaying the seeded rand() sequence pins the exact number of draws, which random effects later
 * in the same sequence depend on.
 */
#include "scene/star_sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/system/rand.h"

namespace kestravo {
namespace {

// Keeps every sprite it is asked to draw.
class CollectingPainter : public BurstelPainter {
  public:
    // Returns S_OK for every sprite, so drawing never stops early.
    HRESULT drawSprite(const SpriteDraw& sprite) override {
        sprites.push_back(sprite);
        return S_OK;
    }
    std::vector<SpriteDraw> sprites;
};

// The value of the (skip + 1)-th rand() after seeding.
int randAfter(unsigned seed, int skip) {
    srand(seed);
    for (int i = 0; i < skip; ++i) {
        rand();
    }
    return rand();
}

struct SkyCase {
    int showLevel;
    int count;
    int coloured;
};

// Level 4 gives 700 stars with 70 coloured, level 12 gives 1100 with 110 and level 2 gives 600
// with 60: a tenth are coloured in each case.
const SkyCase SKIES[] = {{4, 700, 70}, {12, 1100, 110}, {2, 600, 60}};

TEST(StarSky, CountsFollowTheShowLevel) {
    for (SkyCase c : SKIES) {
        EXPECT_EQ(starCount(c.showLevel), c.count);
        EXPECT_EQ(colouredStarCount(c.showLevel), c.coloured);
    }
}

TEST(StarSky, LayoutDrawsFourNumbersPerColouredStarAndThreePerWhite) {
    for (SkyCase c : SKIES) {
        SCOPED_TRACE(c.showLevel);
        std::vector<Particle> stars(c.count);
        // For level 4 the layout uses 3 * 700 + 70 = 2170 numbers, three per star and one more per
        // coloured star, so the next rand() is number 2171.
        int next = randAfter(99, 3 * c.count + c.coloured);
        srand(99);
        layoutStarSky(stars.data(), c.count, c.showLevel);
        EXPECT_EQ(rand(), next);
    }
}

TEST(StarSky, StarsLieOnTheUpperDomeWithTheirSizeBrightnessAndColour) {
    const int count = starCount(4);
    std::vector<Particle> stars(count);
    srand(2024);
    layoutStarSky(stars.data(), count, 4);

    CollectingPainter painter;
    for (Particle& star : stars) {
        star.draw(nullptr, &painter);
    }
    ASSERT_EQ(painter.sprites.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const SpriteDraw& s = painter.sprites[i];
        D3DXVECTOR3 p = s.position;
        // Every star lies within half a unit of a sphere of radius 4000, on or above y = 0.
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 4000.0f, 0.5f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LT(p.y, 4000.0f);
        float h = p.y / 4000.0f;
        // The exponent grows with the square of the height fraction: a star at y = 2000 gets 2 *
        // 0.5 * 0.5 = 0.5.
        EXPECT_NEAR(s.coronaExp, 2.0f * h * h, 1e-5f);
        // The size must be a whole number from 20 to 59.
        float size = s.world.m[0][0];  // scale of an unrotated billboard
        EXPECT_EQ(size, std::floor(size));
        EXPECT_GE(size, 20.0f);
        EXPECT_LE(size, 59.0f);
        EXPECT_EQ(s.textureIndex, 2);
        EXPECT_EQ(s.colour.alpha, 255.0f);
        // For level 4, stars from index 70 on come after the coloured ones and stay pure white.
        if (i >= 70) {
            EXPECT_EQ(s.colour.red, 255.0f);
            EXPECT_EQ(s.colour.green, 255.0f);
            EXPECT_EQ(s.colour.blue, 255.0f);
        }
    }
}

TEST(StarSky, FirstTenthAndOneMoreTwinkle) {
    for (SkyCase c : SKIES) {
        SCOPED_TRACE(c.showLevel);
        std::vector<Particle> stars(c.count);
        srand(5);
        layoutStarSky(stars.data(), c.count, c.showLevel);

        // Replay the twinkle draws: star i < tenth + 1 is missing when its number is 0..7.
        const int twinkling = c.coloured + 1;
        const unsigned seed = 31337;
        srand(seed);
        std::vector<bool> shown(c.count, true);
        int missing = 0;
        for (int frame = 0; frame < 20; ++frame) {
            for (int i = 0; i < twinkling; ++i) {
                missing += rand() % 1000 > 7 ? 0 : 1;
            }
        }
        int next = rand();
        ASSERT_GT(missing, 0);  // the seed shows a few drop-outs

        srand(seed);
        CollectingPainter painter;
        for (int frame = 0; frame < 20; ++frame) {
            drawStarSky(stars.data(), c.count, nullptr, &painter);
        }
        EXPECT_EQ(rand(), next);  // exactly one number per twinkling star and frame
        // Each missing draw removes exactly one sprite from the 20 * count that 20 frames would
        // otherwise give.
        EXPECT_EQ(painter.sprites.size(), std::size_t(20 * c.count - missing));
    }
}

}  // namespace
}  // namespace kestravo
