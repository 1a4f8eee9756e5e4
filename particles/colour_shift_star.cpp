/*
 * Starts a star at a fixed warm colour and eases it through its own colour with channels rotated,
 * then to its own colour. Each update first runs the full emitter step, then picks the target from
 * the lifeLeft that step just counted down.
 */
#include "particles/colour_shift_star.h"

#include "particles/colour_ease.h"

namespace kestravo {

void ColourShiftStar::start(float vx, float vy, float vz, int life, float size, float intensity,
                            float angle, float aux, float px, float py, float pz, float red,
                            float green, float blue, float alpha, int texture, int newDelay) {
    Star::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, red, green, blue, alpha,
                texture, newDelay);
    firstColour = {255.0f, 200.0f, 150.0f, 255.0f};
    middleColour = {blue, red, green, alpha};
    finalColour = {red, green, blue, alpha};
    shownColour = firstColour;
    particle.colour = firstColour;
}

void ColourShiftStar::update(const Wind* wind, const Camera* camera) {
    // The qualified call runs Emitter's update, not any update Star defines.
    Emitter::update(wind, camera);
    const float q = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    // With life 100: lifeLeft 81 and up aims at the warm colour, 66 to 80 at the rotated one, and
    // 65 and below at the given one.
    const Colour& target = q > 0.8f ? firstColour : (q > 0.65f ? middleColour : finalColour);
    shownColour = easeColour(shownColour, target);
    particle.colour = shownColour;
}

}  // namespace kestravo
