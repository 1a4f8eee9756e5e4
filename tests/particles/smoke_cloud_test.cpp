/*
 * Tests for SmokePuff and SmokeCloud, driven by update(nullptr) steps. Single puffs are built with
 * fixed values and checked for growth, height, intensity and death. A cloud fed from one source
 * particle under a fixed seed is checked for puff life, removal order and the alternating halves
 * it draws through a recording painter and device.
 */
#include "particles/smoke_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"
#include "recording_painter.h"

namespace kestravo {
namespace {

// Holds every init argument except place, size and life fixed, so each test varies only what it
// checks.
SmokePuff puffAt(D3DXVECTOR3 at, float size, int life) {
    SmokePuff puff;
    puff.init(true, size, 1.0f, 0.0f, 0.0f, at.x, at.y, at.z, 255, 255, 255, 255, 5);
    puff.setLife(life);
    return puff;
}

// One step grows the size from 100 to 100.08, and y is expected to match that size rather than
// stay near 60. A puff started too low is lifted to sit its size above zero.
TEST(SmokePuff, NeverReachesIntoTheWater) {
    SmokePuff puff = puffAt({0, 60, 0}, 100.0f, 100);
    puff.update(nullptr);
    EXPECT_FLOAT_EQ(puff.size, 100.08f);
    EXPECT_FLOAT_EQ(puff.position.y, 100.08f);
    EXPECT_FALSE(puff.isDead());
}

// Life 100 gives intensity 0.5 after 25 steps and 1.0 after 50. After 90 steps it is 0.2, which is
// 10 of the last 50 frames left. Intensity climbs linearly to its mid-life peak, then falls
// linearly.
TEST(SmokePuff, BrightensToMidLifeThenFades) {
    SmokePuff puff = puffAt({0, 500, 0}, 1.0f, 100);
    for (int i = 0; i < 25; ++i) {
        puff.update(nullptr);
    }
    EXPECT_FLOAT_EQ(puff.intensity, 0.5f);
    for (int i = 0; i < 25; ++i) {
        puff.update(nullptr);
    }
    EXPECT_FLOAT_EQ(puff.intensity, 1.0f);
    for (int i = 0; i < 40; ++i) {
        puff.update(nullptr);
    }
    EXPECT_FLOAT_EQ(puff.intensity, 0.2f);
}

// Each place lies just past a bound: beyond 1000 in x or z, above 1000 in y, or barely above zero
// in y. A life of 3000 keeps age out of it, so only the place can end these puffs.
TEST(SmokePuff, LeavingTheWorldEndsItsLife) {
    const D3DXVECTOR3 outside[] = {
        {1000.5f, 500, 0}, {0, 1000.05f, 0}, {0, 500, -1000.5f}, {0, 0.02f, 0}};
    for (const D3DXVECTOR3& at : outside) {
        SmokePuff puff = puffAt(at, 0.01f, 3000);
        puff.update(nullptr);
        EXPECT_TRUE(puff.isDead()) << at.x << " " << at.y << " " << at.z;
    }
    SmokePuff inside = puffAt({999, 999, -999}, 0.01f, 3000);
    inside.update(nullptr);
    EXPECT_FALSE(inside.isDead());
}

// srand(3) makes the random lives and offsets repeat from run to run, and the source sits at
// height 500.
class SmokeCloudTest : public ::testing::Test {
  protected:
    void SetUp() override {
        srand(3);
        cloud.setLifeBase(3600);
        source.init(true, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 500.0f, 0.0f, 255, 255, 255, 255, 0);
    }
    SmokeCloud cloud;
    Particle source;
    RecordingPainter painter;
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
};

// With a life base of 3600, divisor d gives 3600 / d, so 24 gives 150. Divisor 0 draws a random
// life, and 200 draws all fall within 360 to 3596.
TEST_F(SmokeCloudTest, PuffLifeFollowsTheDivisor) {
    const struct {
        int divisor;
        int life;
    } cases[] = {{1, 3600}, {2, 1800}, {3, 1200}, {24, 150}};
    for (const auto& c : cases) {
        cloud.addPuff(source, c.divisor);
        EXPECT_EQ(cloud.getPuffs().back()->getLifeTotal(), c.life);
    }
    for (int i = 0; i < 200; ++i) {
        cloud.addPuff(source, 0);
        const int life = cloud.getPuffs().back()->getLifeTotal();
        EXPECT_GE(life, 360);
        EXPECT_LE(life, 3596);
    }
    const SmokePuff& puff = *cloud.getPuffs().front();
    EXPECT_EQ(puff.size, 25.0f);
    EXPECT_EQ(puff.texture, 5);
    EXPECT_NEAR(puff.position.y, 500.0f, 100.0f);
}

// The lives are 3600, 150 and 1800. The 150th update removes only the middle puff, and the two
// survivors keep their order.
TEST_F(SmokeCloudTest, DeadPuffsLeaveAndTheRestKeepTheirOrder) {
    cloud.addPuff(source, 1);
    cloud.addPuff(source, 24);
    cloud.addPuff(source, 2);
    for (int i = 0; i < 149; ++i) {
        cloud.update(nullptr);
    }
    EXPECT_EQ(cloud.getPuffs().size(), 3u);
    cloud.update(nullptr);
    ASSERT_EQ(cloud.getPuffs().size(), 2u);
    EXPECT_EQ(cloud.getPuffs()[0]->getLifeTotal(), 3600);
    EXPECT_EQ(cloud.getPuffs()[1]->getLifeTotal(), 1800);
}

// Draw calls are expected to cover only the puffs whose phase is set, while every puff sets its
// blend op. Coronas take intensity divided by the draw argument. A second call draws the rest, and
// drawing never changes a phase.
TEST_F(SmokeCloudTest, EachFrameDrawsHalfTheCloudWithItsOwnBlend) {
    for (int i = 0; i < 40; ++i) {
        cloud.addPuff(source, 1);
    }
    cloud.update(nullptr);
    std::vector<bool> phases;
    for (const SmokePuff* puff : cloud.getPuffs()) {
        phases.push_back(puff->getDrawPhase());
    }
    const auto before = static_cast<std::size_t>(std::count(phases.begin(), phases.end(), true));
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, 40u);

    cloud.draw(&device, &painter, 2.5f);
    EXPECT_EQ(painter.sprites.size(), before);
    std::vector<DWORD> blendOps;
    for (const RecordedCall* call : device.callsNamed("SetRenderState")) {
        // The recording device stores arguments as doubles, so the render-state enum is compared
        // as one.
        if (call->args[0] == static_cast<double>(D3DRS_BLENDOP)) {
            blendOps.push_back(static_cast<DWORD>(call->args[1]));
        }
    }
    ASSERT_EQ(blendOps.size(), 40u) << "every puff sets its blend, drawn or not";
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(blendOps[i],
                  cloud.getPuffs()[i]->isAdditive() ? D3DBLENDOP_ADD : D3DBLENDOP_REVSUBTRACT);
    }
    EXPECT_FLOAT_EQ(painter.sprites[0].coronaExp, cloud.getPuffs()[0]->intensity / 2.5f);

    cloud.draw(&device, &painter, 2.5f);
    EXPECT_EQ(painter.sprites.size(), 40u) << "the second call draws the other half";
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(cloud.getPuffs()[i]->getDrawPhase(), phases[i]);
    }
}

}  // namespace
}  // namespace kestravo
