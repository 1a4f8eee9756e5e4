/*
 * Runs a willow star. start makes a ring sized from the given life and launches a gold Star that
 * is faster and longer-lived than asked. update lays one trail sprite a frame once the delay is
 * low enough and fades the whole ring. draw shows only the resampled trail.
 */
#include "particles/willow_star.h"

namespace kestravo {

namespace {
// The fade-in that start uses when it is given a delay of 0.
constexpr int WILLOW_FADE_IN = 20;
// The willow fades in over up to this many frames, twice the usual.
constexpr int WILLOW_FADE_FRAMES = 60;
}  // namespace

WillowStar::WillowStar() {
    trailDensity = 0.75f;
    spacing = 3.0f;
}

HRESULT WillowStar::create(int trailClass, bool blink) {
    blinkEnabled = blink;
    // Scales the density set by the constructor: trail class 3 gives (6 / 30 + 0.5) * 0.75 =
    // 0.525.
    trailDensity =
        static_cast<float>((static_cast<double>(trailClass + 3) / 30.0 + 0.5) * trailDensity);
    return S_OK;
}

void WillowStar::start(float vx, float vy, float vz, int life, float size, float intensity, float,
                       float aux, float px, float py, float pz, float, float, float, float,
                       int texture, int newDelay) {
    // The ring holds about two thirds of the given life; a star started again gets a new one.
    const int n = static_cast<int>(static_cast<float>(life) * 0.6666667f + 1.0f);
    TrailParticle* ring = allocateRing<TrailParticle>(n);
    if (ring != nullptr) {
        installRing(ring, n);
    }
    const Colour gold = PickColour(0);
    const int fadeIn = newDelay == 0 ? WILLOW_FADE_IN : newDelay;
    // The given angle and colour are dropped, so the head always starts at angle 0 and in gold.
    Star::start(1.1f * vx, 1.1f * vy, 1.1f * vz, static_cast<int>(1.5f * static_cast<float>(life)),
                size, intensity, 0.0f, aux, px, py, pz, gold.red, gold.green, gold.blue, gold.alpha,
                texture, fadeIn);
    // Trail particles grow as they age.
    trailSizeStep = -trailSizeStep;
    particle.colour = gold;
}

void WillowStar::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    if (delay > 0) {
        delay -= 1;
    }
    move(wind);
    updateTransforms(wind, camera);
    particle.intensity -= fadeStep;
    lifeLeft -= 1;
    // Sprites are laid only once the delay is down to 60 frames or fewer.
    if (delay <= WILLOW_FADE_FRAMES) {
        float intensity = particle.intensity;
        if (delay > 0) {
            // The ramp over the last 60 frames of delay: with a delay of 30, (60 - 30) / 60 gives
            // half the head's intensity.
            intensity =
                static_cast<float>(WILLOW_FADE_FRAMES - delay) * particle.intensity * 0.016666668f;
        }
        // Later trail particles are laid smaller as the life runs out.
        const float size =
            static_cast<float>(lifeLeft) * particle.size / static_cast<float>(lifeTotal);
        emitTrailParticle(size, intensity, particle.position, 0);
    }
    if (trail != nullptr) {
        for (int i = 0; i < trailLength; ++i) {
            // The cap is the head's current intensity, so no ring sprite stays brighter than the
            // head.
            trail[i].fade(trailSizeStep, trailFadeStep, particle.intensity);
        }
    }
}

void WillowStar::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawTrail(device, painter);
}

void WillowStar::drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawResampledTrail(device, painter, false, spacing, true);
}

void WillowStar::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    beforeReflection(device, painter);
}

void WillowStar::updateTransforms(const Wind*, const Camera*) {
    rebuildTransforms(1.0f, 80.0f);
}

}  // namespace kestravo
