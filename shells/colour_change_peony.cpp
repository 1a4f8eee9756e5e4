/*
 * A peony shell with two stars per direction: the first half of the star array holds colour-change
 * sparks, the second half twinkle sparks that never blink. burst hands the stars, the directions
 * and the shell's state to startLayers through burstSource.
 */
#include "shells/colour_change_peony.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_change_spark.h"
#include "particles/twinkle_spark.h"

namespace kestravo {

HRESULT ColourChangePeony::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections =
        makeSphereDirections(static_cast<float>(sizeClass) * 1.8f + 3.0f, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = 2 * directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    // Sparks keep no trail, so their ring length shows nowhere.
    const int sparkTrail = static_cast<int>(static_cast<float>(trailClass) * 0.5f + 1.0f);
    for (int i = 0; i < starCount; ++i) {
        const HRESULT made = i < directionCount
                                 ? makeStar<ColourChangeSpark>(stars[i], sparkTrail, blinkStars)
                                 : makeStar<TwinkleSpark>(stars[i], sparkTrail, false);
        if (made < 0) {
            return E_FAIL;
        }
    }
    // Larger shells get smaller stars: sizeClass 12 gives 1 and sizeClass 3 about 1.26.
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void ColourChangePeony::burst(const Wind* wind, const Camera* camera) {
    startLayers(burstSource(wind, camera), LAYERS, directionCount, starColour);
    // The light is shared evenly over every star in both halves.
    lightShare = lightShare / static_cast<float>(starCount);
}

BurstSource ColourChangePeony::burstSource(const Wind* wind, const Camera* camera) const {
    return {stars,         burstDirections,   burstSpeed, starScale,
            particle.size, particle.position, variant,    wind,
            camera};
}

}  // namespace kestravo
