/*
 * Creates a head trail and a tilted ring of plain stars for a sub-shell variant that throws its
 * stars at double speed.
 */
#include "particles/ring_sub_shell.h"

#include "particles/burst_directions.h"
#include "particles/star.h"

namespace kestravo {

RingSubShell::RingSubShell(int newSizeClass, bool flash) : SubShell(newSizeClass, flash) {
    // Doubles whatever the SubShell constructor set.
    burstSpeed *= 2.0f;
}

HRESULT RingSubShell::create(int trailClass, bool blinkStars) {
    // The head gets trail length 2×trailClass+10 and each star gets 2×trailClass+3.
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // The ring leans 15 to 104 degrees from upright.
    burstDirections =
        makeTiltedRingDirections(static_cast<float>(6 * sizeClass + 5), 15, &directionCount);
    // The direction count passed above is 6×sizeClass+5, which is 17 for size class 2.
    return makeStars(2 * trailClass + 3, blinkStars, newStar<Star>);
}

}  // namespace kestravo
