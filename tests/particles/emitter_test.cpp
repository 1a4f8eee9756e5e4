#include "particles/emitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3d9/recording_device.h"
#include "platform/system/rand.h"
#include "probe.h"
#include "recording_painter.h"

namespace kestravo {
namespace {

constexpr int LONG_LIFE = 1000000;

// Also keeps where each ribbon draw's vertices were, to see that one strip serves every draw
// of a frame.
class RibbonSourceDevice : public RecordingDevice {
  public:
    RibbonSourceDevice() : RecordingDevice(D3DPRESENT_PARAMETERS{}) {}
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override {
        sources.push_back(vertexData);
        return RecordingDevice::DrawPrimitiveUP(type, primitiveCount, vertexData, stride);
    }
    std::vector<const void*> sources;
};

class EmitterTest : public ::testing::Test {
  protected:
    // An emitter with a ring of n elements, started at rest high above the water.
    void startEmitter(int n, int startDelay, int life = LONG_LIFE, bool blink = false) {
        ASSERT_EQ(emitter.create(n, blink), S_OK);
        emitter.startAt({0, 0, 0}, life, 1.0f, {0, 500, 0}, startDelay);
    }

    // Lays the ring by hand: element i (oldest first) at position i, all active.
    void layRing(const std::vector<D3DXVECTOR3>& positions, float intensity = 1.0f) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            TrailParticle& e = emitter.trail[i];
            e.init(true, 1.0f, intensity, 0.0f, 0.0f, positions[i].x, positions[i].y,
                   positions[i].z, 10.0f, 20.0f, 30.0f, 255.0f, static_cast<int>(i % 3));
        }
        emitter.trailNext = 0;
    }

    Probe<Emitter> emitter;
    RecordingPainter painter;
    RibbonSourceDevice device;
};

TEST_F(EmitterTest, CreateMakesAtLeastOneElement) {
    ASSERT_EQ(emitter.create(0, false), S_OK);
    EXPECT_EQ(emitter.trailLength, 1);
    EXPECT_FALSE(emitter.trail[0].isActive());
}

TEST_F(EmitterTest, TrailDimsLinearlyTowardsItsTail) {
    startEmitter(10, 0);
    emitter.run(10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(emitter.fromOldest(i).intensity, 0.1f * static_cast<float>(i), 1e-4f) << i;
    }
}

TEST_F(EmitterTest, FirstTrailParticleKeepsTheHeadTextureLaterOnesUseZero) {
    startEmitter(10, 0);
    EXPECT_EQ(emitter.trailNext, 1);
    EXPECT_EQ(emitter.trail[0].texture, 1);
    emitter.run(1);
    EXPECT_EQ(emitter.trail[1].texture, 0);
}

