// A single bright sprite without a trail that falls under wind, gravity and drag and, if
// asked to, twinkles by vanishing for random frames during most of its life.
#pragma once

#include "particles/emitter.h"

namespace kestravo {

class TwinkleSpark : public Emitter {
  public:
    // The ring is always empty; only blink is taken.
    HRESULT create(int trailLength, bool blink) override;
    // Not delayed: the delay argument is ignored.
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    bool isFinished() override;
};

}  // namespace kestravo
