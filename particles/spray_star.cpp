/*
 * Spray star behaviour: create scales the trail density, and start gives the star a fresh puff
 * ring and its mode colour. Update replaces the emitter step with its own: move, transforms, one
 * grainy puff per frame once the delay is at most 60, then fading of the head and of every ring
 * element.
 */
#include "particles/spray_star.h"

#include <cmath>

#include "particles/frame_step.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {
constexpr int SPRAY_FADE_FRAMES = 60;
constexpr int SPRAY_TEXTURE = 4;
}  // namespace

SprayStar::SprayStar(int mode) : colourMode(mode), startIntensity(0.0f) {}

HRESULT SprayStar::create(int trailClass, bool blink) {
    blinkEnabled = blink;
    // The factor is (trailClass + 3) / 15, so trailClass 2 gives a third of the density.
    trailDensity = trailDensity * static_cast<float>(trailClass + 3) * 0.06666667f;
    return S_OK;
}

Colour SprayStar::modeColour(const Colour& given) const {
    if (colourMode == 0) {
        return PickColour(1);
    }
    if (colourMode == 1) {
        return PickColour(0);
    }
    return given;
}

void SprayStar::start(float vx, float vy, float vz, int life, float size, float intensity, float,
                      float aux, float px, float py, float pz, float red, float green, float blue,
                      float alpha, int texture, int newDelay) {
    // The ring holds about half the life in puffs; a star started again gets a new one.
    const int n = life / 2 + 1;
    // Life 100 gives a ring of 51 puffs.
    TrailParticle* ring = allocateRing<TrailParticle>(n);
    // When allocation fails, installRing is skipped.
    if (ring != nullptr) {
        installRing(ring, n);
    }
    const Colour c = modeColour({red, green, blue, alpha});
    Star::start(vx, vy, vz, life, size, intensity, static_cast<float>(texture), aux, px, py, pz,
                c.red, c.green, c.blue, c.alpha, texture, newDelay);
    // Runs after Star::start, so it scales the fade step that start has just set: the wake fades
    // 1.5 times faster.
    trailFadeStep *= 1.5f;
    startIntensity = intensity;
    if (colourMode == 0 || colourMode == 1) {
        particle.colour = c;
    }
}

void SprayStar::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    if (delay <= SPRAY_FADE_FRAMES) {
        float e = particle.intensity;
        // The spray ramps in over the last 60 frames of delay: at delay 45, e is 15 / 60 = 0.25 of
        // the intensity, and the puff gets sqrt(0.25) = 0.5.
        if (delay > 0) {
            e = static_cast<float>(SPRAY_FADE_FRAMES - delay) * particle.intensity * 0.016666668f;
        }
        // A burnt-out head lays dead puffs rather than puffs of undefined brightness.
        const float puffIntensity = e > 0.0f ? std::sqrt(e) : 0.0f;
        // A random whole degree from 0 to 359, turned into radians.
        const float puffAngle = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
        if (trail != nullptr && trailLength > 0) {
            trail[trailNext].init(particle.active, particle.size * 2.5f, puffIntensity, puffAngle,
                                  particle.aux, particle.position.x, particle.position.y,
                                  particle.position.z, particle.colour.red, particle.colour.green,
                                  particle.colour.blue, particle.colour.alpha, SPRAY_TEXTURE);
            advanceTrailNext();
        }
    }
    // The fade comes after the puff is laid, so the puff takes this frame's unfaded intensity.
    particle.intensity -= fadeStep;
    lifeLeft -= 1;
    if (trail != nullptr) {
        for (int i = 0; i < trailLength; ++i) {
            // Every ring slot fades each frame, whether or not it has been laid yet.
            trail[i].fade(trailSizeStep, trailFadeStep, particle.intensity);
        }
    }
    // The delay counts down to 0 and stays there.
    if (delay > 0) {
        delay -= 1;
    }
    updateBlink();
}

void SprayStar::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    // Only the trail is drawn; the head has no sprite of its own.
    Star::drawTrail(device, painter);
}

void SprayStar::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    // Unlike Star::drawReflection, no flash is drawn; only beforeReflection runs.
    beforeReflection(device, painter);
}

}  // namespace kestravo
