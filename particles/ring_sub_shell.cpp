#include "particles/ring_sub_shell.h"

#include <cmath>
#include <new>

#include "particles/burst_directions.h"
#include "particles/star.h"

namespace kestravo {

RingSubShell::RingSubShell(int newSizeClass, bool flash) : SubShell(newSizeClass, flash) {
    burstSpeed *= 2.0f;
}

HRESULT RingSubShell::create(int trailClass, bool blinkStars) {
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // The ring leans 15 to 104 degrees from upright.
    burstDirections =
        makeTiltedRingDirections(static_cast<float>(6 * sizeClass + 5), 15, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    for (int i = 0; i < starCount; ++i) {
        stars[i] = new (std::nothrow) Star();
        if (stars[i] == nullptr || stars[i]->create(2 * trailClass + 3, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    return S_OK;
}

}  // namespace kestravo
