// Two nested spheres along one large set of directions around a small core of gold willow
// stars: a fast, doubly bright outer layer of colour-shifting stars in the star colour and an
// inner layer in a random palette colour with every third star dark, which gives it a broken
// look. Under the variant switch the outer layer waits until the inner one has burnt out and
// then burns for as long again.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class TwoLayerShell : public CoredLayerShell<DoubleSphereShell> {
  public:
    TwoLayerShell()
        : CoredLayerShell({.starTrailExtra = 3, .blinkOuterOnly = false, .coreSpeed = 1.0f}) {}
};

}  // namespace kestravo
