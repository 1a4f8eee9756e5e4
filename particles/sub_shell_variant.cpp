#include "particles/sub_shell_variant.h"

#include <cmath>
#include <new>

#include "particles/burst_directions.h"
#include "particles/glitter_star.h"

namespace kestravo {

SubShellVariant::SubShellVariant(int newSizeClass, bool flash, int mode)
    : SubShell(newSizeClass, flash), colourMode(mode) {}

HRESULT SubShellVariant::create(int trailClass, bool blinkStars) {
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections =
        makeSphereDirections(0.25f * static_cast<float>(sizeClass) + 1.0f, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    for (int i = 0; i < starCount; ++i) {
        stars[i] = new (std::nothrow) GlitterStar(colourMode);
        if (stars[i] == nullptr || stars[i]->create(trailClass, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    return S_OK;
}

}  // namespace kestravo