TEST_F(EmitterTest, DelayedEmitterStaysHiddenThenFadesIn) {
    startEmitter(10, 31);
    EXPECT_EQ(emitter.trailNext, 0);
    emitter.draw(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty());

    emitter.run(1);  // delay 30: still nothing laid
    EXPECT_EQ(emitter.delay, 30);
    EXPECT_FALSE(emitter.trail[0].isActive());
    emitter.draw(&device, &painter);
    ASSERT_EQ(painter.sprites.size(), 1u);
    EXPECT_EQ(painter.sprites[0].coronaExp, 0.0f);

    emitter.run(1);  // laid with the ramp of delay 30
    EXPECT_TRUE(emitter.trail[0].isActive());
    EXPECT_EQ(emitter.trail[0].intensity, 0.0f);

    emitter.run(14);  // delay 15: half brightness
    painter.forget();
    emitter.draw(&device, &painter);
    ASSERT_FALSE(painter.sprites.empty());
    EXPECT_NEAR(painter.sprites.back().coronaExp, 0.5f, 1e-4f);
    // While fading in, the whole ring carries the ramped brightness of the frame.
    // (the ramp of the frame's delay before its countdown).
    EXPECT_NEAR(emitter.trail[emitter.trailNext - 1].intensity, 14.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(emitter.trail[0].intensity, 14.0f / 30.0f, 1e-4f);
}

TEST_F(EmitterTest, BlinksOnlyInTheLastTenthOfItsLife) {
    startEmitter(10, 0, 45, true);
    srand(7);
    emitter.run(40);  // lifeLeft 5: no random draw yet
    const int next = rand();
    srand(7);
    EXPECT_EQ(next, rand());

    srand(9);
    const bool lit = rand() % 100 < 50;
    srand(9);
    emitter.run(1);  // lifeLeft 4 = (int)(45 * 0.1)
    EXPECT_EQ(emitter.blinkOn, lit);
}

TEST_F(EmitterTest, CannotFinishBeforeEveryRingSlotWasWritten) {
    startEmitter(10, 0, 4);
    emitter.run(4);
    EXPECT_TRUE(emitter.getHead().isDead());
    emitter.run(4);
    EXPECT_FALSE(emitter.isFinished()) << "slot 9 is still unwritten";
    emitter.run(1);
    EXPECT_TRUE(emitter.isFinished());
}

TEST_F(EmitterTest, TrailSpritesAreEvenlySpacedAcrossSegments) {
    startEmitter(4, 40);
    emitter.trailDensity = 1.0f;
    // Oldest first: slot 0 is never a segment end; segments run 3 -> 2 -> 1.
    layRing({{0, 50, 0}, {0, 50, 2.1f}, {0, 50, 1.0f}, {0, 50, 0}});
    emitter.trailNext = 0;
    emitter.drawTrail(&device, &painter);
    ASSERT_EQ(painter.sprites.size(), 6u);
    for (std::size_t i = 0; i < painter.sprites.size(); ++i) {
        EXPECT_NEAR(painter.sprites[i].position.z, 0.4f * static_cast<float>(i), 1e-5f) << i;
    }
    // The newest segment at full size and brightness, the next at three quarters.
    EXPECT_NEAR(painter.sprites[0].coronaExp, 1.0f, 1e-6f);
    EXPECT_NEAR(painter.sprites[0].world.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(painter.sprites[3].coronaExp, 0.75f, 1e-6f);
    EXPECT_NEAR(painter.sprites[3].world.m[0][0], 0.875f, 1e-6f);
}

TEST_F(EmitterTest, TrailParticlesAtOnePlaceAddNoSprite) {
    startEmitter(6, 40);
    emitter.trailDensity = 1.0f;
    layRing(std::vector<D3DXVECTOR3>(6, D3DXVECTOR3{3, 50, 3}));
    emitter.drawTrail(&device, &painter);
    EXPECT_TRUE(painter.sprites.empty());
}

TEST_F(EmitterTest, RibbonSkipsElementsUnderTheWaterAndClosesToAPoint) {
    startEmitter(6, 40);
    // Newest is slot 5; slot 4 lies under the water.
    layRing({{0, 10, 0}, {0, 10, 1}, {0, 10, 2}, {0, 10, 3}, {0, -5, 4}, {0, 10, 5}}, 1.8f);
    emitter.drawRibbon(&device, &painter);
    ASSERT_EQ(emitter.ribbonVertexCount, 8);
    const RibbonVertex* v = emitter.ribbonVertices;
    EXPECT_EQ(v[0].position.z, 5.0f);
    EXPECT_EQ(v[0].neighbour.z, 4.0f);
    EXPECT_EQ(v[2].position.z, 3.0f) << "the strip goes on above the water";
    EXPECT_EQ(v[4].position.z, 2.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].v, 0.5f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[0].halfWidth, 1.0f);
    EXPECT_EQ(v[1].halfWidth, -1.0f);
    // Half the intensity, but dimming along the strip by the vertices already laid.
    EXPECT_EQ(v[0].brightness, 0.9f);
    EXPECT_NEAR(v[2].brightness, 1.0f - 2.0f / 12.0f, 1e-6f);
    EXPECT_NEAR(v[4].brightness, 1.0f - 4.0f / 12.0f, 1e-6f);
    EXPECT_EQ(v[0].diffuse, D3DCOLOR_ARGB(255, 10, 20, 30));
    // The cap: beyond slot 1, from the last pair at slot 2.
    EXPECT_EQ(v[6].position.z, 0.0f);
    EXPECT_EQ(v[6].neighbour.z, -1.0f);
    EXPECT_EQ(v[6].halfWidth, 0.0f);
    EXPECT_EQ(v[7].brightness, 0.0f);
    EXPECT_EQ(emitter.ribbonTexture, 2) << "the last non-zero texture along the strip";
}

TEST_F(EmitterTest, RibbonIsBuiltOncePerFrameAndSubmittedTwicePerCall) {
    startEmitter(6, 40);
    layRing({{0, 10, 0}, {0, 10, 1}, {0, 10, 2}, {0, 10, 3}, {0, 10, 4}, {0, 10, 5}});
    emitter.drawRibbon(&device, &painter);
    emitter.trail[5].position.z = 50.0f;  // changes after the build are not seen this frame
    emitter.drawRibbon(&device, &painter);
    const std::vector<const RecordedCall*> draws = device.callsNamed("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 4u);
    ASSERT_EQ(device.sources.size(), 4u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i]->args[0], static_cast<double>(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(device.sources[i], device.sources[0]);
        EXPECT_EQ(draws[i]->args[1], 8.0);  // four pairs (never the oldest) and the cap
        EXPECT_EQ(draws[i]->stride, 44u);
    }
    EXPECT_EQ(draws[3]->vertex<RibbonVertex>(0).position.z, 5.0f);
    const std::vector<const RecordedCall*> formats = device.callsNamed("SetFVF");
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0]->args[0], D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2);

    emitter.run(1);
    EXPECT_EQ(emitter.ribbonVertices, nullptr) << "the next frame builds a fresh strip";
}

TEST_F(EmitterTest, LightsAndReflectionStopAtTheEndOfLife) {
    startEmitter(4, 0, 3);
    emitter.run(1);
    emitter.drawSmokeLight(&device, &painter, 6, 0.5f);
    emitter.drawSceneLight(&device, &painter, 3);
    emitter.drawReflection(&device, &painter);
    ASSERT_EQ(painter.smokeSprites.size(), 1u);
    ASSERT_EQ(painter.lights.size(), 1u);
    ASSERT_EQ(painter.sprites.size(), 1u);
    EXPECT_EQ(painter.smokeSprites[0].textureIndex, 6);
    EXPECT_NEAR(painter.smokeSprites[0].world.m[0][0], 70.0f, 1e-4f);
    EXPECT_EQ(painter.lights[0].textureIndex, 3);

    emitter.run(2);
    painter.forget();
    emitter.drawSmokeLight(&device, &painter, 6, 0.5f);
    emitter.drawSceneLight(&device, &painter, 3);
    emitter.drawReflection(&device, &painter);
    EXPECT_TRUE(painter.smokeSprites.empty());
    EXPECT_TRUE(painter.lights.empty());
    EXPECT_TRUE(painter.sprites.empty());
}

}  // namespace
}  // namespace kestravo
