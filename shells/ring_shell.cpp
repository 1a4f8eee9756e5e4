/*
 * Builds a single tilted ring: makeTiltedRingDirections with 6 × sizeClass and 45 gives the
 * directions, there is one star per direction, and the inherited burst throws them.
 */
#include "shells/ring_shell.h"

#include "particles/burst_directions.h"
#include "shells/shell_steps.h"

namespace kestravo {

RingShell::RingShell() {
    lightShare = 2.0f;
}

HRESULT RingShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections =
        makeTiltedRingDirections(static_cast<float>(6 * sizeClass), 45, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    // createStars fills every allocated slot; for trailClass 2 the ring length is 7.
    if (createStars(2 * trailClass + 3, blinkStars) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

}  // namespace kestravo
