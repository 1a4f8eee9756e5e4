/*
 * Builds a sub-shell of glitter stars in the variant's colour mode, spread over a sphere of burst
 * directions.
 */
#include "particles/sub_shell_variant.h"

#include <new>

#include "particles/burst_directions.h"
#include "particles/glitter_star.h"

namespace kestravo {

SubShellVariant::SubShellVariant(int newSizeClass, bool flash, int mode)
    : SubShell(newSizeClass, flash), colourMode(mode) {}

HRESULT SubShellVariant::create(int trailClass, bool blinkStars) {
    // The sub-shell's own ring: trail class 2 gives 2 * 2 + 10 = 14 elements.
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // A null result is not checked here, because makeStars returns E_FAIL when the directions are
    // missing.
    burstDirections =
        makeSphereDirections(0.25f * static_cast<float>(sizeClass) + 1.0f, &directionCount);
    // The glitter stars keep the two arguments unchanged.
    return makeStars(trailClass, blinkStars,
                     [this] { return new (std::nothrow) GlitterStar(colourMode); });
}

}  // namespace kestravo
