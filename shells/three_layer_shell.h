// Three nested spheres along one large set of directions around a small core of gold willow
// stars: a fast, four times as bright outer layer in the star colour, a middle layer in a
// random palette colour lacking every third star and an inner layer in another with only every
// second star lit. Under the variant switch the layers light up from the inside out.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class ThreeLayerShell : public CoredLayerShell<TripleSphereShell> {
  public:
    ThreeLayerShell()
        : CoredLayerShell({.starTrailExtra = 3, .blinkOuterOnly = true, .coreSpeed = 1.25f}) {}
};

}  // namespace kestravo
