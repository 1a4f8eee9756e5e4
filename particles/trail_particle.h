// One element of an emitter's trail ring: a particle that shrinks and dims each frame.
#pragma once

#include "particles/particle.h"

namespace kestravo {

class Wind;

class TrailParticle : public Particle {
  public:
    // Shrinks by sizeStep and dims by intensityStep, never brighter than cap; an intensity
    // step of exactly 0 sets the intensity to cap (used while the emitter fades in).
    virtual void fade(float sizeStep, float intensityStep, float cap);
    // Ring elements stay where they were laid; elements that move on their own replace this.
    virtual void drift(const Wind* wind);
};

}  // namespace kestravo
