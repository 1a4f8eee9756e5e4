/*
 * Star behaviour: start gives every star a fade-in delay, trails are drawn resampled, and the
 * reflection is a doubled head sprite.
 */
#include "particles/star.h"

namespace kestravo {

namespace {
constexpr int STAR_FADE_IN = 25;
constexpr int FLASH_TEXTURE = 6;
}  // namespace

void Star::start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
                 float aux, float px, float py, float pz, float red, float green, float blue,
                 float alpha, int texture, int newDelay) {
    // A delay of 40 stays 40; only 0 becomes 25.
    Emitter::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, red, green, blue,
                   alpha, texture, newDelay == 0 ? STAR_FADE_IN : newDelay);
}

void Star::drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawResampledTrail(device, painter, false, 2.5f, false);
}

void Star::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    // A star fading in from 25 shows in the water at once, since 25 is not above 30; a delay of 40
    // waits 10 frames.
    if (delay > 30 || lifeLeft <= 0 || !particle.active) {
        return;
    }
    // Twice the visible intensity, with flash texture 6.
    drawHeadSprite(device, painter, 2.0f * visibleIntensity(), FLASH_TEXTURE, particle.transform,
                   false);
}

}  // namespace kestravo
