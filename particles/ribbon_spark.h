// The spark a rising shell throws off: seen only as a ribbon through its trail and by its
// lights. It falls under five times the normal gravity, dims with its remaining life and
// lays trail particles twice as bright as itself that shrink as its life runs out.
#pragma once

#include "particles/emitter.h"

namespace kestravo {

class RibbonSpark : public Emitter {
  public:
    RibbonSpark();

    // A delay of 0 becomes 10; while the spark lives fadeStep holds its start intensity.
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;
    void move(const Wind* wind) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) override;
};

}  // namespace kestravo
