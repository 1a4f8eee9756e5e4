/*
 * A three-wave shell built on SpraySphereShell. build fills three equal slot ranges of the star
 * array with willow stars, sub-shells and sub-shell variants. burst then launches each slot along
 * the shared direction i modulo n, at a speed and life set by its wave. build must succeed before
 * burst, which relies on directionCount and the three filled ranges.
 */
#include "shells/cascade_shell.h"

#include <new>

#include "particles/sub_shell.h"
#include "particles/sub_shell_variant.h"
#include "particles/willow_star.h"
#include "platform/system/rand.h"

namespace kestravo {

CascadeShell::CascadeShell(int mode) : SpraySphereShell(0) {
    colourMode = mode;
    burstSpeed *= 1.25f;
}

HRESULT CascadeShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // The sphere factor grows with sizeClass: class 5 gives 3. A negative result from any step
    // fails the whole build.
    if (prepareSphere(trailClass, 0.4f * static_cast<float>(sizeClass) + 1.0f, 3) < 0) {
        return E_FAIL;
    }
    const int n = directionCount;
    if (fillStarSlots(stars, 0, n, trailClass, blinkStars,
                      [] { return new (std::nothrow) WillowStar(); }) < 0) {
        return E_FAIL;
    }
    // Sub-shells get a trail class two above the other waves.
    if (fillStarSlots(stars, n, 2 * n, trailClass + 2, blinkStars, [sizeClass, flash] {
            return new (std::nothrow) SubShell(sizeClass, flash);
        }) < 0) {
        return E_FAIL;
    }
    if (fillStarSlots(stars, 2 * n, 3 * n, trailClass, blinkStars, [this, sizeClass, flash] {
            return new (std::nothrow) SubShellVariant(sizeClass, flash, colourMode);
        }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

void CascadeShell::burst(const Wind* wind, const Camera* camera) {
    const int n = directionCount;
    for (int i = 0; i < starCount; ++i) {
        const D3DXVECTOR3 v = burstDirections[i % n] * burstSpeed;
        D3DXVECTOR3 waveVelocity;
        int life = 0;
        if (i < n) {
            waveVelocity = v * 1.55f;  // willow stars
            life = rand() % 15 + 60;
        } else if (i < 2 * n) {
            waveVelocity = v * 0.57f;  // sub-shells: their life is the fuse
            life = rand() % 15 + 80;
        } else {
            waveVelocity = v * 0.7f;  // sub-shell variants
            life = rand() % 30 + 140;
        }
        startStar(i, waveVelocity, 1.0f, life, starScale * particle.size, starScale, starColour, 0,
                  wind, camera);
    }
    // Scaled by three before it is shared out, so each star gets three times an even share over
    // all the stars.
    lightShare = lightShare * 3.0f / static_cast<float>(starCount);
}

}  // namespace kestravo
