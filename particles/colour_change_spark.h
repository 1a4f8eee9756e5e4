// A twinkle spark that changes colour in flight: it starts with its colour's channels
// rotated and, once 30 percent of its life has passed, glides to the colour it was given.
#pragma once

#include "particles/twinkle_spark.h"

namespace kestravo {

class ColourChangeSpark : public TwinkleSpark {
  public:
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;

  protected:
    Colour firstColour;
    Colour finalColour;
    Colour shownColour{0.0f, 0.0f, 0.0f, 255.0f};
};

}  // namespace kestravo
