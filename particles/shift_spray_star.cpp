/*
 * Shifts a spray star's head colour: start keeps the colour-mode colour as the first colour and
 * the given colour as the final one, and each update eases the shown colour toward one of them
 * after the spray step.
 */
#include "particles/shift_spray_star.h"

#include "particles/colour_ease.h"

namespace kestravo {

ShiftSprayStar::ShiftSprayStar(int mode) : SprayStar(0) {
    // Replaces the 0 given to SprayStar, so start picks its colour by this mode.
    colourMode = mode;
}

void ShiftSprayStar::start(float vx, float vy, float vz, int life, float size, float intensity,
                           float, float aux, float px, float py, float pz, float red, float green,
                           float blue, float alpha, int texture, int newDelay) {
    SprayStar::start(vx, vy, vz, life, size, intensity, static_cast<float>(texture), aux, px, py,
                     pz, red, green, blue, alpha, texture, newDelay);
    firstColour = particle.colour;
    finalColour = {red, green, blue, alpha};
    shownColour = particle.colour;
}

void ShiftSprayStar::update(const Wind* wind, const Camera* camera) {
    SprayStar::update(wind, camera);
    const float q = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    // With life 100, lifeLeft 100 down to 81 aims at the first colour; from 80 on it aims at the
    // final colour.
    shownColour = easeColour(shownColour, q > 0.8f ? firstColour : finalColour);
    particle.colour = shownColour;
}

}  // namespace kestravo
