#include "particles/trail_particle.h"

namespace kestravo {

void TrailParticle::fade(float sizeStep, float intensityStep, float cap) {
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
    transform = makeBillboardTransform(size, size, angle);
}

void TrailParticle::drift(const Wind*) {}

}  // namespace kestravo
