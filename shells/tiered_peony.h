// Peonies in tiers: nested layers of stars along one large set of directions around a small
// core of gold willow stars. The outer tiers are fast and bright in the star colour; the inner
// ones fly slower, each in its own palette colour, with some stars left dark. Under the
// variant switch the outermost tier holds back and then burns twice as long, and the middle
// tiers are delayed in steps, so that the tiers light up one after another.
#pragma once

#include "shells/cored_layer_shell.h"

namespace kestravo {

class TwoTierPeony : public CoredLayerShell<DoubleSphereShell> {
  public:
    static constexpr StarLayer LAYERS[] = {
        {1.5f, 2.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.0f, 1.0f, VariantTiming::unchanged, 0.0f, DarkStars::multiples, 3},
    };
    static constexpr CoredShellPlan PLAN{.layers = LAYERS,
                                         .shiftingLayers = 1,
                                         .largeSetOffset = 2,
                                         .starTrailExtra = 1,
                                         .blinkOuterOnly = true,
                                         .coreSpeed = 1.5f,
                                         .variantLightShare = 1.25f};

    TwoTierPeony() : CoredLayerShell(PLAN) {}
};

class ThreeTierPeony : public CoredLayerShell<TripleSphereShell> {
  public:
    static constexpr StarLayer LAYERS[] = {
        {2.0f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
        {1.25f, 3.0f, VariantTiming::waiting, 0.375f, DarkStars::multiples, 3},
        {1.0f, 2.0f, VariantTiming::shortened, 0.75f, DarkStars::nonMultiples, 2},
    };
    static constexpr CoredShellPlan PLAN{.layers = LAYERS,
                                         .shiftingLayers = 2,
                                         .largeSetOffset = 3,
                                         .starTrailExtra = 1,
                                         .blinkOuterOnly = true,
                                         .coreSpeed = 2.0f,
                                         .variantLightShare = 1.5f};

    ThreeTierPeony() : CoredLayerShell(PLAN) {}
};

class FourTierPeony : public CoredLayerShell<QuadSphereShell> {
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
                                         .coreSpeed = 2.5f,
                                         .variantLightShare = 1.75f};

    FourTierPeony() : CoredLayerShell(PLAN) {}
};

}  // namespace kestravo
