/*
 * Builds the double-sphere shell's two layers along one sphere of directions and starts them with
 * its own LAYERS table, which hides the peony's. buildSpheres is shared with shells that stack
 * more layers.
 */
#include "shells/double_sphere_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"

namespace kestravo {

HRESULT DoubleSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    return buildSpheres(2, 2, sizeClass, trailClass, blinkStars, flash);
}

HRESULT DoubleSphereShell::buildSpheres(int layers, int finenessOffset, int sizeClass,
                                        int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections =
        makeSphereDirections(static_cast<float>(2 * sizeClass + finenessOffset), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = layers * directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int starTrail = 2 * trailClass + 3;
    for (int i = 0; i < starCount; ++i) {
        // Only the first directionCount slots, the outer sphere, get colour-shifting stars that
        // may blink; every later layer is plain and never blinks.
        const HRESULT made = i < directionCount
                                 ? makeStar<ColourShiftStar>(stars[i], starTrail, blinkStars)
                                 : makeStar<Star>(stars[i], starTrail, false);
        if (made < 0) {
            return E_FAIL;
        }
    }
    // Smaller size classes get larger stars: sizeClass 3 gives 10^0.1 ≈ 1.26, and sizeClass 12
    // gives 1.
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void DoubleSphereShell::burst(const Wind* wind, const Camera* camera) {
    startLayers(burstSource(wind, camera), LAYERS, directionCount, starColour);
    lightShare = (variant ? 1.5f : 1.0f) / static_cast<float>(starCount);
}

}  // namespace kestravo
