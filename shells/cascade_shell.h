// The show's opening shell: three waves along one set of directions. A fast sphere of gold
// willow stars, a slow sphere of sub-shells that burst about two seconds later, and a sphere
// of glittering sub-shell variants that fall further and burst later still.
#pragma once

#include "shells/spray_glitter_spheres.h"

namespace kestravo {

class CascadeShell : public SpraySphereShell {
  public:
    // colourMode is handed to the sub-shell variants' glitter stars.
    explicit CascadeShell(int colourMode);

    // Slots 0 .. n - 1 willow stars, n .. 2n - 1 sub-shells, 2n .. 3n - 1 sub-shell variants;
    // slot i flies along direction i % n.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
