/*
 * Simulates a spark under heavy gravity that is seen through its trail ribbon and lights. start
 * forces a fade-in delay and stores the start intensity in fadeStep. Each update moves the spark,
 * counts its life down, dims it in proportion, lays a trail particle sized by its remaining life,
 * then fades the trail, capped at the spark's own intensity.
 */
#include "particles/ribbon_spark.h"

#include <cmath>

#include "particles/frame_step.h"

namespace kestravo {

namespace {
constexpr int SPARK_FADE_IN = 10;
}  // namespace

RibbonSpark::RibbonSpark() {
    particle.drag = 0.5f;
    trailDensity = 0.0f;
}

void RibbonSpark::start(float vx, float vy, float vz, int life, float size, float intensity,
                        float angle, float aux, float px, float py, float pz, float red,
                        float green, float blue, float alpha, int texture, int newDelay) {
    Emitter::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, red, green, blue,
                   alpha, texture, newDelay == 0 ? SPARK_FADE_IN : newDelay);
    // fadeStep holds the start intensity rather than a per-frame step; update scales it by the
    // remaining life.
    fadeStep = intensity;
}

void RibbonSpark::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    lifeLeft -= 1;
    // For example, a start of 1 and a life of 60 give 0.75 after 15 updates.
    particle.intensity = static_cast<float>(lifeLeft) * fadeStep / static_cast<float>(lifeTotal);
    // Tested before the delay counts down, so with the default delay of 10 trail particles are
    // laid from the first update.
    if (delay <= 30) {
        const float size =
            static_cast<float>(lifeLeft) * particle.size / static_cast<float>(lifeTotal);
        emitTrailParticle(size, 2.0f * visibleIntensity(), particle.position, particle.texture);
    }
    if (delay > 0) {
        delay -= 1;
    }
    if (trail != nullptr) {
        for (int i = 0; i < trailLength; ++i) {
            // The spark's current intensity is the fade cap.
            trail[i].fade(trailSizeStep, trailFadeStep, particle.intensity);
        }
    }
    updateBlink();
}

void RibbonSpark::move(const Wind* wind) {
    velocity += windVector(wind) * FRAME_SECONDS;
    // Gravity is added before the drag, so the drag also damps this frame's gravity step.
    velocity.y -= 1.61865f;  // five times the gravity step
    velocity *= std::exp(-particle.drag * FRAME_SECONDS);
    particle.position += velocity * FRAME_SECONDS;
}

void RibbonSpark::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawTrail(device, painter);
}

// Seen only as its ribbon.
void RibbonSpark::drawTrail(IDirect3DDevice9*, BurstelPainter*) {}

}  // namespace kestravo
