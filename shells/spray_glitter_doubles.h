// Two concentric spheres along the same directions: special stars outside and, at half the
// speed, plain stars inside. The glitter version burns its light brighter on a variant launch.
#pragma once

#include "shells/spray_glitter_spheres.h"

namespace kestravo {

class GlitterDoubleShell : public GlitterSphereShell {
  public:
    explicit GlitterDoubleShell(int colourMode);

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

class SprayDoubleShell : public SpraySphereShell {
  public:
    explicit SprayDoubleShell(int colourMode);

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
