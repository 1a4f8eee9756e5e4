/*
 * Builds and bursts two-sphere versions of the glitter and spray shells. Each build puts the
 * special stars in the outer sphere and plain stars in the inner one. Each burst starts both
 * spheres through burstTwoSpheres and then sets the share of the light that each star carries.
 */
#include "shells/spray_glitter_doubles.h"

#include "particles/glitter_star.h"
#include "particles/spray_star.h"

namespace kestravo {

GlitterDoubleShell::GlitterDoubleShell(int mode) : GlitterSphereShell(0) {
    colourMode = mode;
}

HRESULT GlitterDoubleShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // The inner plain stars get a longer ring than the outer ones: trailClass 2 gives trunc(2 ×
    // 1.5 + 3) = 6 elements.
    const int innerTrail = static_cast<int>(static_cast<float>(trailClass) * 1.5f + 3.0f);
    return buildTwoSpheresOf<GlitterStar>(sizeClass, trailClass, blinkStars, flash,
                                          static_cast<float>(sizeClass) * 1.5f, innerTrail);
}

void GlitterDoubleShell::burst(const Wind* wind, const Camera* camera) {
    burstTwoSpheres(wind, camera);
    const float share = variant ? 1.5f : 1.0f;
    // With 100 stars, each carries 1 / 100 of the light, or 1.5 / 100 = 0.015 on a variant launch.
    lightShare = share / static_cast<float>(starCount);
}

SprayDoubleShell::SprayDoubleShell(int mode) : SpraySphereShell(0) {
    colourMode = mode;
}

HRESULT SprayDoubleShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    const int innerTrail = static_cast<int>(static_cast<float>(trailClass) * 1.5f + 1.0f);
    return buildTwoSpheresOf<SprayStar>(sizeClass, trailClass, blinkStars, flash,
                                        static_cast<float>(sizeClass) * 1.5f + 2.0f, innerTrail);
}

void SprayDoubleShell::burst(const Wind* wind, const Camera* camera) {
    burstTwoSpheres(wind, camera);
    // Divides the value lightShare already holds by the star count, rather than setting a fixed
    // share.
    lightShare = lightShare / static_cast<float>(starCount);
}

}  // namespace kestravo
