/*
 * Builds four layers of stars along one sphere of directions and starts them with the LAYERS
 * table, outer layer first.
 */
#include "shells/quad_sphere_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"

namespace kestravo {

HRESULT QuadSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeSphereDirections(static_cast<float>(2 * sizeClass + 6), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    // Slot i belongs to layer i / directionCount, so the first directionCount slots are the outer
    // layer.
    starCount = 4 * directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int starTrail = 2 * trailClass + 3;
    for (int i = 0; i < starCount; ++i) {
        // Only the outer layer may blink, while the outer two layers are colour-shifting.
        const bool blink = blinkStars && i < directionCount;
        const HRESULT made = i < 2 * directionCount
                                 ? makeStar<ColourShiftStar>(stars[i], starTrail, blink)
                                 : makeStar<Star>(stars[i], starTrail, blink);
        if (made < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void QuadSphereShell::burst(const Wind* wind, const Camera* camera) {
    startLayers(burstSource(wind, camera), LAYERS, directionCount, starColour);
    // Under the variant switch each star gets 1.75 / starCount of the light instead of 1 /
    // starCount.
    lightShare = (variant ? 1.75f : 1.0f) / static_cast<float>(starCount);
}

}  // namespace kestravo
