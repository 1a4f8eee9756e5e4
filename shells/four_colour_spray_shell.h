// A sphere of spray stars thrown out fast, each taking at random either the shell's star
// colour or one of three palette colours drawn at the burst.
#pragma once

#include "shells/spray_glitter_spheres.h"

namespace kestravo {

class FourColourSprayShell : public SpraySphereShell {
  public:
    FourColourSprayShell();

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
};

}  // namespace kestravo
