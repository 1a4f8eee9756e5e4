/*
 * Builds a sphere of colour-shifting stars with a ring of plain stars around it, sharing one
 * direction array with the ring first. makeRingedDirections also serves the ringed double sphere,
 * which puts the ring last. burstSource bundles what startBurstStar and startLayer need.
 */
#include "shells/ringed_sphere_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"
#include "platform/system/rand.h"

namespace kestravo {

HRESULT RingedSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    int sphereSize = 0;
    // A coarser sphere than the double-sphere family's; for example, sizeClass 4 gives fineness
    // 12.
    const float sphereFineness = 1.5f * static_cast<float>(sizeClass) + 6.0f;
    if (makeRingedDirections(sizeClass, sphereFineness, true, &sphereSize) < 0) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    const int starTrail = 2 * trailClass + 3;
    for (int i = 0; i < starCount; ++i) {
        // Slots below ringCount match the ring directions and get plain stars; the rest belong to
        // the sphere.
        const HRESULT made = i < ringCount
                                 ? makeStar<Star>(stars[i], starTrail, blinkStars)
                                 : makeStar<ColourShiftStar>(stars[i], starTrail, blinkStars);
        if (made < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    flashEnabled = flash;
    return S_OK;
}

void RingedSphereShell::burst(const Wind* wind, const Camera* camera) {
    // One colour for the whole ring, drawn before any star's life.
    const Colour ringColour = PickColour(rand());
    const BurstSource source = burstSource(wind, camera);
    for (int i = 0; i < starCount; ++i) {
        // The ring's longer directions make it fly 1.5 times as fast as the sphere.
        const D3DXVECTOR3 v = burstSpeed * burstDirections[i];
        startBurstStar(source, stars[i], v, rand() % 15 + 40, starScale,
                       i < ringCount ? ringColour : starColour, 0);
    }
    // The lightShare held before the burst is raised by a quarter and split evenly over every
    // star.
    lightShare = lightShare * 1.25f / static_cast<float>(starCount);
}

HRESULT RingedSphereShell::makeRingedDirections(int sizeClass, float sphereFineness, bool ringFirst,
                                                int* sphereSize) {
    int ringSize = 0;
    D3DXVECTOR3* ring = makeTiltedRingDirections(static_cast<float>(6 * sizeClass), 45, &ringSize);
    if (ring == nullptr) {
        return E_FAIL;
    }
    for (int i = 0; i < ringSize; ++i) {
        // Lengthened before the join so that the ring outruns the sphere at the same burst speed.
        ring[i] = 1.5f * ring[i];
    }
    D3DXVECTOR3* sphere = makeSphereDirections(sphereFineness, sphereSize);
    if (sphere != nullptr) {
        burstDirections =
            ringFirst ? joinDirections(ringSize, ring, *sphereSize, sphere, &directionCount)
                      : joinDirections(*sphereSize, sphere, ringSize, ring, &directionCount);
    }
    // The joined array is separate, so both temporaries are freed either way.
    delete[] ring;
    delete[] sphere;
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    // ringCount is only updated once the joined directions exist.
    ringCount = ringSize;
    return S_OK;
}

BurstSource RingedSphereShell::burstSource(const Wind* wind, const Camera* camera) const {
    return {stars,         burstDirections,   burstSpeed, starScale,
            particle.size, particle.position, variant,    wind,
            camera};
}

}  // namespace kestravo
