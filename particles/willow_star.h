// A gold star seen only through its trail: a dense string of sprites that swell as they age
// and thin out towards the tail. It flies a little faster and lives half as long again as
// asked, fades in over its first frames and throws a large light on the smoke and ground.
#pragma once

#include "particles/star.h"

namespace kestravo {

class WillowStar : public Star {
  public:
    WillowStar();

    // Sets blinking and the trail density; the ring is made by start.
    HRESULT create(int trailClass, bool blink) override;
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void updateTransforms(const Wind* wind, const Camera* camera) override;

  protected:
    float spacing = 3.0f;  // trail sprites per head size
};

}  // namespace kestravo
