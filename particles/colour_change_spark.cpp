/*
 * Starts a twinkle spark with its colour's channels rotated (the given blue in red, red in green,
 * green in blue) and eases it toward the given colour. Once the life fraction left falls to 0.7
 * the target switches. update moves, fades and counts down the spark itself and recolours it, but
 * writes and fades no trail ring.
 */
#include "particles/colour_change_spark.h"

#include "particles/colour_ease.h"

namespace kestravo {

void ColourChangeSpark::start(float vx, float vy, float vz, int life, float size, float intensity,
                              float angle, float aux, float px, float py, float pz, float red,
                              float green, float blue, float alpha, int texture, int newDelay) {
    TwinkleSpark::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, red, green, blue,
                        alpha, texture, newDelay);
    firstColour = {blue, red, green, alpha};
    finalColour = {red, green, blue, alpha};
    shownColour = firstColour;
    // Set on the particle too, so a draw before the first update already shows the rotated colour.
    particle.colour = firstColour;
}

void ColourChangeSpark::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    particle.intensity -= fadeStep;
    lifeLeft -= 1;
    const float q = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    // With life 100 the target stays first while lifeLeft is 71 or more, and is final from 70 on.
    // Each frame closes a tenth of the gap, so about 35 percent of it is left after ten frames.
    shownColour = easeColour(shownColour, q > 0.7f ? firstColour : finalColour);
    particle.colour = shownColour;
    if (delay > 0) {
        delay -= 1;
    }
    // The last-tenth blink of every emitter, not the twinkle of its parent.
    updateBlink();
}

}  // namespace kestravo
