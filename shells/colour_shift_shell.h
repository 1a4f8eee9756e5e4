// A dense sphere of colour-shifting stars: each flashes warm white, turns to its colour with
// the channels rotated and settles on the shell's star colour. The plain burst starts them.
#pragma once

#include "particles/shell.h"

namespace kestravo {

class ColourShiftShell : public Shell {
  public:
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;

  protected:
    // The shell's own ring and one sphere of directions of the given fineness; room for
    // layers stars along every direction (starCount = layers x directions).
    HRESULT prepareSphere(int trailClass, float fineness, int layers);
};

}  // namespace kestravo
