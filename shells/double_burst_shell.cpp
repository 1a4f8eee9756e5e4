/*
 * Throws a sphere of SubShell stars at double speed, cycling four colours so that slot i takes
 * colours[i % 4].
 */
#include "shells/double_burst_shell.h"

#include "particles/sub_shell.h"
#include "platform/system/rand.h"

namespace kestravo {

DoubleBurstShell::DoubleBurstShell() {
    // Doubles whatever speed the base constructor set, before any build or burst.
    burstSpeed = 2.0f * burstSpeed;
}

HRESULT DoubleBurstShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    return buildSubShellSphere<SubShell>(sizeClass, trailClass, blinkStars, flash,
                                         0.5f * static_cast<float>(sizeClass) + 1.0f);
}

void DoubleBurstShell::burst(const Wind* wind, const Camera* camera) {
    // The four colours are drawn once per burst, not once per star.
    const std::array<Colour, 4> colours = drawFourColours(starColour);
    for (int i = 0; i < starCount; ++i) {
        // The life of a sub-shell is its fuse: the second wave follows almost at once.
        startStar(i, burstDirections[i], burstSpeed, rand() % 15 + 20, starScale * particle.size,
                  starScale, colours[i % 4], 0, wind, camera);
    }
    // Spreads the shell's light evenly over its sub-shells.
    lightShare = lightShare / static_cast<float>(starCount);
}

}  // namespace kestravo
