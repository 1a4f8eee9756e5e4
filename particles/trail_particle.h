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

// Inline, so that the ring fade of a plain emitter can call it without the virtual table.
inline void TrailParticle::fade(float sizeStep, float intensityStep, float cap) {
    if (size > 0.0f) {
        size -= sizeStep;
        if (size < 0.0f) {
            size = 0.0f;
        }
    } else {
        size = 0.0f;
    }
    if (intensityStep == 0.0f) {
        intensity = cap;
    } else {
        if (intensity > 0.0f) {
            intensity -= intensityStep;
        }
        if (cap < intensity) {
            intensity = cap;
        }
    }
    setBillboardTransform(transform, size, size, angle);
}

}  // namespace kestravo
