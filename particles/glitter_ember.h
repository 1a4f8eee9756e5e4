// An element of a glitter star's wake: a grainy sprite that stays where it was dropped,
// grows, dims slowly, drifts with the wind and sinks.
#pragma once

#include "particles/trail_particle.h"

namespace kestravo {

class GlitterEmber : public TrailParticle {
  public:
    // Nothing is clamped and the cap is not used: a negative size step makes the ember grow.
    void fade(float sizeStep, float intensityStep, float cap) override;
    void drift(const Wind* wind) override;
};

}  // namespace kestravo
