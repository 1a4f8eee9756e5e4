/*
 * A trail element that shrinks and dims by fixed steps, ignores the cap, and drifts with five
 * times the wind while gravity lowers its position directly.
 */
#include "particles/glitter_ember.h"

#include "particles/frame_step.h"

namespace kestravo {

void GlitterEmber::fade(float sizeStep, float intensityStep, float) {
    // Steps apply only while positive, so a value can end at most one step below zero.
    if (size > 0.0f) {
        size -= sizeStep;
    }
    if (intensity > 0.0f) {
        intensity -= intensityStep;
    }
    setBillboardTransform(transform, size, size, angle);
}

void GlitterEmber::drift(const Wind* wind) {
    position += windVector(wind) * FRAME_SECONDS * 5.0f;
    position.y -= GRAVITY_STEP;
}

}  // namespace kestravo
