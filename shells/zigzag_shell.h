// A sphere of zigzagging stars: each is kicked in a new random direction every frame, hard at
// first and less as its life runs out, so the burst crackles and then calms into a fall.
#pragma once

#include "particles/shell.h"

namespace kestravo {

class ZigzagShell : public Shell {
  public:
    // One jitter star per direction; the plain burst starts them.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
};

}  // namespace kestravo
