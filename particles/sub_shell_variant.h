// A sub-shell whose stars are glitter stars in a fixed colour mode.
#pragma once

#include "particles/sub_shell.h"

namespace kestravo {

class SubShellVariant : public SubShell {
  public:
    SubShellVariant(int sizeClass, bool flash, int colourMode);

    HRESULT create(int trailClass, bool blinkStars) override;

  protected:
    int colourMode;
};

}  // namespace kestravo
