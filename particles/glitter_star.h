// A heavy star that falls fast and drops a glitter ember every frame. The wake holds three
// times the star's life in embers and lingers long after the star; the head itself is never
// drawn, only the wake, as sprites along the chain of embers and as a ribbon.
#pragma once

#include "particles/spray_star.h"

namespace kestravo {

class GlitterStar : public SprayStar {
  public:
    explicit GlitterStar(int colourMode);

    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;
    void move(const Wind* wind) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    // Every ember dropped and burnt out; the head is not consulted.
    bool isFinished() override;

  private:
    void buildEmberRibbon();
};

}  // namespace kestravo
