/*
 * Runs a spark with no trail. start sets its motion and a fade that is even over its life. update
 * moves and dims it each frame and redraws a random blink. The draw calls skip any frame that the
 * blink hides.
 */
#include "particles/twinkle_spark.h"

#include "painter/burstel_painter.h"
#include "platform/system/rand.h"

namespace kestravo {

HRESULT TwinkleSpark::create(int, bool blink) {
    // An empty ring, so the spark draws only its head.
    TrailParticle* ring = allocateRing<TrailParticle>(0);
    if (ring == nullptr) {
        return E_FAIL;
    }
    installRing(ring, 0);
    blinkEnabled = blink;
    return S_OK;
}

void TwinkleSpark::start(float vx, float vy, float vz, int life, float size, float intensity,
                         float angle, float aux, float px, float py, float pz, float red,
                         float green, float blue, float alpha, int texture, int) {
    burntOut = false;
    velocity = {vx, vy, vz};
    lifeLeft = life;
    lifeTotal = life;
    // The intensity falls by the same step each frame and reaches zero as the life does: intensity
    // 1.0 over 50 frames drops by 0.02 a frame.
    fadeStep = intensity / static_cast<float>(life);
    particle.init(true, size, intensity, angle, aux, px, py, pz, red, green, blue, alpha, texture);
}

void TwinkleSpark::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    particle.intensity -= fadeStep;
    lifeLeft -= 1;
    if (delay > 0) {
        delay -= 1;
    }
    // Twinkles from the moment a tenth of the life has passed.
    if (delay <= 0 && blinkEnabled &&
        static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal) <= 0.9f) {
        // A shown spark hides with a chance of 50 in 100, and a hidden one stays hidden with 25 in
        // 100, so hidden runs stay short.
        blinkOn = blinkOn ? (rand() % 100 < 25) : (rand() % 100 < 50);
    }
}

void TwinkleSpark::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (delay > 30 || !particle.active) {
        return;
    }
    // Once the life has run out, the blink no longer hides the head.
    if (blinkOn && lifeLeft >= 1) {
        return;
    }
    drawHeadSprite(device, painter, 3.0f * visibleIntensity(), particle.texture, particle.transform,
                   false);
}

void TwinkleSpark::drawRibbon(IDirect3DDevice9*, BurstelPainter*) {}

void TwinkleSpark::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (delay > 30 || lifeLeft <= 0 || !particle.active || blinkOn) {
        return;
    }
    D3DXMATRIX doubled = particle.transform;
    for (auto& row : doubled.m) {
        for (float& entry : row) {
            entry *= 2.0f;
        }
    }
    drawHeadSprite(device, painter, 2.0f * visibleIntensity(), particle.texture, doubled, false);
}

bool TwinkleSpark::isFinished() {
    return particle.isDead();
}

}  // namespace kestravo
