// The two concentric spheres of the double-sphere shell inside a fast, randomly tilted ring of
// plain stars, like a planet with its ring.
#pragma once

#include "shells/ringed_sphere_shell.h"

namespace kestravo {

class RingedDoubleSphereShell : public RingedSphereShell {
  public:
    // The outer and inner spheres' colour-shifting stars first, then the ring's plain stars.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
