// Four nested spheres along one large set of directions around a small core of gold willow
// stars, from a fast, four times as bright outer layer in the star colour down to a slow inner
// layer, each inner layer in its own palette colour and more sparsely lit than the one outside
// it. Under the variant switch the layers light up one after another from the inside out.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class FourLayerShell : public CoredLayerShell<QuadSphereShell> {
  public:
    static constexpr StarLayer LAYERS[] = {
        {2.5f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.5f, 3.0f, VariantTiming::waiting, 0.583f, DarkStars::multiples, 4},
        {1.25f, 2.0f, VariantTiming::waiting, 0.166f, DarkStars::nonMultiples, 3},
        {1.0f, 1.0f, VariantTiming::shortened, 0.75f, DarkStars::nonMultiples, 3},
    };
    static constexpr CoredShellPlan PLAN{.layers = LAYERS,
                                         .shiftingLayers = 2,
                                         .largeSetOffset = 6,
                                         .starTrailExtra = 1,
                                         .blinkOuterOnly = true,
                                         .coreSpeed = 1.25f,
                                         .variantLightShare = 1.75f};

    FourLayerShell() : CoredLayerShell(PLAN) {}
};

}  // namespace kestravo
