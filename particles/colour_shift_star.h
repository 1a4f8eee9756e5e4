// A star whose colour changes over its life: warm white first, then its own colour with the
// channels rotated, then its own colour, each change eased in over several frames.
#pragma once

#include "particles/star.h"

namespace kestravo {

class ColourShiftStar : public Star {
  public:
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    void update(const Wind* wind, const Camera* camera) override;

  protected:
    Colour firstColour;
    Colour middleColour;
    Colour finalColour;
    Colour shownColour{0.0f, 0.0f, 0.0f, 255.0f};
};

}  // namespace kestravo
