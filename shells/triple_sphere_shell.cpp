#include "shells/triple_sphere_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"
#include "platform/system/rand.h"

namespace kestravo {

HRESULT TripleSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeSphereDirections(static_cast<float>(2 * sizeClass + 3), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = 3 * directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int starTrail = 2 * trailClass + 3;
    for (int i = 0; i < starCount; ++i) {
        const HRESULT made = i < directionCount
                                 ? makeStar<ColourShiftStar>(stars[i], starTrail, blinkStars)
                                 : makeStar<Star>(stars[i], starTrail, false);
        if (made < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void TripleSphereShell::burst(const Wind* wind, const Camera* camera) {
    // Both inner colours are chosen before any star draws its life.
    const Colour middle = PickColour(rand());
    const Colour inner = PickColour(rand());
    const Colour colours[] = {starColour, middle, inner};
    const BurstSource source = burstSource(wind, camera);
    for (int p = 0; p < 3; ++p) {
        startLayer(source, LAYERS[p], p * directionCount, directionCount, colours[p]);
    }
    lightShare = (variant ? 1.5f : 1.0f) / static_cast<float>(starCount);
}

}  // namespace kestravo
