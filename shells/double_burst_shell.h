// A sphere of sub-shells thrown out at twice the plain speed without a flash of its own; each
// coasts for a short fuse and bursts again. The sub-shells take four colours in turn.
#pragma once

#include <new>

#include "particles/burst_directions.h"
#include "particles/shell.h"
#include "shells/shell_steps.h"

namespace kestravo {

class DoubleBurstShell : public Shell {
  public:
    DoubleBurstShell();

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;

  protected:
    // One sphere of the given fineness with a SubShellClass(sizeClass, flash) along every
    // direction. The sub-shells carry the flash; the shell itself never flashes.
    template <typename SubShellClass>
    HRESULT buildSubShellSphere(int sizeClass, int trailClass, bool blinkStars, bool flash,
                                float fineness);
};

template <typename SubShellClass>
HRESULT DoubleBurstShell::buildSubShellSphere(int sizeClass, int trailClass, bool blinkStars,
                                              bool flash, float fineness) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeSphereDirections(fineness, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int subShellTrail = static_cast<int>(static_cast<float>(trailClass) + 3.0f);
    if (fillStarSlots(stars, 0, starCount, subShellTrail, blinkStars, [sizeClass, flash] {
            return new (std::nothrow) SubShellClass(sizeClass, flash);
        }) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = false;
    return S_OK;
}

}  // namespace kestravo
