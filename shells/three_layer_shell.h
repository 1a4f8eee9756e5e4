// Three nested spheres along one large set of directions around a small core of gold willow
// stars: a fast, four times as bright outer layer in the star colour, a middle layer in a
// random palette colour lacking every third star and an inner layer in another with only every
// second star lit. Under the variant switch the layers light up from the inside out.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class ThreeLayerShell : public CoredLayerShell<TripleSphereShell> {
  public:
    static constexpr StarLayer LAYERS[] = {
        {2.0f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.25f, 3.0f, VariantTiming::waiting, 0.375f, DarkStars::multiples, 3},
        {1.0f, 2.0f, VariantTiming::shortened, 0.75f, DarkStars::nonMultiples, 2},
    };
    static constexpr CoredShellPlan PLAN{.layers = LAYERS,
                                         .shiftingLayers = 2,
                                         .largeSetOffset = 3,
                                         .starTrailExtra = 3,
                                         .blinkOuterOnly = true,
                                         .coreSpeed = 1.25f,
                                         .variantLightShare = 1.5f};

    ThreeLayerShell() : CoredLayerShell(PLAN) {}
};

}  // namespace kestravo
