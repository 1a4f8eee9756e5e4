// A sub-shell that bursts into a flat ring of stars, tilted at random, thrown out at twice
// the usual speed.
#pragma once

#include "particles/sub_shell.h"

namespace kestravo {

class RingSubShell : public SubShell {
  public:
    RingSubShell(int sizeClass, bool flash);

    HRESULT create(int trailClass, bool blinkStars) override;
};

}  // namespace kestravo
