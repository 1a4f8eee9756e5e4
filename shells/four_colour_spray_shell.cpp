/*
 * Builds a sphere of spray stars at 1.5 times the burst speed and starts each one with one of four
 * colours drawn per burst, picked at random for each star.
 */
#include "shells/four_colour_spray_shell.h"

#include "particles/spray_star.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The spray stars' colour mode that keeps the colour each star is started with.
constexpr int GIVEN_COLOUR_MODE = 3;

}  // namespace

FourColourSprayShell::FourColourSprayShell() : SpraySphereShell(0) {
    burstSpeed *= 1.5f;
    // Set after the base constructor so that the spray stars keep the colour given to them at
    // startStar.
    colourMode = GIVEN_COLOUR_MODE;
}

HRESULT FourColourSprayShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    return buildSphereOf<SprayStar>(sizeClass, trailClass, blinkStars, flash,
                                    static_cast<float>(2 * sizeClass + 4));
}

void FourColourSprayShell::burst(const Wind* wind, const Camera* camera) {
    const std::array<Colour, 4> colours = drawFourColours(starColour);
    for (int i = 0; i < starCount; ++i) {
        // Lives run from 40 to 54.
        const int life = rand() % 15 + 40;
        const int k = rand() % 4;
        startStar(i, burstDirections[i], burstSpeed, life, starScale * particle.size, starScale,
                  colours[k], 0, wind, camera);
    }
    // The factor 1.5 raises the smoke light before it is split evenly over the stars.
    lightShare = lightShare * 1.5f / static_cast<float>(starCount);
}

}  // namespace kestravo
