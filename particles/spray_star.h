// A burst star that leaves a spray of large, grainy, randomly turned puffs behind it instead
// of a thin streak. Its colour comes from the shell or from a fixed palette entry.
#pragma once

#include "particles/willow_star.h"

namespace kestravo {

class SprayStar : public WillowStar {
  public:
    // colourMode 0: palette colour 1; 1: palette colour 0; otherwise the colour given to start.
    explicit SprayStar(int colourMode);

    HRESULT create(int trailClass, bool blink) override;
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;

  protected:
    // The colour of the star, by colour mode.
    Colour modeColour(const Colour& given) const;

    int colourMode;
    float startIntensity = 0.0f;
};

}  // namespace kestravo
