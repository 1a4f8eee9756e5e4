// Opens the protected state of any emitter class to the tests, and runs it frame by frame.
#pragma once

#include "particles/emitter.h"

namespace kestravo {

template <typename Base>
class Probe : public Base {
  public:
    using Base::Base;
    using Base::blinkEnabled;
    using Base::blinkOn;
    using Base::delay;
    using Base::fadeStep;
    using Base::lifeLeft;
    using Base::lifeTotal;
    using Base::lightTransform;
    using Base::particle;
    using Base::ribbonTexture;
    using Base::ribbonVertexCount;
    using Base::ribbonVertices;
    using Base::trail;
    using Base::trailDensity;
    using Base::trailFadeStep;
    using Base::trailLength;
    using Base::trailNext;
    using Base::trailSizeStep;
    using Base::velocity;

    // Starts the emitter with a plain look: size 1, no angle, white, texture 1.
    void startAt(D3DXVECTOR3 velocityAtStart, int life, float intensity, D3DXVECTOR3 position,
                 int startDelay, Colour colour = {255.0f, 255.0f, 255.0f, 255.0f},
                 float size = 1.0f) {
        this->start(velocityAtStart.x, velocityAtStart.y, velocityAtStart.z, life, size, intensity,
                    0.0f, 1.0f, position.x, position.y, position.z, colour.red, colour.green,
                    colour.blue, colour.alpha, 1, startDelay);
    }

    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            this->update(nullptr, nullptr);
        }
    }

    // The ring from the oldest element to the newest.
    const TrailParticle& fromOldest(int i) const {
        return this->trail[(this->trailNext + i) % this->trailLength];
    }
};

}  // namespace kestravo
