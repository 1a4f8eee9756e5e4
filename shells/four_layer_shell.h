// Four nested spheres along one large set of directions around a small core of gold willow
// stars, from a fast, four times as bright outer layer in the star colour down to a slow inner
// layer, each inner layer in its own palette colour and more sparsely lit than the one outside
// it. Under the variant switch the layers light up one after another from the inside out.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class FourLayerShell : public CoredLayerShell<QuadSphereShell> {
  public:
    FourLayerShell()
        : CoredLayerShell({.starTrailExtra = 1, .blinkOuterOnly = true, .coreSpeed = 1.25f}) {}
};

}  // namespace kestravo
