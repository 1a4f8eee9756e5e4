// A fast outer sphere of glitter stars in the shell's colour around a slow inner cluster of
// sub-shells in four alternating colours, which coast dark for their fuse and then burst
// again.
#pragma once

#include "shells/spray_glitter_spheres.h"

namespace kestravo {

class ClusterShell : public SpraySphereShell {
  public:
    // colourMode is handed to every glitter star.
    explicit ClusterShell(int colourMode);

    // Sub-shells first in the star array, then the glitter stars.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;

  protected:
    int subShellStars;  // how many of the stars, from slot 0, are sub-shells
};

}  // namespace kestravo
