/*
 * Builds the zigzag shell step by step. It creates the shell's own ring, makes a sphere of
 * directions with capped fineness, gives each direction a jitter star with a long ring, and
 * derives the star scale from the size class.
 */
#include "shells/zigzag_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/jitter_star.h"
#include "shells/star_layers.h"

namespace kestravo {

HRESULT ZigzagShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // sizeClass 8 gives 16.0, which is not above 16, so the fineness is 8 + 2 = 10. sizeClass 9
    // gives 17.5, so the fineness is capped at 16.
    const int fineness = 1.5f * static_cast<float>(sizeClass) + 4.0f > 16.0f ? 16 : sizeClass + 2;
    burstDirections = makeSphereDirections(static_cast<float>(fineness), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    // A longer ring than a plain star's, to hold the zigzag.
    const int starTrail = static_cast<int>(3.0f * static_cast<float>(trailClass) + 3.0f);
    for (int i = 0; i < starCount; ++i) {
        if (makeStar<JitterStar>(stars[i], starTrail, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    // sizeClass 12 gives 1^0.1 = 1, and sizeClass 0 gives 13^0.1 ≈ 1.29.
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

}  // namespace kestravo
