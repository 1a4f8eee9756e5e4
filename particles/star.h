// The star a burst throws out: an emitter that fades in over its first frames, keeps its
// trail unbroken when its own size shrinks to nothing, and shows in the water as a flash.
#pragma once

#include "particles/emitter.h"

namespace kestravo {

class Star : public Emitter {
  public:
    // A delay of 0 becomes 25 frames of fade-in.
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
};

}  // namespace kestravo
