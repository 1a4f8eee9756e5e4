/*
 * Places the double-sphere shell's two layers inside a fast tilted ring. The directions hold the
 * sphere and then the ring, while the stars hold the outer sphere, the inner sphere and then the
 * ring. So starCount exceeds directionCount by one sphere, and ring star j sits at slot 2 ×
 * sphereSize + j.
 */
#include "shells/ringed_double_sphere_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"
#include "platform/system/rand.h"
#include "shells/double_sphere_shell.h"

namespace kestravo {

HRESULT RingedDoubleSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    int sphereSize = 0;
    const float sphereFineness = static_cast<float>(2 * sizeClass + 6);
    // With ringFirst false the ring directions follow the sphere's, so index sphereSize + j is
    // ring direction j.
    if (makeRingedDirections(sizeClass, sphereFineness, false, &sphereSize) < 0) {
        return E_FAIL;
    }
    starCount = ringCount + 2 * sphereSize;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int starTrail = 2 * trailClass + 3;
    for (int i = 0; i < starCount; ++i) {
        // Both sphere layers get colour-shifting stars; only the ring stars are plain.
        const HRESULT made = i < 2 * sphereSize
                                 ? makeStar<ColourShiftStar>(stars[i], starTrail, blinkStars)
                                 : makeStar<Star>(stars[i], starTrail, blinkStars);
        if (made < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void RingedDoubleSphereShell::burst(const Wind* wind, const Camera* camera) {
    // Recovered from the direction layout, since starCount counts the sphere twice.
    const int sphereSize = directionCount - ringCount;
    const BurstSource source = burstSource(wind, camera);
    // The inner sphere's colour is chosen before any star draws its life.
    const Colour inner = PickColour(rand());
    startLayer(source, DoubleSphereShell::LAYERS[0], 0, sphereSize, starColour);
    startLayer(source, DoubleSphereShell::LAYERS[1], sphereSize, sphereSize, inner);

    const Colour ringColour = PickColour(rand());
    for (int j = 0; j < ringCount; ++j) {
        // The ring directions are 1.5 long, so the ring flies at 2.7 times the burst speed.
        const D3DXVECTOR3 v = 1.8f * burstSpeed * burstDirections[sphereSize + j];
        // Under the variant switch the ring lives twice as long, 80 to 108 in even steps, instead
        // of 40 to 54.
        const int life = variant ? (rand() % 15) * 2 + 80 : rand() % 15 + 40;
        startBurstStar(source, stars[2 * sphereSize + j], v, life, starScale, ringColour, 0);
    }
    lightShare = (variant ? 1.5f : 1.0f) / static_cast<float>(starCount);
}

}  // namespace kestravo
