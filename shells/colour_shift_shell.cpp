/*
 * Builds the colour-shift sphere: the shell's own ring, one sphere of directions and one
 * ColourShiftStar per direction, with the burst inherited. prepareSphere is shared with subclasses
 * that stack several layers along one sphere.
 */
#include "shells/colour_shift_shell.h"

#include <new>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"
#include "shells/shell_steps.h"

namespace kestravo {

HRESULT ColourShiftShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // The sphere grows with the size class without the plain shell's limit.
    if (prepareSphere(trailClass, static_cast<float>(2 * sizeClass + 2), 1) < 0) {
        return E_FAIL;
    }
    // Each star's ring length; for example, trailClass 2 gives 2 × 2 + 3 = 7.
    const int starTrail = static_cast<int>(2.0f * static_cast<float>(trailClass) + 3.0f);
    if (fillStarSlots(stars, 0, starCount, starTrail, blinkStars,
                      [] { return new (std::nothrow) ColourShiftStar(); }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

HRESULT ColourShiftShell::prepareSphere(int trailClass, float fineness, int layers) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeSphereDirections(fineness, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    // Stars are allocated only once the direction count is known; layers 1 gives one star per
    // direction.
    starCount = layers * directionCount;
    return allocateStars();
}

}  // namespace kestravo
