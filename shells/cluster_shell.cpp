/*
 * A shell whose inner sphere of sub-shells and outer sphere of glitter stars share one direction
 * array, inner first. build makes both direction sets, joins them and frees the parts, then fills
 * the star array in the same order. subShellStars marks the boundary that burst uses to give the
 * inner stars half speed, a shorter life and one of four colours in turn.
 */
#include "shells/cluster_shell.h"

#include <new>

#include "particles/burst_directions.h"
#include "particles/glitter_star.h"
#include "particles/sub_shell.h"
#include "platform/system/rand.h"

namespace kestravo {

ClusterShell::ClusterShell(int mode) : SpraySphereShell(0) {
    colourMode = mode;
    burstSpeed *= 1.5f;
    subShellStars = 0;
}

HRESULT ClusterShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    int outerCount = 0;
    D3DXVECTOR3* outer =
        makeSphereDirections(1.2f * static_cast<float>(sizeClass) + 4.0f, &outerCount);
    // The cluster stays small until the largest shells.
    const int m = sizeClass - 8 > 2 ? sizeClass - 8 : 2;
    int innerCount = 0;
    D3DXVECTOR3* inner = makeSphereDirections(static_cast<float>(m), &innerCount);
    if (outer != nullptr && inner != nullptr) {
        burstDirections = joinDirections(innerCount, inner, outerCount, outer, &directionCount);
    }
    // Both parts are freed whether or not the join ran; only the joined array is kept, in
    // burstDirections.
    delete[] outer;
    delete[] inner;
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    // starCount is the sum of the two part counts, so burst indexes burstDirections from 0 to
    // innerCount + outerCount - 1.
    starCount = innerCount + outerCount;
    subShellStars = innerCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    // Adding 3.0f in float and truncating gives trailClass + 3.
    const int subShellTrail = static_cast<int>(static_cast<float>(trailClass) + 3.0f);
    if (fillStarSlots(stars, 0, subShellStars, subShellTrail, blinkStars, [sizeClass, flash] {
            return new (std::nothrow) SubShell(sizeClass, flash);
        }) < 0) {
        return E_FAIL;
    }
    if (fillStarSlots(stars, subShellStars, starCount, trailClass, blinkStars,
                      [this] { return new (std::nothrow) GlitterStar(colourMode); }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

void ClusterShell::burst(const Wind* wind, const Camera* camera) {
    const std::array<Colour, 4> colours = drawFourColours(starColour);
    for (int i = 0; i < starCount; ++i) {
        if (i < subShellStars) {
            // colours[i % 4] cycles the four colours over consecutive sub-shells.
            startStar(i, burstDirections[i], burstSpeed * 0.5f, rand() % 15 + 40,
                      starScale * particle.size, starScale, colours[i % 4], 0, wind, camera);
        } else {
            startStar(i, burstDirections[i], burstSpeed, rand() % 15 + 60,
                      starScale * particle.size, starScale, starColour, 0, wind, camera);
        }
    }
    lightShare = lightShare / static_cast<float>(starCount);
}

}  // namespace kestravo
