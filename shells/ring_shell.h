// A single flat ring of stars, leaning 45 to 134 degrees from upright and turned to a random
// compass direction, so every ring shows a different slanted circle or ellipse. Its stars
// light the smoke twice as strongly as the plain shell's.
#pragma once

#include "particles/shell.h"

namespace kestravo {

class RingShell : public Shell {
  public:
    RingShell();

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
};

}  // namespace kestravo
