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
    static constexpr StarLayer LAYERS[] = {
        {1.5f, 2.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.0f, 1.0f, VariantTiming::unchanged, 0.0f, DarkStars::multiples, 3},
    };
    static constexpr CoredShellPlan PLAN{.layers = LAYERS,
                                         .shiftingLayers = 1,
                                         .largeSetOffset = 2,
                                         .starTrailExtra = 3,
                                         .blinkOuterOnly = false,
                                         .coreSpeed = 1.0f,
                                         .variantLightShare = 1.25f};

    TwoLayerShell() : CoredLayerShell(PLAN) {}
};

}  // namespace kestravo
