// A spray star that starts in the palette colour of its colour mode and, once a fifth of its
// life has passed, eases into the shell's star colour. Its wake keeps the history.
#pragma once

#include "particles/spray_star.h"

namespace kestravo {

class ShiftSprayStar : public SprayStar {
  public:
    explicit ShiftSprayStar(int colourMode);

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
